#include <vexa/denoise_effects/DenoiseLaplacianEffect.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include <vexa/core/CropDescription.h>
#include <vexa/denoise_effects/DenoiseEffectSupport.h>
#include <vexa/denoise_effects/LaplacianPyramid.h>
#include <vexa/gpu/HIFilterDenoise.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

using denoise_effects::renderScale;

inline float lumaOf(const PixelRGB<float>& p) { return luma(p); }
inline float cbOf(const PixelRGB<float>& p) { return -0.169f * p.r - 0.331f * p.g + 0.5f * p.b; }
inline float crOf(const PixelRGB<float>& p) { return 0.5f * p.r - 0.419f * p.g - 0.081f * p.b; }
inline PixelRGB<float> fromYCbCr(float y, float cb, float cr) {
    return {y + 1.402f * cr, y - 0.344f * cb - 0.714f * cr, y + 1.772f * cb};
}

// Colour denoise of one level in place, matched on its clamped luma.
void denoiseLevel(const ImageDataPtr& level, float strength, float scale) {
    const int w = level->width(), h = level->height();
    const size_t n = size_t(w) * h;
    PixelRGB<float>* px = level->data();
    {
        // The channels are read where they lie in the level and denoised into planes of their
        // own, which go back to the pool before the guided filters take their scratch.
        ManagedBuffer<float> guide(n), r(n), g(n), b(n);
        forEachPixel(w, h, [&](size_t i) { guide.data()[i] = std::clamp(lumaOf(px[i]), 0.f, 1.f); });
        float* channels[3] = {&px->r, &px->g, &px->b};
        float* planes[3] = {r.data(), g.data(), b.data()};
        vx_denoise_single_guide_gray(channels, guide.data(), planes, 3, w, h, strength, nullptr, true, 3);
        forEachPixel(w, h, [&](size_t i) { px[i] = {r.data()[i], g.data()[i], b.data()[i]}; });
    }
    const float radius = float(w) * 1.02f * scale;
    zaze_guided_filter_rgb(&px->r, &px->r, w, h, radius / 1024.f, 0.0144f);
    zaze_guided_filter_rgb(&px->r, &px->r, w, h, radius / 2048.f, 0.0144f);
}

// Luma-only denoise of one band in place; its chroma is kept.
void denoiseLevelLuma(const ImageDataPtr& level, float strength, float scale) {
    const int w = level->width(), h = level->height();
    ManagedBuffer<float> plane(size_t(w) * h);
    float* y = plane.data();
    PixelRGB<float>* px = level->data();
    forEachPixel(w, h, [&](size_t i) { y[i] = std::clamp(lumaOf(px[i]), 0.f, 1.f); });
    float* planes[1] = {y};
    vx_denoise_single_guide_gray(planes, y, planes, 1, w, h, strength, nullptr, true);
    zaze_guided_filter_gray(y, y, w, h, float(w) * scale * (1.02f / 1024.f), 0.0144f);
    forEachPixel(w, h, [&](size_t i) { px[i] = fromYCbCr(y[i], cbOf(px[i]), crOf(px[i])); });
}

}  // namespace

void denoiseLaplacian(const ImageDataPtrConst& in, const ImageDataPtr& out, float luminanceAmount, float colorAmount,
                      float strength, float depth, float scale) {
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    if (!in || !out || out->size() != in->size()) return;
    const float opacity = std::clamp(scale, 0.f, 1.f);
    const int W = in->width(), H = in->height();
    auto full = [&](const ImageDataPtr& level, bool) { denoiseLevel(level, strength, scale); };
    auto luma = [&](const ImageDataPtr& level, bool) { denoiseLevelLuma(level, strength, scale); };
    // Built in the output when it is a picture of its own: the mix below reads each denoised
    // pixel before it writes the same place.
    const ImageDataPtr denoised = colorAmount > 0.f
                                      ? laplacian::denoisePyramid(in, depth, luminanceAmount, full, full, out)
                                      : laplacian::denoisePyramid(in, depth, luminanceAmount, full, luma, out);
    if (!denoised) {
        ImageDataPtr target = out;
        in->copyTo(target, RectZero);
        return;
    }
    const PixelRGB<float>* d = denoised->data();

    // `in` may be `out`: every pixel reads its own input before writing it.
    const PixelRGB<float>* src = in->data();
    PixelRGB<float>* dst = out->data();
    forEachPixel(W, H, [&](size_t k) {
        const PixelRGB<float> i = src[k];
        const float y = lumaOf(i) + (lumaOf(d[k]) - lumaOf(i)) * luminanceAmount;
        const float cb = cbOf(i) + (cbOf(d[k]) - cbOf(i)) * colorAmount;
        const float cr = crOf(i) + (crOf(d[k]) - crOf(i)) * colorAmount;
        const PixelRGB<float> m = fromYCbCr(y, cb, cr);
        dst[k] = {i.r + (m.r - i.r) * opacity, i.g + (m.g - i.g) * opacity, i.b + (m.b - i.b) * opacity};
    });
}

const EffectDescription& DenoiseLaplacianEffect::description() {
    // Its look on the sweep's pictures: up to 1.23 times the input's top (stlouis-merge), 0.32 of it below its bottom
    // (stlouis-merge, Luminosity 100 and Boost 100).
    static const EffectDescription d{"VEXADenoiseLaplacianEffect",
                                     {{"Luminosity", 0, 100, 0},
                                      {"Color", 0, 100, 0},
                                      {"Boost", 0, 100, 50, false, SliderMapping{0.f, 3.f, 2.f}},
                                      {"Denoise", 0, 100, 16, true, SliderMapping{0.f, 1.f, 0.5f}}},
                                     OutputBound{.headroom = 1.35f, .undershoot = 0.35f}};
    return d;
}

bool DenoiseLaplacianEffect::processImage(EffectCallContext& ctx) {
    if (ctx.input) outputAtInputSize(ctx);
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    auto root = [](const Parameter* p) {
        const float v = p ? p->value * 0.01f : 0.f;
        return v == 0.f ? 0.f : std::sqrt(v);
    };
    const float luminance = root(Parameters::get(parameters, "Luminosity"));
    const float color = root(Parameters::get(parameters, "Color"));
    const float m = mappedSlider(3);
    const float strength = std::pow(m, 1.5f);
    const float depth = mappedSlider(2);
    denoiseLaplacian(ctx.input, ctx.output, luminance, color, strength, depth, renderScale(ctx));
    return true;
}

}  // namespace vexa
