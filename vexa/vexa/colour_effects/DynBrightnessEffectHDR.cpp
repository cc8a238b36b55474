#include <vexa/colour_effects/DynBrightnessEffectHDR.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXADynBrightnessEffectHDR";
const char kSmartTone[] = "Smart Tone";

}  // namespace

const EffectDescription& DynBrightnessEffectHDR::description() {
    // Its look on the sweep's pictures: 0.06 of it below its bottom (IMG_0960.JPG).
    static const EffectDescription d{kIdentifier, 1, {{kSmartTone, -100, 100, 0}},
                                     OutputBound{.undershoot = 0.09f}};
    return d;
}

float DynBrightnessEffectHDR::strength(float x) {
    return x >= 0.0f ? std::fabs(x) * 0.01f * 0.95f : -std::fabs(x) * 0.01f;
}

bool DynBrightnessEffectHDR::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float s = strength(parameters.mapped(kSmartTone, -100.0f, 100.0f, 0.0f));
    const int w = ctx.input->width(), h = ctx.input->height();
    if (w <= 0 || h <= 0) return true;
    const size_t n = size_t(w) * size_t(h);
    // A private copy: the output may share the input's buffer.
    ManagedBuffer<PixelRGB<float>> copy(n);
    std::copy(ctx.input->data(), ctx.input->data() + n, copy.data());
    const bool darken = s < 0.0f;
    // Darkening lifts the inverse picture folded into [0.5, 1], then unfolds it.
    auto f = [darken](float v) { return darken ? (2.0f - v) * 0.5f : v; };
    ManagedBuffer<float> P(n), Q(n);
    forEachPixel(w, h, [&](size_t i) { P[i] = std::max({f(copy[i].r), f(copy[i].g), f(copy[i].b)}); });
    const float radius = callScale(ctx) * 0.0225f * float(w);
    zaze_guided_filter_gray(P.data(), Q.data(), uint64_t(w), uint64_t(h), radius, 0.04f + 0.06f * std::fabs(s));
    const float K = 1.0f - 0.65f * std::fabs(s);
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float> x = copy[i];
        float fr = f(x.r), fg = f(x.g), fb = f(x.b);
        // The lift is the tone curve's gain at the neighbourhood's brightness, or at the pixel's
        // own (up to 1, where the curve leaves light as it is) where that is brighter: a pixel
        // above a dark surround (a noise grain of a night sky) took the surround's gain of tens
        // and stood out alone, white, blue or green.
        const float q = std::max(std::min(P[i], 1.0f), Q[i]);
        if (P[i] > FLT_MIN && q > FLT_MIN) {
            // The tone curve lifts 0..1 and leaves 1 where it is; beyond 1 its exponent turned
            // positive and lifted HDR light by its own power (2.65 to 5.4 on a merged night
            // scene, 4 to 13): light above 1 keeps its value.
            const float m = std::pow(q, std::min((K - 1.0f) + (1.0f - K) * q, 0.0f));
            fr *= m;
            fg *= m;
            fb *= m;
        }
        if (!darken) {
            out[i] = {fr, fg, fb};
            return;
        }
        float L, a, b, L2, a2, b2;
        Rgb2Lab_ProPhoto(&L, &a, &b, x.r, x.g, x.b);
        Rgb2Lab_ProPhoto(&L2, &a2, &b2, 2.0f - 2.0f * fr, 2.0f - 2.0f * fg, 2.0f - 2.0f * fb);
        PixelRGB<float> o;
        Lab2Rgb_ProPhoto(&o.r, &o.g, &o.b, L2, a, b);
        out[i] = o;
    });
    return true;
}

}  // namespace vexa
