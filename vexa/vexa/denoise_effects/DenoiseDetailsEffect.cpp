#include <vexa/denoise_effects/DenoiseDetailsEffect.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <vexa/denoise_effects/DenoiseEffectSupport.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/LegacyBlur.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

const EffectDescription& DenoiseDetailsEffect::description() {
    // Its look on the sweep's pictures: up to 1.12 times the input's top (IMG_0960.JPG at scale 20), 0.01 of it below
    // its bottom (IMG_0960.JPG).
    static const EffectDescription d{"VEXADenoiseDetailsEffect",
                                     1,
                                     {{"Amount", -100, 100, 0, false, SliderMapping{0.f, 4.f, 1.f}},
                                      {"Protection", 0, 100, 0, false, SliderMapping{0.f, 1.f, 0.f}},
                                      {"Masking", 0, 100, 35, false, SliderMapping{0.f, 1.f, 0.35f}}},
                                     OutputBound{.headroom = 1.25f, .undershoot = 0.02f}};
    return d;
}

bool DenoiseDetailsEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float a = mappedSlider(0);
    const float p = mappedSlider(1);
    const float q = mappedSlider(2);
    const int W = ctx.input->width(), H = ctx.input->height();
    const size_t N = size_t(W) * size_t(H);
    if (N == 0) return true;
    using Rgb = PixelRGB<float>;
    // Without a region width the filter's reach is undefined: the picture passes unchanged.
    if (ctx.roi.width <= 0) {
        if (ctx.output->data() != ctx.input->data()) std::memcpy(ctx.output->data(), ctx.input->data(), N * sizeof(Rgb));
        return true;
    }
    const float Ws = ctx.image ? float(ctx.image->size().width) : float(ctx.roi.width);
    const float Wr = float(ctx.roi.width);

    ManagedBuffer<Rgb> copy(N);
    std::memcpy(copy.data(), ctx.input->data(), N * sizeof(Rgb));
    ManagedBuffer<float> Lb(N), Fb(N);
    const Rgb* c = copy.data();
    float *L = Lb.data(), *F = Fb.data();
    forEachPixel(W, H, [&](size_t i) { L[i] = luma(c[i]); });
    const float m = 1.f - q;
    // The filter's box is the radius truncated: below one pixel (any picture under about 1,400
    // pixels wide) it smoothed nothing, so the reach never falls below its smallest box.
    const float r = std::max((Ws / Wr) * 0.0007217848f * float(W), 1.0f);
    zaze_guided_filter_gray(L, F, W, H, r, 0.05f);
    ManagedBuffer<float> Mb(N);
    float* M = Mb.data();
    legacy::LGFX_MakeEdgesMaskPlanarF(L, M, W, H, m, 10.0f);
    Rgb* out = ctx.output->data();
    forEachPixel(W, H, [&](size_t i) {
        const float l0 = L[i], f = F[i];
        const float l1 = l0 + M[i] * ((f - l0) + (l0 - f) * a);
        const float nl = std::max(l1, 0.f), l = std::max(l0, 0.f);
        const float s = l == 0.f ? 0.f : std::sqrt(l);
        // Near black the ratio of the new luma to the old has no colour to scale (it reached
        // thousands, and a channel below 0 went to -4 on a render at scale 20): there the
        // change of luma is added instead.
        if (l < 1.f / 255.f) {
            const float d = (nl - l) * (1.f - s * p);
            out[i] = {c[i].r + d, c[i].g + d, c[i].b + d};
            return;
        }
        const float ratio = (nl + 0.0001f) / (l + 0.0001f);
        const float k = ratio + (1.f - ratio) * s * p;
        out[i] = {c[i].r * k, c[i].g * k, c[i].b * k};
    });
    return true;
}

}  // namespace vexa
