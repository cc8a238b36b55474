#include <vexa/blur_detail_effects/SmoothAreaEffect.h>

#include <algorithm>

#include <vexa/superpixels/SuperpixelExports.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

constexpr int kMinimumGroup = 2000;
constexpr int kMaximumLeftover = 2000;
constexpr int kFeather = 10;

struct ARGB {
    float a, r, g, b;
};

}  // namespace

const EffectDescription& SmoothAreaEffect::description() {
    static const EffectDescription d{"VEXASmoothAreaEffect",
                                     {{"Area", 0, 100, 0},
                                      {"Strength", 0, 100, 50}}};
    return d;
}

bool SmoothAreaEffect::processImage(EffectCallContext& ctx) {
    const float a = parameters.mapped("Area", 0.0f, 1.0f, 0.5f);
    const float s = parameters.mapped("Strength", 0.1f, 3.0f, 1.0f);
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    const int w = input->width(), h = input->height();
    if (w <= 0 || h <= 0) return true;
    const size_t n = size_t(w) * size_t(h);

    // The input is apart from the output and read to the end; the softened picture is only
    // needed until the guide is made from it.
    const PixelRGB<float>* c = input->data();
    PixelRGB<float>* out = ctx.output->data();
    // Each plane is made when it is first written: a plane taken from the pool early is resident
    // already, and the four side by side came to five frames.
    ManagedBuffer<ARGB> guide;
    {
        ManagedBuffer<PixelRGB<float>> softened(n);
        zaze_guided_filter_rgb_fast(reinterpret_cast<const float*>(c), reinterpret_cast<float*>(softened.data()),
                                    uint64_t(w), uint64_t(h), 21.196802f * s, 0.020799998f * s);
        const PixelRGB<float>* sm = softened.data();
        forEachPixel(w, h, [&](size_t i) {
            out[i] = {std::clamp(sm[i].r + (c[i].r - sm[i].r) * 0.3f, 0.0f, 1.0f),
                      std::clamp(sm[i].g + (c[i].g - sm[i].g) * 0.3f, 0.0f, 1.0f),
                      std::clamp(sm[i].b + (c[i].b - sm[i].b) * 0.3f, 0.0f, 1.0f)};
        });
        ManagedBuffer<ARGB> staging(n);
        ARGB* st = staging.data();
        forEachPixel(w, h, [&](size_t i) { st[i] = {1.0f, sm[i].r, sm[i].g, sm[i].b}; });
        softened.reset();
        guide = ManagedBuffer<ARGB>(n);
        zaze_fast_blur_argb(&guide.data()->a, &staging.data()->a, w, h, kFeather);
    }
    ManagedBuffer<ARGB> target(n);
    ARGB* t = target.data();
    forEachPixel(w, h, [&](size_t i) { t[i] = {1.0f, out[i].r, out[i].g, out[i].b}; });
    _smoothGroup(&guide.data()->a, &target.data()->a, w, h, kMinimumGroup, kMaximumLeftover, a * 0.001f);
    forEachPixel(w, h, [&](size_t i) { out[i] = {t[i].r, t[i].g, t[i].b}; });
    // The area mask, feathered: its alpha after the blur.
    zaze_fast_blur_argb(&guide.data()->a, &target.data()->a, w, h, kFeather);
    const ARGB* m = guide.data();
    forEachPixel(w, h, [&](size_t i) {
        const float k = m[i].a;
        out[i] = {c[i].r + (out[i].r - c[i].r) * k, c[i].g + (out[i].g - c[i].g) * k,
                  c[i].b + (out[i].b - c[i].b) * k};
    });
    return true;
}

}  // namespace vexa
