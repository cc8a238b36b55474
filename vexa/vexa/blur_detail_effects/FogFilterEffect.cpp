/*
 * Draws one of two fogs, picked by "FogType" through a table of member functions. Both take
 * strength and reach from "Amount", blur into the output, lift the result towards a light tone and
 * mix it over the untouched input. The blur radius follows the whole picture's width, while the
 * margin requested around a region comes from the view settings and does not depend on "Amount".
 */
#include <vexa/blur_detail_effects/FogFilterEffect.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/LegacyBlur.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

inline float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

// Negative and NaN values give 0, and the upper limit keeps the conversion to int in range.
inline int blurRadius(float value) { return value > 0.0f ? int(std::min(value, 1e8f)) : 0; }

// What "Amount" sets in both fogs: the mix strength and the reach of the blur.
struct FogAmount {
    // Mix factor from 0 to 1; it also sets how far the contrast is lowered.
    float strength;
    // From 0 to 30, turned into pixels by fogRadius.
    float reach;
};

// Nothing when there is nothing to mix: a zero or undefined strength passes the input through,
// an empty picture leaves the output as it is.
std::optional<FogAmount> fogAmount(const std::vector<Parameter>& parameters, const ImageDataPtrConst& input,
                                   ImageDataPtr& output) {
    const Parameter* amount = Effect::Parameters::get(parameters, "Amount");
    const float a = Effect::Parameters::_mapParameter(amount, 0.0f, 1.0f, 0.5f);
    const float r = Effect::Parameters::_mapParameter(amount, 0.0f, 30.0f, 15.0f);
    // NaN compares unequal to 0, so it needs its own test or it would spread into the mixed
    // pixels.
    if (a == 0.0f || std::isnan(a)) {
        input->copyTo(output);
        return std::nullopt;
    }
    if (input->width() <= 0 || input->height() <= 0) return std::nullopt;
    return FogAmount{a, r};
}

// The blur radius of a working picture `w` wide: `perPixel` of the reach per pixel, measured on
// the whole picture rather than on the call's region.
int fogRadius(float reach, float perPixel, int w, const Rect& rect, const std::shared_ptr<Image>& image) {
    // w times W / rect.width is the width the whole picture would have at the input's scale. A
    // 1000 wide region of a 4000 wide picture, shown 500 wide, gives 2000; reach 30 at
    // 0.0009765625 then gives 58.59, so radius 58. Without a picture the factor is 1.
    const float W = image ? float(image->width()) : float(rect.width);
    return blurRadius(((reach * perPixel) * float(w)) * (W / float(rect.width)));
}

}  // namespace

// The order is the meaning of "FogType": the index from pickVariant selects the entry directly.
const std::array<FogFilterEffect::WorkingFunction, 2> FogFilterEffect::workingFunctions = {
    &FogFilterEffect::FogType1, &FogFilterEffect::FogType2};

const EffectDescription& FogFilterEffect::description() {
    static const EffectDescription d{"VEXAFogFilterEffect",
                                     1,
                                     {{"FogType", 0.0f, 100.0f, 0.0f},
                                      {"Amount", 0, 100, 0}},
                                     OutputBound{.light = LightAboveOne::Bound}};
    return d;
}

bool FogFilterEffect::processImage(EffectCallContext& ctx) {
    const int index = look::pickVariant(parameters, "FogType", workingFunctions.size(),
                                        "virtual bool vexa::FogFilterEffect::processImage(vexa::EffectCallContext &)",
                                        "Unknown Fog Type!!!");
    if (index < 0) {
        // A type beyond the list passes the picture through: the processor shows whatever the
        // output holds, which was a picture from effects before.
        if (ctx.input && ctx.output) ctx.input->copyTo(ctx.output);
        return false;
    }
    // Both variants fill the output with the blur and read the input again for the final mix, so
    // the two must not share pixels.
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    return (this->*workingFunctions[size_t(index)])(input, ctx.output, ctx.reference, look::callRegion(ctx),
                                                    ctx.image);
}

// Blurs first and shapes the tone afterwards, in one pass over the channels as a flat float array,
// since the three are treated alike.
bool FogFilterEffect::FogType1(ImageDataPtrConst input, ImageDataPtr output, ImageDataPtrConst, Rect rect,
                               std::shared_ptr<Image> image) {
    const std::optional<FogAmount> amount = fogAmount(parameters, input, output);
    if (!amount) return true;
    const float a = amount->strength;
    const int w = input->width(), h = input->height();
    // Contrast factor around 0.5: strength 1 gives 0.85.
    const float q = a * -0.14999998f + 1.0f;
    const int rho = fogRadius(amount->reach, 0.00019042969f, w, rect, image);
    const size_t n = size_t(w) * size_t(h);
    ManagedBuffer<PixelRGB<float>> T(n, true);
    float* o = reinterpret_cast<float*>(output->data());
    float* t = reinterpret_cast<float*>(T.data());
    // Three passes alternate between output and T, so the last one ends in the output and the
    // input stays intact for the mix.
    zaze_fast_blur_rgb(o, reinterpret_cast<const float*>(input->data()), w, h, rho);
    zaze_fast_blur_rgb(t, o, w, h, rho);
    zaze_fast_blur_rgb(o, t, w, h, rho);
    const float* v = reinterpret_cast<const float*>(input->data());
    forEachIndex(3 * n, [&](size_t i) {
        const float b = o[i];
        // b * (2 - b) brightens the blur, then q lowers its contrast: b = 0.5 gives 0.75, and at
        // strength 1 x = 0.7125.
        const float x = clamp01((b * (2.0f - b) - 0.5f) * q + 0.5f);
        // An S-curve whose halves meet at 0.5; x = 0.7125 becomes about 0.835.
        const float y = x < 0.5f ? 2.0f * x * x : 1.0f - 2.0f * (1.0f - x) * (1.0f - x);
        // Goes 80% of the remaining way to white, so the fog is never darker than 0.8; 0.835
        // becomes about 0.967.
        const float z = y + (1.0f - y) * 0.8f;
        o[i] = clamp01(v[i] + (z - v[i]) * a);
    });
    return true;
}

// Reverses the order of FogType1: contrast and saturation are lowered first, the result is
// blurred, and the lift happens within the final mix.
bool FogFilterEffect::FogType2(ImageDataPtrConst input, ImageDataPtr output, ImageDataPtrConst, Rect rect,
                               std::shared_ptr<Image> image) {
    const std::optional<FogAmount> amount = fogAmount(parameters, input, output);
    if (!amount) return true;
    const float a = amount->strength;
    const int w = input->width(), h = input->height();
    const float q = a * -0.050000012f + 1.0f;
    const PixelRGB<float>* in = input->data();
    PixelRGB<float>* out = output->data();
    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float> c{clamp01((in[i].r - 0.5f) * q + 0.5f), clamp01((in[i].g - 0.5f) * q + 0.5f),
                                clamp01((in[i].b - 0.5f) * q + 0.5f)};
        const float Y = 0.114f * c.b + (0.2989f * c.r + 0.587f * c.g);
        // Keeps 99% of the distance from the luminance Y, a slight loss of saturation.
        out[i] = {clamp01((c.r - Y) * 0.99f + Y), clamp01((c.g - Y) * 0.99f + Y), clamp01((c.b - Y) * 0.99f + Y)};
    });
    const int rho = fogRadius(amount->reach, 0.0009765625f, w, rect, image);
    // Blurs the output in place; it holds the toned copy, so the input remains sharp for the mix.
    legacy::LGFX_FastGaussianBlur(out, out, w, h, rho);
    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float> I = in[i], B = out[i];
        // At strength 1 this reduces to 0.4 * B + 0.54, so a blurred black turns into 0.54 and a
        // white into 0.94. Strength 0.5 with I = 0.2 and B = 0.5 gives 0.47.
        out[i] = {clamp01(I.r + a * ((B.r - I.r) + (0.9f - B.r) * 0.6f)),
                  clamp01(I.g + a * ((B.g - I.g) + (0.9f - B.g) * 0.6f)),
                  clamp01(I.b + a * ((B.b - I.b) + (0.9f - B.b) * 0.6f))};
    });
    return true;
}

float FogFilterEffect::getBlurRadius() const {
    const ImageTransformSettings* view = additionalSettings ? additionalSettings->transformSettings.get() : nullptr;
    // The negated comparisons also reject a NaN region size, and they protect the divisions below.
    if (!view || !(view->roi.width > 0.0f) || !(view->roi.height > 0.0f)) return 0.0f;
    const float Ww = float(view->finalSize.width), Wh = float(view->finalSize.height);
    // Uses the larger of the two view scales: a 1000 x 800 view of a 2000 x 1600 region has scale
    // 0.5 and gives about 7.84.
    return (Ww * 0.015686275f) * std::max(Wh / view->roi.height, Ww / view->roi.width);
}

Rect FogFilterEffect::getInRectForOutRect(Rect rect) const {
    const ImageTransformSettings* view = additionalSettings ? additionalSettings->transformSettings.get() : nullptr;
    if (!view || !(view->roi.width > 0.0f) || !(view->roi.height > 0.0f)) return rect;
    // The radius is rounded before it becomes a margin, 7.84 to 8; the view's final size is passed
    // along for the growth.
    return look::grownRegion(rect, look::marginOf(std::round(getBlurRadius())), view->finalSize);
}

// A blur spreads a pixel as far as it gathers from, so the same growth serves both directions.
Rect FogFilterEffect::getOutRectForInRect(Rect rect) const { return getInRectForOutRect(rect); }

}  // namespace vexa
