/*
 * Renders the high-key look in two pixel passes with two filters between them. The first pass
 * reshapes luma and chroma into the output and keeps the new luma in a plane. The glow blur and
 * the guided filter then read those whole results, so neither can start earlier. The last pass
 * overwrites the output, mixing lifted tones, glow and input through sampled curves cached by the
 * value that shapes them.
 */
#include <vexa/tone_effects/HighKeyEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SampledCurve.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAHighKeyEffect";
constexpr float kEpsilon = 1.5259022e-5f;

using CurvePtr = std::shared_ptr<const zaze::curve_t>;

float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
// Pins 0, 0.5 and 1; an exponent above 1 steepens the middle. With e = 2, 0.25 goes to 0.125.
// Outside 0..1 pow could get a negative base.
float sCurve(float y, float e) { return y < 0.5f ? 0.5f * std::pow(2.0f * y, e) : 1.0f - 0.5f * std::pow(2.0f - 2.0f * y, e); }
float strengthExponent(float t) { return t > 0.0f ? 1.0f + std::fabs(t) : 1.0f / (1.0f + std::fabs(t)); }

CurvePtr standardCurve(float s) {
    return std::make_shared<const zaze::curve_t>([s](float x) {
        const float c = 0.863f * (0.275f * std::tanh(5.5f * (x - 0.145f)) + 0.36f + 0.41f * std::tanh(3.75f * (x - 0.25f)));
        // Where c passes 0.9, u cancels the excess and holds the base of the power at 0; a
        // negative base would give NaN.
        const float u = c + 0.1f > 1.0f ? c - 0.9f : 0.0f;
        return x + s * (1.0f - x + u - std::pow(0.9f - c + u, 1.2121212f));
    });
}

// Below 1 the exponent is negative for a positive a, so darker values gain more: with a = 0.65,
// 0.25 gets about 1.97. The first test keeps 0 from giving infinity.
CurvePtr gainCurve(float a) {
    return std::make_shared<const zaze::curve_t>([a](float x) {
        if (x < 1.1754944e-38f) return 50.0f;
        if (x >= 1.0f) return 1.0f;
        return std::pow(x, (x - 1.0f) * a);
    });
}

CurvePtr contrastCurve(float k) {
    return std::make_shared<const zaze::curve_t>([k](float x) {
        const float u = x > 1.0f ? x - 1.0f : 0.0f;
        const float t = 1.0f - 0.7f * std::fabs(k / 2.0f);
        const float gamma = k >= 0.0f ? 1.0f / t : t;
        const float z = clamp01(1.0f + u - std::pow(1.0f - x + u, gamma));
        return clamp01(sCurve(z, strengthExponent(k + 0.31f)));
    });
}

CurvePtr glowContrastCurve(float g) {
    return std::make_shared<const zaze::curve_t>([g](float x) {
        // The part outside 0..1 is set aside so that sCurve stays in its range, then added back.
        const float u = x > 1.0f ? x - 1.0f : std::min(x, 0.0f);
        return sCurve(x - u, strengthExponent(g)) + u;
    });
}

// Holds 0 and 1 in place and is the identity at b = 0. A positive b lifts the darks (b = 1 takes
// 0.1 to about 0.16), a negative one pushes them down.
CurvePtr blacksCurve(float b) {
    const float m = b < 0.0f ? 2.0f * b : 0.7f * b, q = b < 0.0f ? 1.7f : 1.6f, p = b < 0.0f ? 4.0f : 6.0f;
    return std::make_shared<const zaze::curve_t>([m, q, p](float x) {
        const float y = clamp01(x);
        return clamp01(1.0f - (1.0f - m) * (1.0f - y) - (m / q) * (1.0f - std::pow(y, q)) +
                       (m / q - m) * std::pow(1.0f - x, p));
    });
}

}  // namespace

HighKeyEffect::HighKeyEffect()
    : standardCurveCache(std::make_unique<CacheCurve>()),
      gainCurveCache(std::make_unique<CacheCurve>()),
      contrastCurveCache(std::make_unique<CacheCurve>()),
      glowContrastCurveCache(std::make_unique<CacheCurve>()),
      blacksCurveCache(std::make_unique<CacheCurve>()) {}

HighKeyEffect::~HighKeyEffect() {
    blacksCurveCache.reset();
    glowContrastCurveCache.reset();
    contrastCurveCache.reset();
    gainCurveCache.reset();
    standardCurveCache.reset();
}

const EffectDescription& HighKeyEffect::description() {
    // Its look on the sweep's pictures: 0.16 % specks (stlouis-merge).
    static const EffectDescription d{kIdentifier,
                                     1,
                                     {{"Amount", 0, 100, 0},
                                      {"Glow", 0, 100, 25},
                                      {"Standard High Key", 0, 100, 50},
                                      {"Dynamic High Key", 0, 100, 25},
                                      {"Saturation", 0, 100, 50},
                                      {"Blacks", 0, 100, 40},
                                      {"Contrast", 0, 100, 30},
                                      {"Rad", 0, 200, 140, true},
                                      {"Eps", 0, 200, 138, true},
                                      {"GlowBlur", 0, 300, 230, true},
                                      {"GlowContrast", -100, 100, -60, true}},
                                     OutputBound{.specks = 0.003f}};
    return d;
}

bool HighKeyEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    auto raw = [this](const char* name, float fallback) {
        const Parameter* p = Parameters::get(parameters, name);
        return p ? p->value : fallback;
    };
    const float A = parameters.mapped("Amount", 0, 1, 0.5f), G = parameters.mapped("Glow", 0, 1, 0.3f);
    const float s = parameters.mapped("Standard High Key", 0, 1, 0.21f);
    const float d = parameters.mapped("Dynamic High Key", 0, 1.34f, 0.8f);
    const float sat = parameters.mapped("Saturation", 0, 1, 0.7f), b = parameters.mapped("Blacks", -1, 1, 0);
    const float k = parameters.mapped("Contrast", 0, 0.95f, 0.5f);
    const float rad = raw("Rad", 140), eps = raw("Eps", 138), glowBlur = raw("GlowBlur", 230);
    const float g = raw("GlowContrast", -60) * 0.01f;

    // The last pass reads the input again after the first has written the output; both read this
    // copy.
    const ImageData copy(*ctx.input);
    const int w = copy.width(), h = copy.height();
    // Each build captures the shared counter by value and not `this`, so the counter lives as long
    // as the build does.
    const auto builds = builds_;
    auto fetch = [&builds](CacheCurve& cache, float key, CurvePtr (*make)(float)) {
        return cache.get(key, [key, make, builds] {
                   ++*builds;
                   return make(key);
               })
            .get();
    };
    const CurvePtr standard = fetch(*standardCurveCache, s, standardCurve);
    const CurvePtr contrast = fetch(*contrastCurveCache, k, contrastCurve);
    const CurvePtr glowContrast = fetch(*glowContrastCurveCache, g, glowContrastCurve);
    const CurvePtr gain = fetch(*gainCurveCache, 0.65f * A, gainCurve);
    const CurvePtr blacks = fetch(*blacksCurveCache, b, blacksCurve);
    // An empty picture must leave here: the filters take the address of element 0.
    if (w <= 0 || h <= 0) return true;

    const size_t n = size_t(w) * size_t(h);
    ManagedBuffer<float> plane1(n), plane2(n);
    std::vector<PixelRGB<float>> glow(n, PixelRGB<float>{0.0f, 0.0f, 0.0f});
    const PixelRGB<float>* in = copy.data();
    PixelRGB<float>* out = ctx.output->data();
    float* p1 = plane1.data();
    float* p2 = plane2.data();

    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float> p = in[i];
        const float Y = luma(p);
        const float l = blacks->lookup(Y);
        // The epsilon on both sides makes the ratio 1 for black that stays black, not 0 / 0.
        const float gainN = (clamp01(l) + kEpsilon) / (clamp01(Y) + kEpsilon);
        const float Cb = sat * 0.565f * gainN * (p.b - Y), Cr = sat * 0.713f * gainN * (p.r - Y);
        const float c = contrast->lookup(clamp01(gainN * Y));
        out[i] = {c + 1.403f * Cr, c - 0.344f * Cb - 0.714f * Cr, c + 1.77f * Cb};
        p1[i] = c;
    });

    const float scale = callScale(ctx);
    // The blur takes its target first, the guided filter its source first. Both sizes follow the
    // width: a GlowBlur of 230 at scale 1 and width 2000 gives 33.
    zaze_fast_blur_rgb(&glow[0].r, &out[0].r, w, h, int(glowBlur * 7.3242183e-5f * scale * float(w)));
    zaze_guided_filter_gray_fast(p1, p2, uint64_t(w), uint64_t(h), rad * 0.0005625f * scale * float(w),
                                 (1.5f * std::fabs(A) + 0.01f * eps) * 0.04f);

    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float> p = out[i], o = in[i];
        const float Y = luma(p);
        // Read from the smoothed luma, so neighbouring pixels get similar gains and local detail
        // survives the lift.
        const float gn = gain->lookup(clamp01(p2[i]));
        const float L = Y * gn;
        // Only the luma is multiplied; the colour differences return almost unscaled, so lifting
        // adds light without adding chroma.
        const PixelRGB<float> T{L + 1.000339f * (p.r - Y), L - 0.509082f * (p.r - Y) - 0.19436f * (p.b - Y),
                                L + 1.00005f * (p.b - Y)};
        const PixelRGB<float> q{p.r + d * (T.r - p.r), p.g + d * (T.g - p.g), p.b + d * (T.b - p.b)};
        auto channel = [&](float pc, float gc, float ic) {
            const float hv = standard->lookup(clamp01(pc));
            // Glow fills only the room left below 1: hv = 0.8, G = 0.3 and a glow of 0.5 give
            // 0.83.
            const float v = hv + G * (1.0f - hv) * glowContrast->lookup(clamp01(gc));
            return ic + A * (v - ic);
        };
        out[i] = {channel(q.r, glow[i].r, o.r), channel(q.g, glow[i].g, o.g), channel(q.b, glow[i].b, o.b)};
    });
    return true;
}

}  // namespace vexa
