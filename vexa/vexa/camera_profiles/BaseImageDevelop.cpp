/*
 * Adjusts float RGB pixels in place: highlights, shadows, exposure, contrast, tone and gamma.
 * Highlights and shadows smooth the brightness with a guided filter, look up a strength for each
 * pixel in a curve and apply it, so a region changes together and its detail survives. Their apply
 * methods can convert the image before and after; a caller that switches off pre or post must have
 * the image in the converted form at that point. Tone mapping has an AVX2 path and a plain one
 * that must agree bit for bit. Curves without parameters are built once and shared.
 */
#include "vexa/camera_profiles/BaseImageDevelop.h"

#include <algorithm>
#include <cmath>

#include <tbb/blocked_range.h>

#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/camera_profiles/DCPData.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

constexpr float kEpsilon = 1.5259022e-05f;  // 1 / 65535
// The filter radius follows the image width, so a picture looks alike at different sizes: 4000
// pixels at a radius scale of 1 give about 90.
constexpr float kRadiusPerWidth = 0.0224609375f;


// Splits a value into its part inside [0, 1] and the excess beyond it.
inline void splitExcess(float x, float& t, float& e) {
    // 1.3 splits into 1 and 0.3, -0.2 into 0 and -0.2, and 0.4 into 0.4 and 0.
    e = x > 1.0f ? x - 1.0f : std::min(x, 0.0f);
    t = x - e;
}

std::shared_ptr<zaze::curve_t> shadowsCurveOf(float k) {
    return std::make_shared<zaze::curve_t>([k](float x) -> float {
        // For a positive k the power grows without bound towards zero, so zero and below take a
        // fixed gain.
        if (x < 1.17549435e-38f) return 50.0f;
        if (x >= 1.0f) return 1.0f;
        return std::pow(x, (x - 1.0f) * k);
    });
}

const zaze::curve_t& preCurve() {
    static const zaze::curve_t c([](float x) {
        const float e = x > 1.0f ? x - 1.0f : 0.0f;
        return 1.0f + e - std::pow(1.0f - x + e, 2.7027028f);
    });
    return c;
}

const zaze::curve_t& postCurve() {
    static const zaze::curve_t c([](float x) {
        const float e = x > 1.0f ? x - 1.0f : 0.0f;
        return 1.0f + e - std::pow(1.0f - x + e, 0.37f);
    });
    return c;
}

const zaze::curve_t& sqrtCurve() {
    // Negative input becomes 0 here, so squaring the result later doesn't bring it back.
    static const zaze::curve_t c([](float x) { return std::sqrt(std::max(x, 0.0f)); });
    return c;
}

}  // namespace

// Gives a colour the brightness y while keeping its hue: the distances of the channels from their
// luma are scaled by one common factor and put around y.
PixelRGB<float> correctColor(const PixelRGB<float>& c, float y) {
    const float Y = luma(c);
    const float dr = c.r - Y, dg = c.g - Y, db = c.b - Y;
    // The ratio of the new to the old brightness. The epsilon on both sides keeps black from
    // dividing by zero.
    const float k = (std::clamp(y, 0.0f, 1.0f) + kEpsilon) / (std::clamp(Y, 0.0f, 1.0f) + kEpsilon);
    const float m = std::clamp(0.9f * std::sqrt((k * dr) * (k * dr) + (k * dg) * (k * dg) + (k * db) * (k * db)), 0.0f, 1.0f);
    // When darkening, k is below 1 and s is simply k. When brightening, strong colours are held
    // back: k = 2 and m = 0.3 give 1.7, so saturation rises less than brightness.
    const float s = std::min(k + (1.0f - k) * m, k);
    return {y + dr * s, y + dg * s, y + db * s};
}

namespace {

// Every develop reads the same two contrast curves, so they are tabulated once for the process
// (each develop made its own: two 16,384-sample tables three times per raw opened).
std::shared_ptr<zaze::curve_ext_t> contrastCurveOf(bool inverse) {
    // An S-curve around 0.5 that takes 0.25 to 0.125 and 0.75 to 0.875; the backward curve takes
    // 0.125 back to 0.25. The excess outside [0, 1] is added unchanged in both.
    static const std::shared_ptr<zaze::curve_ext_t> forward = std::make_shared<zaze::curve_ext_t>([](float x) {
        float t, e;
        splitExcess(x, t, e);
        return t < 0.5f ? 0.5f * (2 * t) * (2 * t) + e : 1.0f + e - 0.5f * (2 - 2 * t) * (2 - 2 * t);
    });
    static const std::shared_ptr<zaze::curve_ext_t> backward = std::make_shared<zaze::curve_ext_t>([](float x) {
        float t, e;
        splitExcess(x, t, e);
        return t < 0.5f ? 0.5f * std::sqrt(2 * t) + e : 1.0f + e - 0.5f * std::sqrt(2 - 2 * t);
    });
    return inverse ? backward : forward;
}

// The largest channel of `count` pixels, and never below `floor`.
float brightestChannel(const PixelRGB<float>* pixels, size_t count, float floor) {
    // Taking a maximum gives the same answer however the range is split, so the parallel result is
    // repeatable.
    return loops::parallelReduce(
        tbb::blocked_range<size_t>(0, count, 1), floor,
        [&](const tbb::blocked_range<size_t>& r, float best) {
            for (size_t i = r.begin(); i != r.end(); ++i) best = std::max({best, pixels[i].r, pixels[i].g, pixels[i].b});
            return best;
        },
        [](float a, float b) { return std::max(a, b); });
}

}  // namespace

BaseImageDevelop::BaseImageDevelop()
    : contrastCurve(contrastCurveOf(false)),
      contrastCurveInv(contrastCurveOf(true)),
      colorLut(std::make_shared<ColorLut>()),
      toneLut(std::make_shared<ColorLut>()) {}

void BaseImageDevelop::highlights(PixelRGB<float>* pixels, int w, int h, float radiusScale, float, float maxValue,
                                  bool preserveColor, const std::shared_ptr<zaze::curve_t>& curve) {
    // A negative side counts as 0; cast directly to size_t it would become a huge buffer size.
    const size_t n = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
    ManagedBuffer<float> l(n), s(n);
    // The callers take the peak from the reference thumbnail, which averages small lights of an
    // HDR picture away: above the peak the step's 1 - (1 - v) t grew with t (up to 400 at
    // the curve's end), and the lights of a merged night scene went from 2.8 to 130. The peak
    // covers the picture's own light, so a picture within it keeps its bits.
    const float top = brightestChannel(pixels, n, 0.0f);
    if (top > maxValue) maxValue = top;
    const float inv = 1.0f / maxValue;
    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float>& p = pixels[i];
        // The mean of the largest and smallest channel, scaled so that maxValue becomes 1, the
        // range the curve works in.
        l[i] = (std::max({p.r, p.g, p.b}) + std::min({p.r, p.g, p.b})) * 0.5f * inv;
    });
    zaze_guided_filter_gray_fast(l.data(), s.data(), uint64_t(w), uint64_t(h), float(w) * kRadiusPerWidth * radiusScale, 0.06f);
    forEachPixel(w, h, [&](size_t i) {
        PixelRGB<float>& p = pixels[i];
        const float t = curve->lookup(s[i]);
        // Scales each channel's distance from 1: at 0.8, t = 0.5 gives 0.9 and t = 1.5 gives 0.7.
        // A t of 1 changes nothing.
        PixelRGB<float> c{1.0f - (1.0f - p.r * inv) * t, 1.0f - (1.0f - p.g * inv) * t, 1.0f - (1.0f - p.b * inv) * t};
        // Only the luma of the channel-wise result is used then, and the colour comes from the
        // original pixel.
        if (preserveColor) c = correctColor({p.r * inv, p.g * inv, p.b * inv}, luma(c));
        p = {std::max(c.r * maxValue, 0.0f), std::max(c.g * maxValue, 0.0f), std::max(c.b * maxValue, 0.0f)};
    });
}

namespace {
// Both l and s are the caller's scratch buffers and need room for w times h floats.
void shadowsWith(PixelRGB<float>* pixels, int w, int h, float radiusScale, float eps, float threshold,
                 const zaze::curve_t& curve, float* l, float* s) {
    forEachPixel(w, h, [&](size_t i) { l[i] = std::max(luma(pixels[i]), 0.0f); });
    zaze_guided_filter_gray_fast(l, s, uint64_t(w), uint64_t(h), float(w) * kRadiusPerWidth * radiusScale, eps);
    forEachPixel(w, h, [&](size_t i) {
        PixelRGB<float>& p = pixels[i];
        // The pixel's own luma is multiplied by the gain of its smoothed surroundings, so contrast
        // within a dark area is kept. At or below the threshold a pixel is only clipped to zero.
        if (s[i] > threshold) p = correctColor(p, std::max(luma(p), 0.0f) * curve.lookup(s[i]));
        p = {std::max(p.r, 0.0f), std::max(p.g, 0.0f), std::max(p.b, 0.0f)};
    });
}
}  // namespace

void BaseImageDevelop::shadows(PixelRGB<float>* pixels, int w, int h, float radiusScale, float strength,
                               const std::shared_ptr<zaze::curve_t>& curve) {
    const size_t n = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
    ManagedBuffer<float> l(n), s(n);
    // A stronger effect also smooths more: a strength of 0.5 gives an eps of 0.1625.
    shadowsWith(pixels, w, h, radiusScale, std::fabs(strength) * 0.065f + 0.13f, kEpsilon, *curve, l.data(), s.data());
}

void BaseImageDevelop::shadowsExt(PixelRGB<float>* pixels, int w, int h, float strength, float, float radiusScale) {
    const size_t n = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
    ManagedBuffer<float> l(n), s(n);
    const auto curve = shadowsCurveOf(strength * 0.65f);
    shadowsWith(pixels, w, h, radiusScale, std::fabs(strength) * 0.099999994f + 0.04f, 1.17549435e-38f, *curve, l.data(),
                s.data());
}

std::shared_ptr<zaze::curve_t> BaseImageDevelop::highlights_curve(float a) {
    return std::make_shared<zaze::curve_t>([a](float x) {
        // Keeps the base above zero. With a negative a the power would be infinite at 1; with a =
        // -1 it ends near 400.
        const float xp = std::min(x, 0.9999f);
        return std::pow(1.0f - xp, 0.65f * a * xp);
    });
}

// The factor is half of 0.65, so an amount here gives the same curve as applyShadowsExt, which
// halves its parameter before shadowsExt multiplies it by 0.65.
std::shared_ptr<zaze::curve_t> BaseImageDevelop::shadows_curve(float a) { return shadowsCurveOf(0.325f * a); }

void BaseImageDevelop::applyHighlights(const ImageDataPtr& image, float scale, float radiusScale, float amount, bool pre,
                                       bool post, const std::shared_ptr<zaze::curve_t>& curve) {
    // The amount only switches the step on and, by its sign, picks the extra curves. The strength
    // lies in the curve passed in, which has to be built for the same amount.
    if (amount == 0.0f || !image) return;
    PixelRGB<float>* px = image->data();
    const int w = image->width(), h = image->height();
    const zaze::curve_t& cPre = preCurve();
    const zaze::curve_t& cPost = postCurve();
    if (pre) {
        const float inv = 1.0f / scale;
        const bool compress = amount < 0.0f;
        forEachPixel(w, h, [&](size_t i) {
            PixelRGB<float>& p = px[i];
            // Dividing by scale puts the image in the range where 1 is the peak, which is what the
            // call to highlights below assumes.
            p = {p.r * inv, p.g * inv, p.b * inv};
            if (compress) p = {cPre.lookup(p.r), cPre.lookup(p.g), cPre.lookup(p.b)};
        });
    }
    highlights(px, w, h, radiusScale, 0.0f, 1.0f, true, curve);
    if (post) {
        const bool expand = amount < 0.0f;
        forEachPixel(w, h, [&](size_t i) {
            PixelRGB<float>& p = px[i];
            // Undoes the pre step in reverse order: first the curve, then the scale.
            if (expand) p = {cPost.lookup(p.r), cPost.lookup(p.g), cPost.lookup(p.b)};
            p = {p.r * scale, p.g * scale, p.b * scale};
        });
    }
}

void BaseImageDevelop::applyHighlightsExt(const ImageDataPtr& image, float maxValue, float radiusScale,
                                          bool preserveColor) const {
    if (params.highlightsExt == 0.0f || !image) return;
    highlights(image->data(), image->width(), image->height(), radiusScale, 0.0f, maxValue, preserveColor,
               highlights_curve(params.highlightsExt));
}

void BaseImageDevelop::applyShadows(const ImageDataPtr& image, float radiusScale, float amount, bool pre, bool post,
                                    const std::shared_ptr<zaze::curve_t>& curve) {
    // Halved before use, so the filter's eps follows half the amount; the curve is taken as passed
    // in.
    const float strength = amount * 0.5f;
    if (strength == 0.0f || !image) return;
    PixelRGB<float>* px = image->data();
    const int w = image->width(), h = image->height();
    const zaze::curve_t& root = sqrtCurve();
    if (pre)
        forEachPixel(w, h, [&](size_t i) {
            PixelRGB<float>& p = px[i];
            // The filter and the curve work on square roots, which gives dark values more of the
            // range: 0.04 becomes 0.2.
            p = {root.lookup(p.r), root.lookup(p.g), root.lookup(p.b)};
        });
    shadows(px, w, h, radiusScale, strength, curve);
    if (post)
        forEachPixel(w, h, [&](size_t i) {
            PixelRGB<float>& p = px[i];
            // Squaring undoes the square root of the pre step.
            p = {p.r * p.r, p.g * p.g, p.b * p.b};
        });
}

void BaseImageDevelop::applyShadowsExt(const ImageDataPtr& image, float radiusScale) const {
    if (params.shadowsExt == 0.0f || !image) return;
    shadowsExt(image->data(), image->width(), image->height(), params.shadowsExt * 0.5f, 0.0f, radiusScale);
}

void BaseImageDevelop::applyExposure(PixelRGB<float>* pixels, size_t count) const {
    // Exposure counts in stops: a sum of 1 doubles every channel and -1 halves it. An offset that
    // cancels the exposure leaves the pixels untouched.
    const float e = params.exposure + params.exposureOffset;
    if (e == 0.0f) return;
    const float k = std::exp2(e);
    for (size_t i = 0; i < count; ++i) pixels[i] = {pixels[i].r * k, pixels[i].g * k, pixels[i].b * k};
}

#if defined(__x86_64__)
namespace {

// applyToneGamma's pixels eight at a time in AVX2 lanes: all three channels through the tone
// curve (the curves' eight-value form gives their bits) and the middle one placed between the
// others by the formula the one-pixel branches choose, in their order of operations (no fused
// multiply-add): the same bits. The grids of a development take it for half a million points.
[[gnu::target("avx2")]] size_t toneGamma8(PixelRGB<float>* pixels, size_t count, const zaze::curve_ext_t& T,
                                          const zaze::curve_ext_t& G) {
    const __m256 zero = _mm256_setzero_ps();
    size_t i = 0;
    // Takes whole groups of eight only; of 19 pixels it does 16 and returns that count, and the
    // caller's plain loop does the other 3.
    for (; i + 8 <= count; i += 8) {
        float* p = reinterpret_cast<float*>(pixels + i);
        __m256 r, g, b;
        lanes8::loadRGB8(p, r, g, b);
        // std::max(v, 0.0f): v < 0 ? 0 : v (NaN and -0 stay).
        r = lanes8::select(_mm256_cmp_ps(r, zero, _CMP_LT_OQ), zero, r);
        g = lanes8::select(_mm256_cmp_ps(g, zero, _CMP_LT_OQ), zero, g);
        b = lanes8::select(_mm256_cmp_ps(b, zero, _CMP_LT_OQ), zero, b);
        // Ordered comparisons are false for NaN, as the plain code's are, so such pixels take the
        // same branch in both paths.
        const __m256 rFirst = _mm256_cmp_ps(r, g, _CMP_GE_OQ);
        const __m256 gOverB = _mm256_cmp_ps(g, b, _CMP_GT_OQ), bOverR = _mm256_cmp_ps(b, r, _CMP_GT_OQ);
        const __m256 rOverB = _mm256_cmp_ps(r, b, _CMP_GE_OQ), bOverG = _mm256_cmp_ps(b, g, _CMP_GT_OQ);
        // The six branches: r >= g > b, b > r >= g, r >= b >= g; g > r >= b, b > g > r, g >= b > r.
        const __m256 rNotFirst = _mm256_andnot_ps(rFirst, _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
        // Each mask is split off from what the ones before it left, so a lane belongs to exactly
        // one branch, even with NaN.
        const __m256 a1 = _mm256_and_ps(rFirst, gOverB);
        const __m256 a2 = _mm256_and_ps(_mm256_andnot_ps(gOverB, rFirst), bOverR);
        const __m256 a3 = _mm256_andnot_ps(bOverR, _mm256_andnot_ps(gOverB, rFirst));
        const __m256 b1 = _mm256_and_ps(rNotFirst, rOverB);
        const __m256 b2 = _mm256_and_ps(_mm256_andnot_ps(rOverB, rNotFirst), bOverG);
        const __m256 b3 = _mm256_andnot_ps(bOverG, _mm256_andnot_ps(rOverB, rNotFirst));
        // Lanes can't branch separately, so all three channels are looked up and the middle one's
        // value is dropped afterwards.
        const __m256 tr = zaze::curve_ext_lookup8(T, r), tg = zaze::curve_ext_lookup8(T, g), tb = zaze::curve_ext_lookup8(T, b);
        // The largest (h), smallest (l) and middle (m) channel of each branch.
        const __m256 hIsR = _mm256_or_ps(a1, a3), hIsB = _mm256_or_ps(a2, b2);
        const __m256 lIsB = _mm256_or_ps(a1, b1), lIsG = _mm256_or_ps(a2, a3);
        const __m256 mIsR = _mm256_or_ps(a2, b1), mIsG = _mm256_or_ps(a1, b2), mIsB = _mm256_or_ps(a3, b3);
        const __m256 h = lanes8::select(hIsR, r, lanes8::select(hIsB, b, g));
        const __m256 th = lanes8::select(hIsR, tr, lanes8::select(hIsB, tb, tg));
        const __m256 l = lanes8::select(lIsB, b, lanes8::select(lIsG, g, r));
        const __m256 tl = lanes8::select(lIsB, tb, lanes8::select(lIsG, tg, tr));
        const __m256 m = lanes8::select(mIsR, r, lanes8::select(mIsG, g, b));
        // A grey pixel divides zero by zero here. It falls in branch a3 with g equal to b, where
        // the selection below replaces the NaN.
        const __m256 mid =
            _mm256_add_ps(tl, _mm256_div_ps(_mm256_mul_ps(_mm256_sub_ps(th, tl), _mm256_sub_ps(m, l)), _mm256_sub_ps(h, l)));
        // r >= b >= g with g == b (or a NaN) takes the green's value for blue.
        const __m256 bMid = lanes8::select(_mm256_andnot_ps(_mm256_cmp_ps(g, b, _CMP_LT_OQ), a3), tg, mid);
        const __m256 ro = lanes8::select(mIsR, mid, tr), go = lanes8::select(mIsG, mid, tg), bo = lanes8::select(mIsB, bMid, tb);
        lanes8::storeRGB8(p, zaze::curve_ext_lookup8(G, ro), zaze::curve_ext_lookup8(G, go), zaze::curve_ext_lookup8(G, bo));
    }
    return i;
}

}  // namespace
#endif

void BaseImageDevelop::applyToneGamma(PixelRGB<float>* pixels, size_t count, const DCPData& dcp) const {
    // The profile and both of its curves must be present, as they are dereferenced without a
    // check.
    applyToneGamma(pixels, count, *dcp.profile->toneCurve, *dcp.profile->gammaCurve);
}

void BaseImageDevelop::applyToneGamma(PixelRGB<float>* pixels, size_t count, const zaze::curve_ext_t& T,
                                      const zaze::curve_ext_t& G) {
    size_t first = 0;
#if defined(__x86_64__)
    // The AVX2 function may run only where the processor supports it; otherwise first stays 0 and
    // the plain loop does every pixel.
    if (lanes8::available()) first = toneGamma8(pixels, count, T, G);
#endif
    applyToneGammaPlain(pixels + first, count - first, T, G);
}

// The order of comparisons and arithmetic here is mirrored in toneGamma8, so a change to either
// one has to be made in both.
void BaseImageDevelop::applyToneGammaPlain(PixelRGB<float>* pixels, size_t count, const zaze::curve_ext_t& T,
                                           const zaze::curve_ext_t& G) {
    for (size_t i = 0; i < count; ++i) {
        const float r = std::max(pixels[i].r, 0.0f), g = std::max(pixels[i].g, 0.0f), b = std::max(pixels[i].b, 0.0f);
        float ro, go, bo;
        // The largest and smallest channel go through the curve; the middle one keeps its place
        // between them, so the hue stays.
        if (r >= g) {
            if (g > b) {
                // With r, g, b of 0.8, 0.5, 0.2 and curve values of 0.9 for r and 0.3 for b, green
                // lies halfway and becomes 0.3 + 0.6 * 0.3 / 0.6 = 0.6.
                ro = T(r); bo = T(b); go = bo + (ro - bo) * (g - b) / (r - b);
            } else if (b > r) {
                bo = T(b); go = T(g); ro = go + (bo - go) * (r - g) / (b - g);
            } else {
                // Grey pixels end up here, and the test on g < b keeps them from dividing by r - g
                // = 0.
                ro = T(r); go = T(g); bo = g < b ? go + (ro - go) * (b - g) / (r - g) : go;
            }
        } else if (r >= b) {
            go = T(g); bo = T(b); ro = bo + (go - bo) * (r - b) / (g - b);
        } else if (b > g) {
            bo = T(b); ro = T(r); go = ro + (bo - ro) * (g - r) / (b - r);
        } else {
            go = T(g); ro = T(r); bo = ro + (go - ro) * (b - r) / (g - r);
        }
        pixels[i] = {G(ro), G(go), G(bo)};
    }
}

void BaseImageDevelop::applyGamma(PixelRGB<float>* pixels, size_t count, const DCPData& dcp) const {
    const DCPData::curve_t& G = *dcp.profile->gammaCurve;
    for (size_t i = 0; i < count; ++i) pixels[i] = {G(pixels[i].r), G(pixels[i].g), G(pixels[i].b)};
}

void BaseImageDevelop::applyContrast(PixelRGB<float>* pixels, size_t count) const {
    if (params.contrast == 0.0f) return;
    const zaze::curve_ext_t& C = params.contrast >= 0.0f ? *contrastCurve : *contrastCurveInv;
    const float a = std::fabs(params.contrast);
    // Blends between v and its curve value by a: with a = 0.5 on the forward curve, 0.25 moves
    // halfway to 0.125 and becomes 0.1875. From 1 to 2 the added excess cancels the change, so
    // those values stay.
    auto f = [&](float v) { return v + a * (C.lookup(std::clamp(v, 0.0f, 1.0f)) + std::clamp(v - 1.0f, 0.0f, 1.0f) - v); };
    for (size_t i = 0; i < count; ++i) pixels[i] = {f(pixels[i].r), f(pixels[i].g), f(pixels[i].b)};
}

float BaseImageDevelop::getThumbMaxV(const PixelRGB<float>* pixels, size_t count) const {
    // The floor of 1 means a picture with no channel above 1 is reported with a peak of exactly 1.
    return brightestChannel(pixels, count, 1.0f);
}

// Keeps the lightness of r, g, b but takes the two colour axes from r0, g0, b0, so an edit changes
// brightness without shifting the colour.
void BaseImageDevelop::restoreColor(float& r, float& g, float& b, float r0, float g0, float b0) {
    // Negative channels are cut before the Lab conversion, for the edited colour here and for the
    // reference below.
    r = std::max(r, 0.0f);
    g = std::max(g, 0.0f);
    b = std::max(b, 0.0f);
    float L, A, B, L0, A0, B0;
    Rgb2Lab_ProPhoto(&L, &A, &B, r, g, b);
    Rgb2Lab_ProPhoto(&L0, &A0, &B0, std::max(r0, 0.0f), std::max(g0, 0.0f), std::max(b0, 0.0f));
    Lab2Rgb_ProPhoto(&r, &g, &b, L, A0, B0);
}

}  // namespace vexa
