/*
 * Tones a picture with two colours along a rotated gradient. processImage turns the sliders into a
 * top and a bottom colour, a band width, a centre and an angle, and frameOf tells which part of
 * the reference frame the input covers. For each pixel the position gives beta, 0 for the top
 * colour and 1 for the bottom one, and the toning curve blends the two by it. Strength above 1 is
 * spent in a second pass over the first one's result.
 */
#include <vexa/colour_effects/BiColorEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXABiColorEffect";
constexpr float kPi = 3.1415927f;

struct Frame {
    float rx = 0, ry = 0, rw = 0, rh = 0;  // the part of the reference frame the input shows
    float RW = 0, RH = 0;                  // the reference frame: the crop, else the whole image
};

// Without transform settings the frame stays all zero. The position below then comes out as 0 / 0,
// beta stays 0 and the whole picture takes the top colour.
Frame frameOf(const std::shared_ptr<const EffectAdditionalSettings>& settings) {
    Frame f;
    if (!settings || !settings->transformSettings) return f;
    const ImageTransformSettings& t = *settings->transformSettings;
    f.rx = t.roi.x;
    f.ry = t.roi.y;
    f.rw = t.roi.width;
    f.rh = t.roi.height;
    // A crop with no angle and an all-zero rectangle means no crop, so the full image size is the
    // reference.
    const bool cropped = !(t.crop.angle == 0.0f && t.crop.rect.x == 0 && t.crop.rect.y == 0 &&
                           t.crop.rect.width == 0 && t.crop.rect.height == 0);
    f.RW = float(cropped ? t.crop.rect.width : t.size.width);
    f.RH = float(cropped ? t.crop.rect.height : t.size.height);
    return f;
}

}  // namespace

const EffectDescription& BiColorEffect::description() {
    // Its look on the sweep's pictures: 0.01 of it below its bottom (IMG_0960.JPG).
    static const EffectDescription d{kIdentifier,
                                     1,
                                     {{"Amount", 0, 100, 0},
                                      {"HueTop", 0, 360, 250},
                                      {"SaturationTop", 0, 100, 50},
                                      {"LightnessTop", 0, 100, 50},
                                      {"HueBottom", 0, 360, 40},
                                      {"SaturationBottom", 0, 100, 50},
                                      {"LightnessBottom", 0, 100, 50},
                                      {"Blend", 0, 100, 25},
                                      {"HorizontalShift", 0, 100, 50},
                                      {"VerticalShift", 0, 100, 50},
                                      {"Rotation", -180, 180, 0},
                                      {"TopColorEnabled", 0, 10, 10},
                                      {"BottomColorEnabled", 0, 1, 1},
                                      {"Preset", 0, 1000, 0}},
                                     OutputBound{.undershoot = 0.02f}};
    return d;
}

bool BiColorEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    // A parameter missing from the list reads as 0, which for the two Enabled switches means off.
    auto raw = [&](const char* name) {
        const Parameter* p = Parameters::get(parameters, name);
        return p ? p->value : 0.0f;
    };
    const float A = parameters.mapped("Amount", 0.0f, 2.0f, 1.0f);
    // Splits the amount into two passes of at most 1: A = 1.5 gives first = 1 and second = 0.5,
    // while A = 0.6 gives 0.6 and 0.
    const float second = std::clamp(A - 1.0f, 0.0f, 1.0f), first = A - second;
    auto colour = [&](const char* hue, const char* saturation, const char* lightness, const char* enabled) {
        PixelRGB<float> hsv, out;
        // A colour switched off is replaced by a grey of saturation 0 and value 0.5, whatever its
        // own saturation and lightness sliders say.
        if (raw(enabled) != 0.0f)
            Hsv2Rgb(&hsv.r, &hsv.g, &hsv.b, raw(hue), parameters.mapped(saturation, 0.0f, 1.0f, 0.5f),
                    parameters.mapped(lightness, 0.0f, 1.0f, 0.5f));
        else
            Hsv2Rgb(&hsv.r, &hsv.g, &hsv.b, raw(hue), 0.0f, 0.5f);
        sRgb2ProPhotoRgb(&out.r, &out.g, &out.b, hsv.r, hsv.g, hsv.b);
        return out;
    };
    const PixelRGB<float> top = colour("HueTop", "SaturationTop", "LightnessTop", "TopColorEnabled");
    const PixelRGB<float> bottom = colour("HueBottom", "SaturationBottom", "LightnessBottom", "BottomColorEnabled");
    // The band's width as a fraction of the frame height. Its lower end is 0.08 and not 0, which
    // keeps e / d finite.
    const float d = parameters.mapped("Blend", 0.08f, 0.8f, 0.44f);
    const float hs = parameters.mapped("HorizontalShift", 0.0f, 1.0f, 0.5f);
    const float vs = parameters.mapped("VerticalShift", 0.0f, 1.0f, 0.5f);
    const float theta = parameters.mapped("Rotation", -kPi, kPi, 0.0f);
    const float sinT = std::sin(theta), cosT = std::cos(theta);

    const Frame f = frameOf(additionalSettings);
    const int W = ctx.input->width(), H = ctx.input->height();
    // Frame units per input pixel: a region 2000 wide shown in 500 pixels gives 4. This is what
    // makes a reduced preview land on the same gradient.
    const float sx = f.rw / float(W), sy = f.rh / float(H);
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    // The toning curve is quadratic in x and made for 0..1: light above 1 (a merged HDR's) took
    // its square, and a second pass its fourth power (17 from 2.4). Beyond 1 the light is scaled
    // by what the curve makes of 1, and below 0 by its slope at 0, so both keep their place.
    auto toned = [](float x, float ct, float cb, float beta, float strength) {
        auto curve = [&](float v) {
            // A colour channel of 0.5 makes its factor 1 and leaves v alone; higher values
            // lighten, lower ones darken. At full strength v = 0.5 becomes 0.625 with a channel of
            // 0.75 and 0.375 with one of 0.25. At v = 1 both factors are 1, so the curve keeps
            // white in place.
            const float ft = (1.0f - 2.0f * ct) * v + 2.0f * ct, fb = (1.0f - 2.0f * cb) * v + 2.0f * cb;
            const float factor = ft + (fb - ft) * beta;
            return v + strength * (factor * v - v);
        };
        if (x > 1.0f) return curve(1.0f) * x;
        if (x < 0.0f) return x * (1.0f + strength * (2.0f * (ct + (cb - ct) * beta) - 1.0f));
        return curve(x);
    };
    forEachRow(H, [&](int j) {
        const float dy = f.ry + float(j) * sy - vs * f.RH;
        for (int i = 0; i < W; ++i) {
            // Offset from the gradient centre in the reference frame, turned by the rotation.
            const float dx = f.rx + float(i) * sx - hs * f.RW;
            // Both offsets are divided by the height, so the angle holds in frames that are not
            // square. Unrotated, with a height of 1000 and the centre at 500, position 600 gives e
            // = 0.1; with d = 0.44, beta is 0.5 + 0.1 / 0.44, about 0.73.
            const float e = (sinT * dx + cosT * dy) / f.RH;
            float beta = 0.0f;  // also for a position that is not a number
            if (e > d / 2.0f)
                beta = 1.0f;
            else if (e >= -d / 2.0f)
                beta = 0.5f + e / d;
            const size_t at = size_t(i) + size_t(j) * size_t(W);
            const PixelRGB<float> x = in[at];
            PixelRGB<float> y{toned(x.r, top.r, bottom.r, beta, first), toned(x.g, top.g, bottom.g, beta, first),
                              toned(x.b, top.b, bottom.b, beta, first)};
            // Works on y, not x, so the second pass compounds with the first at the same beta.
            if (second > 0.0f)
                y = {toned(y.r, top.r, bottom.r, beta, second), toned(y.g, top.g, bottom.g, beta, second),
                     toned(y.b, top.b, bottom.b, beta, second)};
            out[at] = y;
        }
    });
    return true;
}

}  // namespace vexa
