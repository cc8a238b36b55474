/*
 * Sharpens by comparing each pixel's luminance with that of a Gaussian blur and scaling it by the
 * difference. processImage first asks the cache for an edge mask, then blurs into the output, and
 * last runs one pass that reads input, blur and mask together and overwrites the blur. The order
 * matters because the output serves as the blur's storage until that last pass.
 */
#include <vexa/blur_detail_effects/SharpenEffect.h>

#include <algorithm>

#include <vexa/color/IppFilters.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/LegacyBlur.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SampledCurve.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXASharpenEffect";

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Reduces the layer to luminance and lets the legacy routine turn that plane into the mask. The
// counter comes in as a shared pointer, so it stays valid even if the build outlives the effect.
std::shared_ptr<const ImageDataF> edgeMask(const ImageDataPtrConst& layer, std::shared_ptr<std::atomic<int>> builds) {
    ++*builds;
    const int w = layer->width(), h = layer->height();
    ImageDataF grey({w, h}, ImageDataColorProfileType_Mask);
    const PixelRGB<float>* src = layer->data();
    float* g = grey.data();
    forEachPixel(w, h, [&](size_t i) { g[i] = luma(src[i]); });
    auto mask = std::make_shared<ImageDataF>(Size{w, h}, ImageDataColorProfileType_Mask);
    legacy::LGFX_MakeEdgesMaskPlanarF(g, mask->data(), size_t(w), size_t(h), 0.0f, 10.0f);
    return mask;
}

}  // namespace

SharpenEffect::SharpenEffect() : maskCache(std::make_unique<MaskCache>()) {}

SharpenEffect::~SharpenEffect() = default;

void SharpenEffect::clearCache() { maskCache->clear(); }

const EffectDescription& SharpenEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     {{"Amount", 0, 100, 0},
                                      {"Radius", 0, 100, 50},
                                      {"Masking", 0, 100, 35},
                                      {"Dehalo", 0, 100, 50}}};
    return d;
}

bool SharpenEffect::processImage(EffectCallContext& ctx) {
    const float A = parameters.mapped("Amount", 0.0f, 16.0f, 8.0f);
    const float R = parameters.mapped("Radius", 0.5f, 1.5f, 0.6f);
    const float M = parameters.mapped("Masking", 0.0f, 1.0f, 0.35f);
    const float H = parameters.mapped("Dehalo", 0.0f, 1.0f, 0.4f);
    const int w = ctx.input->width(), h = ctx.input->height();
    // The blur writes the output before the pass reads the input.
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    if (w <= 0 || h <= 0) return true;

    // The radius grows with the width only above 1024 pixels: with R = 0.6 and a call scale of 1,
    // a width of 800 gives 0.6 and a width of 2048 gives 1.2. The empty check above keeps this
    // from dividing zero by zero.
    radius = callScale(ctx) * R * float(w) / float(std::min(w, 1024));

    // A stand-in layer input is the input itself, whose pixels a key does not name.
    maskCache->setEnabled(cachingAllowed() && hasLayerInput(ctx));
    // No slider value goes into the key because edgeMask reads nothing but the layer.
    const ImageCacheKey key{ctx.roi, w, h, {}, 0};
    // The mask may still be built while the blur writes the output, so it never reads the output.
    const ImageDataPtrConst working = workingImage(ctx);
    const auto maskResult =
        maskCache->get(key, [b = builds](ImageDataPtrConst layer) { return edgeMask(layer, b); },
                       working.get() == ctx.output.get() ? input : working);

    GaussianBlurRGB(ctx.output->data(), input->data(), w, h, radius);
    // For a positive difference the gain rises, then falls back to zero at x = 1 / (16 * H), so
    // strong edges get no bright rim. With H = 0.4, x = 0.05 gives 0.05 * 0.68 * 0.6 = 0.0204, and
    // from 0.156 on the formula gives 0.
    const zaze::curve_ext_t curve([H](float x) { return x * (1.0f - std::min(16.0f * x * H, 1.0f)) * (1.0f - H); });

    const std::shared_ptr<const ImageDataF> mask = maskResult.get();
    const float* m = mask->data();
    const PixelRGB<float>* in = input->data();
    PixelRGB<float>* out = ctx.output->data();
    const float factor = 2.0f - 0.6f * M;
    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float> p = in[i], b = out[i];
        // The part above 1 is set aside and added back at the end, so HDR highlights survive the
        // clamped maths: 1.3 splits into 1.0 and 0.3.
        const PixelRGB<float> ex{clamp01(p.r - 1.0f), clamp01(p.g - 1.0f), clamp01(p.b - 1.0f)};
        const PixelRGB<float> ic{clamp01(p.r), clamp01(p.g), clamp01(p.b)};
        const PixelRGB<float> bc{clamp01(b.r), clamp01(b.g), clamp01(b.b)};
        const float Yi = clamp01(luma(ic));
        const float Yb = clamp01(luma(bc));
        const float q = apply_exposure(m[i], factor, 0.9f, 0.5f);
        // With M = 0 the weight is 1 everywhere and the mask has no say; at M = 0.35 the factors
        // cancel and the weight is q itself.
        const float wgt = 1.0f + (q - 1.0f) * 2.857142925f * M;
        const float Y = clamp01(Yi * (1.0f + A * curve(Yi - Yb)));
        // Chroma is taken from the unsharpened colour and joined with the new Y, so sharpening
        // changes brightness and not hue, apart from clamping.
        const float Cb = -0.1687f * ic.r - 0.3313f * ic.g + 0.5f * ic.b;
        const float Cr = 0.5f * ic.r - 0.4187f * ic.g - 0.0813f * ic.b;
        const float r2 = Y + 1.402f * Cr, g2 = Y - 0.34414f * Cb - 0.71414f * Cr, b2 = Y + 1.772f * Cb;
        out[i] = {clamp01(ic.r + wgt * (r2 - ic.r)) + ex.r, clamp01(ic.g + wgt * (g2 - ic.g)) + ex.g,
                  clamp01(ic.b + wgt * (b2 - ic.b)) + ex.b};
    });
    return true;
}

}  // namespace vexa
