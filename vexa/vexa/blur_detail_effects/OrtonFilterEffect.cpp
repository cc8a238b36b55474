/*
 * Makes a soft glow: a brightened, blurred copy of the picture is multiplied with the picture
 * itself, then graded and mixed in by "Amount". processImage picks one of two member functions
 * from a table, and both lead to run with a variant number that selects the tone curves and the
 * final mix. The glow may be computed on a reduced copy and is brought back to input size before
 * the pixels are combined. The two rectangle methods tell how far an update region has to grow.
 */
#include <vexa/blur_detail_effects/OrtonFilterEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/color/IppFilters.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SampledCurve.h>

namespace vexa {

namespace {

const zaze::curve_ext_t& pow_0_5() {
    static const zaze::curve_ext_t c([](float x) { return std::sqrt(x); });
    return c;
}
const zaze::curve_ext_t& pow_1_5() {
    static const zaze::curve_ext_t c([](float x) { return std::pow(x, 1.5f); });
    return c;
}
const zaze::curve_ext_t& pow_0_3() {
    static const zaze::curve_ext_t c([](float x) { return std::pow(x, 0.33333334f); });
    return c;
}

inline float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

template <typename F>
PixelRGB<float> perChannel(const PixelRGB<float>& p, F&& f) {
    return {f(p.r), f(p.g), f(p.b)};
}

}  // namespace

// The position is the variant: slider values around 0 pick the first entry and around 10 the
// second. 20 gives index 2, which is past the end and is reported as unknown.
const std::array<OrtonFilterEffect::WorkingFunction, 2> OrtonFilterEffect::workingFunctions = {
    &OrtonFilterEffect::OrtonType1, &OrtonFilterEffect::OrtonType2};

const EffectDescription& OrtonFilterEffect::description() {
    static const EffectDescription d{"VEXAOrtonFilterEffect",
                                     {{"OrtonType", 0.0f, 100.0f, 0.0f},
                                      {"Amount", 0, 100, 0},
                                      {"Softness", 0, 100, 15},
                                      {"Brightness", 0, 100, 0},
                                      {"Contrast", -100, 100, 15},
                                      {"Saturation", -100, 100, 0}}};
    return d;
}

bool OrtonFilterEffect::processImage(EffectCallContext& ctx) {
    const int index = look::pickVariant(parameters, "OrtonType", workingFunctions.size(),
                                        "virtual bool vexa::OrtonFilterEffect::processImage(vexa::EffectCallContext &)",
                                        "Unknown Orton Type!!!");
    if (index < 0) {
        // A type beyond the list passes the picture through: the processor shows whatever the
        // output holds, which was a picture from effects before.
        if (ctx.input && ctx.output) ctx.input->copyTo(ctx.output);
        return false;
    }
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    return (this->*workingFunctions[size_t(index)])(input, ctx.output, ctx.reference, look::callRegion(ctx),
                                                    ctx.image);
}

bool OrtonFilterEffect::OrtonType1(ImageDataPtrConst input, ImageDataPtr output, ImageDataPtrConst reference,
                                   Rect rect, std::shared_ptr<Image> image) {
    return run(0, input, output, bool(reference), rect, image);
}

bool OrtonFilterEffect::OrtonType2(ImageDataPtrConst input, ImageDataPtr output, ImageDataPtrConst reference,
                                   Rect rect, std::shared_ptr<Image> image) {
    return run(1, input, output, bool(reference), rect, image);
}

bool OrtonFilterEffect::run(int variant, const ImageDataPtrConst& input, const ImageDataPtr& output,
                            bool hasReference, const Rect& rect, const std::shared_ptr<Image>& image) {
    const look::ParameterMapper map{parameters};
    const float a = map("Amount", 0.0f, 1.0f, 0.5f);
    const float k = map("Softness", 10.0f, 60.0f, 35.0f);
    const float e = map("Brightness", 0.98f, 1.36f, 1.17f);
    const float c = map("Contrast", 0.7f, 1.3f, 1.0f);
    const float t = map("Saturation", 0.0f, 2.0f, 1.0f);
    // passThrough takes a non-const reference to the pointer, which the const parameter cannot
    // supply.
    ImageDataPtr out = output;
    if (a == 0.0f || std::isnan(a)) return look::passThrough(input, out);
    const int w = input->width(), h = input->height();
    if (w <= 0 || h <= 0) return true;
    // Without an image the region's own width stands in, which makes the ratio in sigma 1.
    const float W = image ? float(image->width()) : float(rect.width);
    const float s0 = look::workingScale(input->size(), hasReference);
    const Size working = look::workingSize(input->size(), s0);
    const zaze::curve_ext_t brightness([e](float x) { return apply_exposure(x, e, 0.9f, 0.5f); });

    ImageDataPtr glow = input->resize(working, Rect(), true);
    if (!glow) glow = input->copy();
    // The reduced scale applies only if the glow really shrank; after the fallback copy, or when
    // workingSize kept the input size, the blur must run at full strength.
    const float s = glow->size() == input->size() ? 1.0f : s0;
    PixelRGB<float>* g = glow->data();
    const auto& cube = pow_0_3();
    forEachPixel(glow->width(), glow->height(), [&](size_t i) {
        // Both curves lift the midtones before the blur: 0.3 becomes 0.51 in the first variant,
        // and 0.216 becomes 0.6 in the second.
        g[i] = perChannel(g[i], [&](float x) { return variant == 0 ? clamp01((2.0f - x) * x) : clamp01(cube(x)); });
    });
    // w * W / rect.width is the width the whole picture would have at the input's scale, so the
    // blur keeps its proportion when only a region is shown. With k = 35, a whole picture 2048
    // wide and s = 0.4, sigma is 28.
    const float sigma = k * 0.0009765625f * float(w) * (W / float(rect.width)) * s;
    FastGaussianBlurRGB(g, g, glow->width(), glow->height(), sigma);
    const ImageDataPtr blurred = glow->resize(input->size(), Rect(), true);
    // Already reported by the resampling; the picture passes unchanged.
    if (!blurred) return look::passThrough(input, out);

    const PixelRGB<float>* in = input->data();
    const PixelRGB<float>* B = blurred->data();
    PixelRGB<float>* o = out->data();
    const auto& root = pow_0_5();
    const auto& p15 = pow_1_5();
    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float> I = in[i];
        PixelRGB<float> P;
        if (variant == 0) {
            // The lifted pixel times the lifted glow. In a flat area the lift is squared, so 0.5
            // gives 0.5625 but 0.3 drops to about 0.26: midtones gain and shadows deepen.
            P = {(2.0f - clamp01(I.r)) * clamp01(I.r) * B[i].r, (2.0f - clamp01(I.g)) * clamp01(I.g) * B[i].g,
                 (2.0f - clamp01(I.b)) * clamp01(I.b) * B[i].b};
        } else {
            // The glow carries a cube root, so its power of 1.5 is a square root again. A flat
            // area therefore keeps its value, 0.64 giving 0.8 * 0.8, and the change shows where
            // the blur differs from the pixel.
            P = {clamp01(root(I.r) * p15(B[i].r)), clamp01(root(I.g) * p15(B[i].g)), clamp01(root(I.b) * p15(B[i].b))};
        }
        // Taken once, before any channel changes, so that all three are spread around the same
        // grey.
        const float Y = luma(P);
        P = perChannel(P, [&](float x) {
            // Saturation, brightness and contrast run in this order, with clamps between them.
            // Contrast pivots on 0.5: at c = 1.3 a value of 0.7 becomes 0.76.
            x = clamp01(Y + (x - Y) * t);
            x = brightness(x);
            return clamp01((x - 0.5f) * c + 0.5f);
        });
        // The first variant adds the change against the clamped input, so the part above 1
        // survives: an input of 1.2 with P = 0.9 ends at 1.1 at full amount. The second variant
        // mixes towards P itself and ends at 0.9.
        if (variant == 0)
            o[i] = {I.r + a * (P.r - clamp01(I.r)), I.g + a * (P.g - clamp01(I.g)), I.b + a * (P.b - clamp01(I.b))};
        else
            o[i] = {I.r + a * (P.r - I.r), I.g + a * (P.g - I.g), I.b + a * (P.b - I.b)};
    });
    return true;
}

// The margin uses the slider's maximum rather than its current value, so it does not change as
// Softness moves. Without a view, or with a region width that is zero or NaN, the rectangle comes
// back unchanged, which also keeps the division valid.
Rect OrtonFilterEffect::getInRectForOutRect(Rect rect) const {
    const ImageTransformSettings* view = additionalSettings ? additionalSettings->transformSettings.get() : nullptr;
    if (!view || !(view->roi.width > 0.0f)) return rect;
    const Parameter* softness = Parameters::get(parameters, "Softness");
    const float maximum = softness ? softness->maxValue : 100.0f;
    const int64_t m = look::marginOf(float(view->finalSize.width) / view->roi.width * maximum);
    return look::grownRegion(rect, m, view->finalSize);
}

// Growth is the same on every side, so one calculation serves both directions.
Rect OrtonFilterEffect::getOutRectForInRect(Rect rect) const { return getInRectForOutRect(rect); }

}  // namespace vexa
