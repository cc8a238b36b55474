#include <vexa/denoise_effects/DenoiseCoarseEffect.h>
#include <vexa/denoise_effects/DenoiseEffect.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <vexa/denoise_effects/DenoiseEffectSupport.h>
#include <vexa/gpu/HIFilterDenoise.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

using Rgb = PixelRGB<float>;

float strengthOf(const Parameter* p) {
    return std::pow(Effect::Parameters::_mapParameter(p, 0.f, 1.f, 0.5f), 1.5f);
}

float clampedLuma(const Rgb& p) { return std::clamp(luma(p.r, p.g, p.b), 0.f, 1.f); }

float sourceWidth(const EffectCallContext& ctx) {
    return ctx.image ? float(ctx.image->size().width) : float(ctx.roi.width);
}

// Mixes part of the input back when the region is much wider than the source picture.
void blendBack(Rgb* out, const Rgb* in, int w, int h, float f) {
    forEachPixel(w, h, [&](size_t i) {
        out[i] = {out[i].r + f * (in[i].r - out[i].r), out[i].g + f * (in[i].g - out[i].g),
                  out[i].b + f * (in[i].b - out[i].b)};
    });
}

// The input's pixels as they were on entry: the input itself, or a copy of it kept in `copy`
// when the output is the same picture and will be written before the input is done with.
const Rgb* inputAsItWas(const EffectCallContext& ctx, ManagedBuffer<Rgb>& copy) {
    if (ctx.output->data() != ctx.input->data()) return ctx.input->data();
    const size_t n = size_t(ctx.input->area());
    copy = ManagedBuffer<Rgb>(n);
    if (n) std::memcpy(copy.data(), ctx.input->data(), n * sizeof(Rgb));
    return copy.data();
}

}  // namespace

const EffectDescription& DenoiseEffect::description() {
    // Its look on the sweep's pictures: up to 1.06 times the input's top (1_StLouisArchMultExpEV-1.82.jpeg at full
    // size), 0.03 of it below its bottom (1_StLouisArchMultExpEV-1.82.jpeg at full size).
    static const EffectDescription d{"VEXADenoiseEffect", 1, {{"Fine", 0, 100, 0}},
                                     OutputBound{.headroom = 1.2f, .undershoot = 0.05f}};
    return d;
}

bool DenoiseEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float sigma = strengthOf(Parameters::get(parameters, "Fine"));
    const int w = ctx.input->width(), h = ctx.input->height();
    const size_t n = size_t(w) * size_t(h);
    ManagedBuffer<Rgb> copy;
    const Rgb* in = inputAsItWas(ctx, copy);
    {
        // The guide is all the smoothed picture is kept for; the channels are denoised from
        // where they lie in the input into planes of their own.
        ManagedBuffer<float> K(n);
        {
            ManagedBuffer<Rgb> S(n);
            zaze_guided_filter_rgb(&in->r, &S.data()->r, w, h, 10.f, 0.14f);
            forEachPixel(w, h, [&](size_t i) { K.data()[i] = clampedLuma(S.data()[i]); });
        }
        ManagedBuffer<float> R(n), G(n), B(n);
        float* channels[3] = {const_cast<float*>(&in->r), const_cast<float*>(&in->g), const_cast<float*>(&in->b)};
        float* planes[3] = {R.data(), G.data(), B.data()};
        if (n) vx_denoise_single_guide_gray(channels, K.data(), planes, 3, w, h, sigma, nullptr, false, 3);
        Rgb* out = ctx.output->data();
        forEachPixel(w, h, [&](size_t i) { out[i] = {R.data()[i], G.data()[i], B.data()[i]}; });
    }
    float f = 0.f;
    if (ctx.roi.width > 0) {
        const float s = sourceWidth(ctx) / float(ctx.roi.width);
        f = 100.f * s > 90.f ? 0.f : std::pow(1.f - s, 1.2f);
    }
    blendBack(ctx.output->data(), in, w, h, f);
    return true;
}

const EffectDescription& DenoiseCoarseEffect::description() {
    static const EffectDescription d{"VEXADenoiseCoarseEffect", 1, {{"Coarse", 0, 100, 0}},
                                     OutputBound{.light = LightAboveOne::Clip}};
    return d;
}

bool DenoiseCoarseEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float sigma = strengthOf(Parameters::get(parameters, "Coarse"));
    const int w = ctx.input->width(), h = ctx.input->height();
    const size_t n = size_t(w) * size_t(h);
    ManagedBuffer<Rgb> copy;
    const Rgb* c = inputAsItWas(ctx, copy);
    ManagedBuffer<Rgb> L(n);
    Rgb* l = L.data();
    if (n) zaze_guided_filter_rgb(&c->r, &l->r, w, h, 10.f, 0.14f);
    // Taken after the guided filter's scratch has gone back.
    ManagedBuffer<Rgb> T(n);
    Rgb* t = T.data();
    Rgb* out = ctx.output->data();
    if (n) {
        for (int pass = 0; pass < 2; pass++) {
            zaze_fast_blur_rgb(&t->r, &l->r, w, h, 1);
            zaze_fast_blur_rgb(&l->r, &t->r, w, h, 1);
        }
    }
    forEachPixel(w, h, [&](size_t i) {
        t[i] = {std::clamp(0.5f + (c[i].r - l[i].r), 0.f, 1.f), std::clamp(0.5f + (c[i].g - l[i].g), 0.f, 1.f),
                std::clamp(0.5f + (c[i].b - l[i].b), 0.f, 1.f)};
    });
    {
        ManagedBuffer<float> P(n);
        float* p = P.data();
        forEachPixel(w, h, [&](size_t i) { p[i] = clampedLuma(t[i]); });
        float* planes[1] = {p};
        if (n) vx_denoise_single_guide_gray(planes, p, planes, 1, w, h, sigma, nullptr, false);
        forEachPixel(w, h, [&](size_t i) {
            const float r = t[i].r, g = t[i].g, b = t[i].b, y = p[i];
            const float cb = (-0.169f * r + -0.331f * g) + 0.5f * b;
            const float cr = (0.5f * r + -0.419f * g) + -0.081f * b;
            out[i] = {1.402f * cr + y, -0.714f * cr + (-0.344f * cb + y), 1.772f * cb + y};
        });
    }
    forEachPixel(w, h, [&](size_t i) {
        out[i] = {std::clamp((out[i].r - 0.5f) + l[i].r, 0.f, 1.f), std::clamp((out[i].g - 0.5f) + l[i].g, 0.f, 1.f),
                  std::clamp((out[i].b - 0.5f) + l[i].b, 0.f, 1.f)};
    });
    float f = 0.f;
    if (ctx.roi.width > 0) {
        const float q = (100.f * sourceWidth(ctx)) / float(ctx.roi.width);
        f = q > 90.f ? 0.f : std::pow(1.f + -0.01f * q, 1.2f);
    }
    blendBack(out, c, w, h, f);
    return true;
}

}  // namespace vexa
