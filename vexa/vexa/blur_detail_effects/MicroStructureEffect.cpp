/*
 * Builds a per-pixel gain from the luminance of the working image and multiplies the input by it.
 * gainMap runs the chain: grey image, smoothed copy, amplified detail, edge mask, then the ratio
 * of new to old luminance. processImage gets that map through the cache and applies "Amount" only
 * afterwards, so a change of "Amount" alone can reuse a stored map.
 */
#include <vexa/blur_detail_effects/MicroStructureEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/color/IppFilters.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/denoise/BaseDetailSplit.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SampledCurve.h>

namespace vexa {

namespace {

// Added to both sides of the luminance ratio, so that black divides to 1 instead of 0 / 0.
constexpr float kEpsilon = 1.5259022e-05f;  // 1 / 65535

const zaze::curve_t& enhancementTable() {
    static const zaze::curve_t table([](float t) { return std::exp(-2.0f * t); });
    return table;
}

// Reads the table with linear interpolation. Index j + 1 reaches 16383, so the table needs at
// least 16384 samples. Beyond t = 1 the last segment is extended as a straight line, and since the
// curve falls, the clamp holds it at 0.
float bell(const std::vector<float>& T, float t) {
    const float x = t * 16382.0f;
    const int j = !(x >= 0.0f) ? 0 : x >= 16382.0f ? 16382 : int(x);
    const float f = x - float(j);
    return std::clamp(f * T[size_t(j) + 1] + (1.0f - f) * T[size_t(j)], 0.0f, 1.0f);
}

std::vector<float> getGrayImage(const PixelRGB<float>* S, size_t n) {
    std::vector<float> Y(n);
    forEachIndex(n, [&](size_t i) { Y[i] = luma(S[i]); });
    return Y;
}

std::vector<float> getEnhancedDetails(const std::vector<float>& Y, const std::vector<float>& Yb, size_t n, float k) {
    const std::vector<float>& T = enhancementTable().samples;
    std::vector<float> E(n);
    forEachIndex(n, [&](size_t i) {
        const float d = Y[i], e = Yb[i];
        // The three squared terms are zero at a base of 0, 0.5 and 1, where the bell peaks at 1;
        // the largest one counts. With k = 1, a base of 0.5 and a luminance of 0.52, the
        // difference of 0.02 is multiplied by 5 and the result is 0.6.
        const float t1 = e * 2.7182817f, t2 = (e - 0.5f) * 3.3978522f, t3 = (e - 1.0f) * 2.7182817f;
        const float p = std::max(bell(T, t3 * t3), std::max(bell(T, t2 * t2), bell(T, t1 * t1)));
        E[i] = std::clamp((k * 4.0f * p + 1.0f) * (d - e) + e, 0.0f, 1.0f);
    });
    return E;
}

std::vector<float> getGradientMask(const std::vector<float>& Y, int w, int h, float gain) {
    std::vector<float> M(size_t(w) * size_t(h));
    forEachRow(h, [&](int y) {
        const float* up = Y.data() + size_t(std::max(y - 1, 0)) * w;
        const float* row = Y.data() + size_t(y) * w;
        const float* down = Y.data() + size_t(std::min(y + 1, h - 1)) * w;
        float* out = M.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const float dx = row[std::min(x + 1, w - 1)] - row[std::max(x - 1, 0)];
            const float dy = up[x] - down[x];
            const float len2 = dx * dx + dy * dy;
            out[x] = len2 == 0.0f ? 0.0f : std::clamp(gain * 16.0f * std::sqrt(len2), 0.0f, 1.0f);
        }
    });
    return M;
}

std::shared_ptr<const ImageDataF> gainMap(const ImageDataPtrConst& layer, float sigma, float q) {
    const int w = layer->width(), h = layer->height();
    const size_t n = size_t(w) * size_t(h);
    const PixelRGB<float>* S = layer->data();
    std::vector<std::vector<float>> planes{getGrayImage(S, n)};
    const float spatial[2] = {1.0f, sigma}, range[2] = {1.0f, 0.06f};
    split_rgb_image_to_gray_details(S, planes, spatial, range, 2, w, h, 0);
    // Taken after the split because that call may grow the vector, which would leave an earlier
    // reference dangling. The smoothed plane is read from planes[1].
    const std::vector<float>& Y = planes[0];
    const std::vector<float> E = getEnhancedDetails(Y, planes[1], n, 1.0f);
    const std::vector<float> M = getGradientMask(Y, w, h, 0.8f);
    std::vector<float> Mb(n);
    FastGaussianBlurF(Mb.data(), M.data(), w, h, float(w) * (1.0f / 2048.0f) * q + 1.0f);
    auto G = std::make_shared<ImageDataF>(Size{w, h}, ImageDataColorProfileType_Mask);
    float* g = G->data();
    forEachIndex(n, [&](size_t i) {
        // The blurred mask pulls the enhanced value back to the plain one: where it is 1, v equals
        // Y and the ratio is 1 for any Y from 0 to 1.
        const float v = std::clamp(E[i] + Mb[i] * (Y[i] - E[i]), 0.0f, 1.0f);
        const float ratio = (v + kEpsilon) / (std::max(Y[i], 0.0f) + kEpsilon);
        const float L = std::clamp(luma(S[i]), 0.0f, 1.0f);
        const float L2 = L * L;
        // The fourth power keeps the fade to 1 near white: a ratio of 1.2 is still 1.1875 at a
        // luminance of 0.5, but exactly 1 at a luminance of 1.
        g[i] = (1.0f - ratio) * (L2 * L2) + ratio;
    });
    return G;
}

}  // namespace

MicroStructureEffect::MicroStructureEffect() : gainCache(std::make_unique<GainCache>()) {}

MicroStructureEffect::~MicroStructureEffect() = default;

void MicroStructureEffect::clearCache() { gainCache->clear(); }

const EffectDescription& MicroStructureEffect::description() {
    static const EffectDescription d{"VEXAMicroStructureEffect",
                                     {{"Amount", 0, 100, 0},
                                      {"Softness", 0, 100, 50}}};
    return d;
}

bool MicroStructureEffect::processImage(EffectCallContext& ctx) {
    const float a = parameters.mapped("Amount", 0.0f, 1.0f, 0.5f);
    const float s = parameters.mapped("Softness", 0.03f, 0.2f, 0.1f);
    if (a == 0.0f) return look::passThrough(ctx.input, ctx.output);
    const int w = ctx.input->width(), h = ctx.input->height();
    outputAtInputSize(ctx);
    if (w <= 0 || h <= 0) return true;
    const float q = callScale(ctx);
    const float sig = std::max(float(w) * (0.09765625f * s) * q, 1.0f);
    // Recorded even when the cache supplies the map, but left alone by a call that passes through
    // at zero amount.
    sigma = sig;

    // A stand-in layer input is the input itself, whose pixels a key does not name.
    gainCache->setEnabled(cachingAllowed() && hasLayerInput(ctx));
    const ImageCacheKey key{ctx.roi, w, h, {s}, 0};
    const auto result = gainCache->get(
        key, [sig, q](ImageDataPtrConst layer) { return gainMap(layer, sig, q); }, workingImage(ctx));
    const std::shared_ptr<const ImageDataF> G = result.get();
    const float* g = G->data();
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(w, h, [&](size_t i) {
        // One factor for all three channels keeps their proportions. A gain of 1.2 at half amount
        // becomes 1.1.
        const float k = (g[i] - 1.0f) * a + 1.0f;
        out[i] = {in[i].r * k, in[i].g * k, in[i].b * k};
    });
    return true;
}

}  // namespace vexa
