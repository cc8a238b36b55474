/*
 * Removes a colour cast by one of three methods, chosen by the RemovalMethod parameter. Two of
 * them take the mean colour of a statistics picture, turn it to its opposite chroma and overlay
 * that on the input; the third finds dark, neutral and bright pixels, builds per-channel curves
 * from them and finishes with a slight saturation and contrast lift. Statistics come from the
 * reference picture when there is one, else from the input, while the pixels changed are the
 * input's.
 */
#include <vexa/colour_effects/RemoveColorCastEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/tone_effects/CurveEffect.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXARemoveColorCastEffect";
const char kRemovalMethod[] = "RemovalMethod";
const char kAmount[] = "Amount";
const char kColor[] = "Color";

// Returns a reference into a picture owned by one of the arguments, so the caller must keep both
// pointers alive while using it.
const ImageData& statisticsOf(const ImageDataPtrConst& input, const ImageDataPtrConst& reference) {
    return reference ? *reference : *input;
}

// The mean colour, or none for a picture without pixels. Summed in double: single-precision
// sums stall on pictures of many million pixels and would shift the mean.
bool averageColour(const ImageData& image, PixelRGB<float>& mean) {
    const int64_t n = image.area();
    // The mean is left unwritten here, so callers may read it only after a true result.
    if (n <= 0) return false;
    double r = 0, g = 0, b = 0;
    const PixelRGB<float>* p = image.data();
    for (int64_t i = 0; i < n; ++i) {
        r += p[i].r;
        g += p[i].g;
        b += p[i].b;
    }
    mean = {float(r / double(n)), float(g / double(n)), float(b / double(n))};
    return true;
}

// The mean colour of the statistics picture, for a removal with strength `a`. Nothing to remove
// (no strength, no pixels to measure) passes the input through and gives false.
bool castToRemove(float a, const ImageDataPtrConst& input, const ImageDataPtr& output,
                  const ImageDataPtrConst& reference, PixelRGB<float>& mean) {
    // Strength is tested first, so a zero amount skips the pass over the statistics picture.
    if (a != 0.0f && averageColour(statisticsOf(input, reference), mean)) return true;
    ImageDataPtr target = output;
    input->copyTo(target);
    return false;
}

// Keeps the lightness and mirrors the chroma through grey, so a warm mean yields a cool correction
// colour. A grey mean comes back as nearly the same grey.
PixelRGB<float> oppositeChroma(const PixelRGB<float>& c) {
    float L, a, b;
    Rgb2LabD65(&L, &a, &b, c.r, c.g, c.b);
    PixelRGB<float> o;
    Lab2RgbD65(&o.r, &o.g, &o.b, L, -a, -b);
    return o;
}

// Overlay of the correction colour k, mixed in by amount; nothing clamped.
void overlay(const ImageDataPtrConst& input, const ImageDataPtr& output, const PixelRGB<float>& k, float amount) {
    const ImageDataPtrConst source = input.get() == output.get() ? std::make_shared<ImageData>(*input) : input;
    const PixelRGB<float>* in = source->data();
    PixelRGB<float>* out = output->data();
    auto one = [amount](float x, float k) {
        // Both branches give k at x = 0.5, so there is no jump, and k = 0.5 leaves x unchanged.
        // With k = 0.6, 0.25 becomes 0.3 and 0.75 becomes 0.8 at full amount.
        const float o = x < 0.5f ? 2.0f * k * x : 1.0f + 2.0f * (1.0f - k) * (x - 1.0f);
        return (o - x) * amount + x;
    };
    forEachPixel(source->width(), source->height(), [&](size_t i) {
        out[i] = {one(in[i].r, k.r), one(in[i].g, k.g), one(in[i].b, k.b)};
    });
}

}  // namespace

// The position in this list is the method's index, and it does not follow the numbers in the
// names: index 0 runs Type2, 1 runs Type1 and 2 runs Type3. Reordering it would change what stored
// RemovalMethod values do.
const std::vector<RemoveColorCastEffect::Method> RemoveColorCastEffect::workingFunctions = {
    &RemoveColorCastEffect::RemoveColorCastType2,
    &RemoveColorCastEffect::RemoveColorCastType1,
    &RemoveColorCastEffect::RemoveColorCastType3,
};

const EffectDescription& RemoveColorCastEffect::description() {
    // Its look on the sweep's pictures: up to 1.34 times the input's top (stlouis-merge).
    static const EffectDescription d{kIdentifier,
                                     1,
                                     {{kRemovalMethod, 0, 100, 0},
                                      {kAmount, 0, 100, 0},
                                      {kColor, 0, 360, 0}},
                                     OutputBound{.headroom = 1.5f}};
    return d;
}

float RemoveColorCastEffect::amount() const {
    return parameters.mapped(kAmount, 0.0f, 1.0f, 0.5f);
}

bool RemoveColorCastEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const Parameter* method = Parameters::get(parameters, kRemovalMethod);
    // The parameter steps in tens: 0, 10 and 20 select indices 0, 1 and 2, while 30 gives 3 and is
    // refused below. A missing parameter selects index 0.
    const long index = std::lround((method ? method->value : 0.0f) * 0.1f);
    if (index < 0 || index >= long(workingFunctions.size())) {
        writeDiagnosticAs("virtual bool vexa::RemoveColorCastEffect::processImage(vexa::EffectCallContext &)",
                          "Unknown Color Cast Removal Type!!!");
        // The picture passes through: the processor shows whatever the output holds.
        if (ctx.input && ctx.output) ctx.input->copyTo(ctx.output);
        return false;
    }
    return workingFunctions[size_t(index)](*this, ctx.input, ctx.output, ctx.reference, ctx.roi, ctx.image);
}

bool RemoveColorCastEffect::RemoveColorCastType2(const ImageDataPtrConst& input, const ImageDataPtr& output,
                                                 const ImageDataPtrConst& reference, const Rect&,
                                                 const std::shared_ptr<Image>&) {
    const float a = amount();
    PixelRGB<float> mean;
    // A pass-through counts as success; castToRemove has already filled the output.
    if (!castToRemove(a, input, output, reference, mean)) return true;
    overlay(input, output, oppositeChroma(mean), a);
    return true;
}

bool RemoveColorCastEffect::RemoveColorCastType3(const ImageDataPtrConst& input, const ImageDataPtr& output,
                                                 const ImageDataPtrConst& reference, const Rect&,
                                                 const std::shared_ptr<Image>&) {
    const float a = amount();
    PixelRGB<float> mean;
    if (!castToRemove(a, input, output, reference, mean)) return true;
    float h, s, v;
    Rgb2Hsv(&h, &s, &v, mean.r, mean.g, mean.b);
    const Parameter* colour = Parameters::get(parameters, kColor);
    PixelRGB<float> cast;
    // The measured hue is dropped for the user's Color, while saturation and value stay those of
    // the mean. A grey mean has no saturation, so Color then has no effect.
    Hsv2Rgb(&cast.r, &cast.g, &cast.b, colour ? colour->value : 0.0f, s, v);
    overlay(input, output, oppositeChroma(cast), a);
    return true;
}

bool RemoveColorCastEffect::RemoveColorCastType1(const ImageDataPtrConst& input, const ImageDataPtr& output,
                                                 const ImageDataPtrConst& reference, const Rect& rect,
                                                 const std::shared_ptr<Image>& source) {
    const float a = amount();
    // The final blend would return the input at zero anyway; leaving here saves the scan and the
    // curves.
    if (a == 0.0f) {
        ImageDataPtr target = output;
        input->copyTo(target);
        return true;
    }
    const Parameter* amountParameter = Parameters::get(parameters, kAmount);
    const float s1 = Parameters::_mapParameter(amountParameter, 1.0f, 1.02f, 1.01f);
    const float s2 = Parameters::_mapParameter(amountParameter, 1.0f, 1.07f, 1.035f);

    // The darkest, brightest and most nearly grey pixels, judged in sRGB; the first in pixel
    // order wins among equals.
    PixelRGB<float> dark{0, 0, 0}, bright{1, 1, 1}, neutral{1, 1, 1};
    // The comparisons are strict, so a statistics picture with no pixels, or none passing a test,
    // keeps the black or white defaults above.
    float lowest = 1.0f, highest = 0.0f, nearest = 1.0f;
    const ImageData& stats = statisticsOf(input, reference);
    const PixelRGB<float>* p = stats.data();
    for (int64_t i = 0; i < stats.area(); ++i) {
        float r, g, b;
        ProPhotoRgb2sRgb(&r, &g, &b, p[i].r, p[i].g, p[i].b);
        const float Y = luma(r, g, b);
        // This is the distance from mid grey, not a lack of colour: white scores 0.5 and loses to
        // a tinted mid tone such as (0.6, 0.5, 0.4), which scores 0.041.
        const float D = 0.299f * std::fabs(r - 0.5f) + 0.587f * std::fabs(g - 0.5f) + 0.114f * std::fabs(b - 0.5f);
        if (Y < lowest) {
            lowest = Y;
            // The pixel is stored as it came, not in sRGB, because the curves run on unconverted
            // input values.
            dark = p[i];
        }
        if (Y > highest) {
            highest = Y;
            bright = p[i];
        }
        if (D < nearest) {
            nearest = D;
            neutral = p[i];
        }
    }

    auto channel = [](const char* name, float d, float n, float w) {
        // After the leading 0.5 the values pair up: the darkest level with 0, the neutral one with
        // 0.5 and the brightest with 1.
        const std::vector<float> points = {0.5f, d, 0.0f, n, 0.5f, w, 1.0f};
        return Parameter(name, 0, 100, 50, std::vector<float>{}, points, false);
    };
    CurveEffect curves({Parameter("RGB", 0, 100, 50, false), channel("R", dark.r, neutral.r, bright.r),
                        channel("G", dark.g, neutral.g, bright.g), channel("B", dark.b, neutral.b, bright.b)});
    // The curves write the output before the last pass reads the input beside it.
    const ImageDataPtrConst x = input.get() == output.get() ? std::make_shared<ImageData>(*input) : input;
    EffectCallContext curveCall;
    curveCall.input = x;
    curveCall.output = output;
    curveCall.reference = reference;
    curveCall.roi = rect;
    curveCall.image = source;
    curves.processImage(curveCall);

    const PixelRGB<float>* in = x->data();
    PixelRGB<float>* out = output->data();
    forEachPixel(x->width(), x->height(), [&](size_t i) {
        const PixelRGB<float> c = out[i];
        const float t = luma(c);
        auto one = [&](float cv, float xv) {
            // First the channel moves away from the pixel's luma, then away from 0.5. At full
            // amount, 0.8 with luma 0.6 becomes 0.804 and then 0.825. The clamps bound the
            // corrected value but not xv, so at partial amounts an input above 1 can stay above 1.
            float v = std::clamp((cv - t) * s1 + t, 0.0f, 1.0f);
            v = std::clamp((v - 0.5f) * s2 + 0.5f, 0.0f, 1.0f);
            return (v - xv) * a + xv;
        };
        out[i] = {one(c.r, in[i].r), one(c.g, in[i].g), one(c.b, in[i].b)};
    });
    return true;
}

}  // namespace vexa
