/*
 * Lays a blurred copy of the picture over the sharp one in one of three ways. processImage picks a
 * variant, and the matching SoftFocusType method passes its number to run, which does the work.
 * There the blur is made at a working size, scaled up into the output, and then combined with the
 * input pixel by pixel, so the output holds the blur until the mix overwrites it. The first
 * variant also bends the tones before the blur and clips black and white at the end.
 */
#include <vexa/blur_detail_effects/SoftFocusFilterEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/color/IppFilters.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/LegacyTone.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

inline float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

// Darkens below the middle and lightens above it, with both halves meeting at 0.5: 0.25 becomes
// 0.125 and 0.75 becomes 0.875.
inline float sCurve(float x) { return x < 0.5f ? 2.0f * x * x : 1.0f - 2.0f * (1.0f - x) * (1.0f - x); }

// Variant 0 screens sharp over blurred, then moves a fifth of the way back to the blur: I = B =
// 0.5 gives 0.75, then 0.70. The others raise the blur's contrast, screen it with itself and take
// 55 % of that: the same input gives 0.6375, which variant 2 stretches around the middle to 0.665.
float combine(int variant, float I, float B) {
    if (variant == 0) {
        const float S = I + B - I * B;
        return S + 0.2f * (B - S);
    }
    const float u = 0.5f + 1.2f * (B - 0.5f);
    const float M = I + 0.55f * ((2.0f - u) * u - I);
    return variant == 1 ? M : clamp01((M - 0.5f) * 1.2f + 0.5f);
}

}  // namespace

// The position here is the index processImage looks up, and each method passes that same number to
// run, so the order must match the variant tests in run and combine.
const std::array<SoftFocusFilterEffect::WorkingFunction, 3> SoftFocusFilterEffect::workingFunctions = {
    &SoftFocusFilterEffect::SoftFocusType1, &SoftFocusFilterEffect::SoftFocusType2,
    &SoftFocusFilterEffect::SoftFocusType3};

const EffectDescription& SoftFocusFilterEffect::description() {
    // Its glow lightens past the input's top: up to 1.07 times it (stlouis-merge, Amount 50 and Brightness 100).
    static const EffectDescription d{"VEXASoftFocusFilterEffect",
                                     {{"SoftFocusType", 0.0f, 100.0f, 0.0f},
                                      {"Amount", 0, 100, 0},
                                      {"Brightness", -100, 100, 0}},
                                     OutputBound{.headroom = 1.2f}};
    return d;
}

bool SoftFocusFilterEffect::processImage(EffectCallContext& ctx) {
    const int index = look::pickVariant(parameters, "SoftFocusType", workingFunctions.size(),
                                        "virtual bool vexa::SoftFocusFilterEffect::processImage(vexa::EffectCallContext &)",
                                        "Unknown Soft Focus Type!!!");
    if (index < 0) {
        // A type beyond the list passes the picture through: the processor shows whatever the
        // output holds, which was a picture from effects before.
        if (ctx.input && ctx.output) ctx.input->copyTo(ctx.output);
        return false;
    }
    // The blur is resampled into the output before the mix reads the input.
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    return (this->*workingFunctions[size_t(index)])(input, ctx.output, ctx.reference, look::callRegion(ctx),
                                                    ctx.image);
}

bool SoftFocusFilterEffect::SoftFocusType1(ImageDataPtrConst input, ImageDataPtr output, ImageDataPtrConst reference,
                                           Rect rect, std::shared_ptr<Image> image) {
    return run(0, input, output, reference, rect, image);
}

bool SoftFocusFilterEffect::SoftFocusType2(ImageDataPtrConst input, ImageDataPtr output, ImageDataPtrConst reference,
                                           Rect rect, std::shared_ptr<Image> image) {
    return run(1, input, output, reference, rect, image);
}

bool SoftFocusFilterEffect::SoftFocusType3(ImageDataPtrConst input, ImageDataPtr output, ImageDataPtrConst reference,
                                           Rect rect, std::shared_ptr<Image> image) {
    return run(2, input, output, reference, rect, image);
}

// Counts luminance into 256 bins and walks up until half the pixels are covered; a picture of
// luminance 0.5 throughout lands in bin 128 and returns 0.5.
float SoftFocusFilterEffect::medianLevel(const ImageData& image) {
    int64_t bins[256] = {};
    const PixelRGB<float>* p = image.data();
    const int64_t n = image.area();
    for (int64_t i = 0; i < n; ++i) {
        const float Y = luma(p[i]);
        const float f = std::floor(256.0f * Y);
        // The negated test also sends NaN to bin 0, and both ends are caught before the cast,
        // since converting an out-of-range float to int is undefined.
        bins[!(f >= 0.0f) ? 0 : f >= 255.0f ? 255 : int(f)] += 1;
    }
    const int64_t half = n / 2;
    int64_t sum = 0;
    int k = 0;
    for (; k < 255; ++k) {
        sum += bins[k];
        if (sum >= half) break;
    }
    return float(k) / 256.0f;
}

bool SoftFocusFilterEffect::run(int variant, const ImageDataPtrConst& input, const ImageDataPtr& output,
                                const ImageDataPtrConst& reference, const Rect& rect,
                                const std::shared_ptr<Image>& image) {
    const float a = parameters.mapped("Amount", 0.0f, 1.0f, 0.5f);
    const float e = parameters.mapped("Brightness", 0.9f, 1.1f, 1.0f);
    ImageDataPtr out = output;
    // A NaN amount would spread to each pixel through the mix, so it is treated like 0.
    if (a == 0.0f || std::isnan(a)) return look::passThrough(input, out);
    const int w = input->width(), h = input->height();
    if (w <= 0 || h <= 0) return true;
    const float W = image ? float(image->width()) : float(rect.width);
    const float s0 = look::workingScale(input->size(), bool(reference));
    ImageDataPtr work = input->resize(look::workingSize(input->size(), s0), Rect(), true);
    // The blur below works in place, so the fallback has to be a copy and not the input itself.
    // The size test that follows then sets the scale to 1, which keeps the radius right for
    // full-size pixels.
    if (!work) work = input->copy();
    const float s = work->size() == input->size() ? 1.0f : s0;
    PixelRGB<float>* g = work->data();
    if (variant == 0)
        forEachPixel(work->width(), work->height(), [&](size_t i) {
            g[i] = {clamp01(sCurve(g[i].r)), clamp01(sCurve(g[i].g)), clamp01(sCurve(g[i].b))};
        });
    const float f = variant == 0 ? 0.048828125f : 0.029296875f;
    // W / rect.width undoes the crop, so the blur keeps its reach relative to the whole picture.
    // For variant 0, an input 1000 wide showing half the picture's width, worked at half size,
    // gives 1000 * 0.0488 * 2 * 0.5, about 48.8.
    FastGaussianBlurRGB(g, g, work->width(), work->height(), float(w) * f * (W / float(rect.width)) * s);
    work->resizeTo(out, input->size(), true);

    const PixelRGB<float>* in = input->data();
    PixelRGB<float>* o = out->data();
    const bool brighten = e != 1.0f;
    // o[i] is still the blur when it is read here; the mixed result replaces it at the end of the
    // same step.
    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float> I = in[i];
        PixelRGB<float> M{combine(variant, I.r, o[i].r), combine(variant, I.g, o[i].g), combine(variant, I.b, o[i].b)};
        if (brighten)
            M = {apply_exposure(M.r, e, 0.9f, 0.5f), apply_exposure(M.g, e, 0.9f, 0.5f),
                 apply_exposure(M.b, e, 0.9f, 0.5f)};
        o[i] = {clamp01(I.r + a * (M.r - I.r)), clamp01(I.g + a * (M.g - I.g)), clamp01(I.b + a * (M.b - I.b))};
    });
    if (variant == 0) {
        // The level is measured on the reference if there is one, otherwise on the sharp input,
        // and not on the mixed output.
        const float level = medianLevel(reference ? *reference : *input);
        legacy::LGFX_BlackWhiteClipping(o, o, w, h, -0.1f, 0.2f, level, true);
    }
    return true;
}

}  // namespace vexa
