/*
 * Moves local contrast, highlights and shadows of float RGB pixels by amounts that follow a
 * smoothed mask. An exported kernel checks its arguments through usable, builds a mask from the
 * picture, smooths it with a guided filter and then changes pixels one by one according to the
 * smoothed value. In the highlight and shadow moves, powerWeight turns mask and amount into a
 * weight for which 1 means no change. Shadows and the tonal map share shadowsPass and end by
 * putting back the source's saturation, so the source has to stay intact until their last pass.
 */
#include <vexa/imaging/LegacyLocalTone.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <source_location>
#include <vector>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/HueSector.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa::legacy {
namespace {

using Px = PixelRGB<float>;

// Luma replaced, chroma of the full-range YCbCr kept.
Px withLuma(const Px& p, float y) {
    // A grey pixel has cb = cr = 0 and comes back as {y, y, y}. Nothing is clamped, so a strongly
    // coloured pixel can leave [0, 1].
    const float cb = -0.1687f * p.r - 0.3313f * p.g + 0.5f * p.b;
    const float cr = 0.5f * p.r - 0.4187f * p.g - 0.0813f * p.b;
    return {y + 1.402f * cr, y - 0.34414f * cb - 0.71414f * cr, y + 1.772f * cb};
}

// q^((k - 1)(1 - q)).
float powerWeight(float q, float k) { return std::pow(q, (k - 1.0f) + (1.0f - k) * q); }

// Gives d the saturation of p, keeping d's hue and value.
Px restoreSaturation(const Px& d, const Px& p) {
    const float V = std::max({p.r, p.g, p.b});
    const float C = V - std::min({p.r, p.g, p.b});
    // Black has C = 0 and skips the division; {0.8, 0.4, 0.4} gives 0.4 / 0.8 = 0.5.
    const float S = C > 0.0f ? C / V : 0.0f;
    float Vd, mind;
    const float H = hueSector(d.r, d.g, d.b, Vd, mind);
    // A grey source stays grey, at the value of d.
    if (!(S > 0.0f)) return {Vd, Vd, Vd};
    return sectorColour(H, S, Vd);
}

// False, reported under the calling kernel, when it cannot run on these buffers and sizes.
bool usable(const void* a, const void* b, int width, int height,
            const std::source_location& where = std::source_location::current()) {
    // The product is taken in 64 bits because two valid ints can overflow 32: 46341 x 46341 is
    // just over 2^31 and is refused.
    if (a && b && width > 0 && height > 0 && int64_t(width) * height < (int64_t(1) << 31)) return true;
    vexa::writeDiagnosticf(where, "cannot run on a %dx%d image%s", width, height, a && b ? "" : " (missing buffer)");
    return false;
}

// Lifts dark pixels of `img` where the smoothed luma mask B is dark.
void shadowsPass(Px* img, const float* B, int width, int height, float k) {
    forEachPixel(width, height, [&](size_t i) {
        const float q = B[i];
        // For k < 1 the exponent is negative, so a mask of 0 would give an infinite weight; such
        // pixels keep their value.
        if (q <= FLT_MIN) return;
        const float s = powerWeight(q, k);
        const float Y = luma(img[i]);
        // Y = 0 and Y = 1 stay put whatever s is. With k = 0.35 and q = 0.25, s is 0.25^-0.4875,
        // about 1.97, and Y = 0.25 rises to about 0.43. A k above 1 makes s less than 1 and
        // darkens instead.
        img[i] = withLuma(img[i], ((1 - s) * Y + s) * Y);
    });
}

}  // namespace

void LGFX_Clarity(Px* dst, const Px* src, int width, int height, float amount, float smoothing, float radiusScale) {
    if (!usable(dst, src, width, height)) return;
    const size_t n = size_t(width) * size_t(height);
    const float e = 0.12f * smoothing, w = float(width);
    ManagedBuffer<Px> smooth(n);
    ManagedBuffer<float> mask(n), mid(n);
    zaze_guided_filter_rgb_fast(&src->r, &smooth.data()->r, uint64_t(width), uint64_t(height), 0.048828125f * w * radiusScale, e);
    const Px* P = smooth.data();
    float* M = mask.data();
    forEachPixel(width, height, [&](size_t i) {
        // Detail is the source minus its smoothed copy, centred on 0.5. dst holds it until the
        // last pass, which still needs the untouched src.
        const Px d{std::clamp(src[i].r - P[i].r + 0.5f, 0.0f, 1.0f), std::clamp(src[i].g - P[i].g + 0.5f, 0.0f, 1.0f),
                   std::clamp(src[i].b - P[i].b + 0.5f, 0.0f, 1.0f)};
        dst[i] = d;
        const float y = luma(d);
        // The test is on the luma of the detail, not of the source: strong edges, more than about
        // 0.26 from the centre, get 0 and so little or no added contrast.
        M[i] = y >= 0.23529412f && y <= 0.7647059f ? 1.0f : 0.0f;
    });
    zaze_guided_filter_gray_fast(M, mid.data(), uint64_t(width), uint64_t(height), 0.01953125f * w * radiusScale, e);
    const float* R = mid.data();
    forEachPixel(width, height, [&](size_t i) {
        const float o = R[i] * amount;
        const Px d = dst[i];
        const float yd = luma(d);
        const float dc[3] = {d.r, d.g, d.b}, sc[3] = {src[i].r, src[i].g, src[i].b};
        float out[3];
        for (int c = 0; c < 3; ++c) {
            // The detail loses 40% of its colour first, which limits colour fringes.
            const float b = dc[c] + 0.4f * (yd - dc[c]), a = sc[c];
            // Both branches return a when b is 0.5, so flat areas do not change. a = 0.4 with b =
            // 0.6 gives 0.48, and o = 0.5 then lands at 0.44.
            const float overlay = a < 0.5f ? 2 * b * a : 1 - 2 * (1 - b) * (1 - a);
            // The upper bound of 2 leaves room for source values above 1.
            out[c] = std::clamp(a + (overlay - a) * o, 0.0f, 2.0f);
        }
        dst[i] = {out[0], out[1], out[2]};
    });
}

void LGFX_Highlights(const Px* src, Px* dst, int width, int height, float amount, float smoothing, float radiusScale,
                     float level) {
    if (!usable(dst, src, width, height)) return;
    const size_t n = size_t(width) * size_t(height);
    ManagedBuffer<float> mask(n), smoothed(n);
    float* P = mask.data();
    forEachPixel(width, height, [&](size_t i) {
        const Px s = src[i];
        // The largest of the three comes from the darkest channel: at level 1, {0.9, 0.8, 0.7}
        // gives 0.3. The mask is 0 only where all channels reach level, and level must not be 0.
        P[i] = std::max({std::clamp((level - s.r) / level, 0.0f, 1.0f), std::clamp((level - s.g) / level, 0.0f, 1.0f),
                         std::clamp((level - s.b) / level, 0.0f, 1.0f)});
    });
    zaze_guided_filter_gray(P, smoothed.data(), uint64_t(width), uint64_t(height), 0.0225f * float(width) * radiusScale,
                            (std::fabs(amount) * 1.5f * smoothing + 1.0f) * 0.04f);
    const float k = 1.0f - 0.65f * amount;
    const float* Q = smoothed.data();
    forEachPixel(width, height, [&](size_t i) {
        const Px s = src[i];
        const float q = Q[i];
        if (q <= FLT_MIN) { dst[i] = s; return; }
        const float w = powerWeight(q, k);
        const float M = std::max({s.r, s.g, s.b});
        // sp scales each channel's distance from level. At level 1 it equals 1 + (w - 1) * M * M,
        // so bright pixels move most: grey 0.8 with w = 1.97 has sp of about 1.62 and drops to
        // about 0.68.
        const float sp = (1 - w) * (level - M * M) + w;
        dst[i] = {level + (s.r - level) * sp, level + (s.g - level) * sp, level + (s.b - level) * sp};
    });
}

void LGFX_Shadows(const Px* src, Px* dst, int width, int height, float amount, float smoothing, float radiusScale) {
    if (!usable(dst, src, width, height)) return;
    const size_t n = size_t(width) * size_t(height);
    ManagedBuffer<float> mask(n), smoothed(n);
    float* P = mask.data();
    forEachPixel(width, height, [&](size_t i) { P[i] = luma(src[i]); });
    zaze_guided_filter_gray(P, smoothed.data(), uint64_t(width), uint64_t(height), 0.0225f * float(width) * radiusScale,
                            (1.5f * amount * smoothing + 1.0f) * 0.04f);
    // shadowsPass works in place, so the source is copied first.
    forEachPixel(width, height, [&](size_t i) { dst[i] = src[i]; });
    shadowsPass(dst, smoothed.data(), width, height, 1.0f - 0.65f * amount);
    forEachPixel(width, height, [&](size_t i) { dst[i] = restoreSaturation(dst[i], src[i]); });
}

void LGFX_TonalMap(const Px* src, Px* dst, int width, int height, float highlights, float shadows, float smoothing,
                   float radiusScale) {
    if (!usable(dst, src, width, height)) return;
    const size_t n = size_t(width) * size_t(height);
    std::vector<float> A(n, 0.0f), B(n, 0.0f);
    auto inverted = [](const Px& s) {
        return Px{1.0f - std::clamp(s.r, 0.0f, 1.0f), 1.0f - std::clamp(s.g, 0.0f, 1.0f), 1.0f - std::clamp(s.b, 0.0f, 1.0f)};
    };
    // Highlights are handled as the shadows of the inverted picture, so the mask is high where the
    // source is dark.
    forEachPixel(width, height, [&](size_t i) { A[i] = 0.9f * luma(inverted(src[i])); });
    // Negative highlights count double: -0.5 becomes -1, and k1 is then 1.65.
    const float h = highlights >= 0.0f ? highlights : 2.0f * highlights;
    const float r = 0.0225f * float(width) * radiusScale;
    zaze_guided_filter_gray_fast(A.data(), B.data(), uint64_t(width), uint64_t(height), r, (1.5f * smoothing * h + 1.0f) * 0.04f);
    const float k1 = 1.0f - 0.65f * h;
    forEachPixel(width, height, [&](size_t i) {
        const Px s = src[i];
        Px u = inverted(s);
        // Inversion clamps to [0, 1], so the part above 1 is set aside here and added back below:
        // 1.3 keeps 0.3.
        const Px x{s.r > 1.0f ? s.r - 1.0f : 0.0f, s.g > 1.0f ? s.g - 1.0f : 0.0f, s.b > 1.0f ? s.b - 1.0f : 0.0f};
        if (B[i] > FLT_MIN) {
            const float w = powerWeight(B[i], k1);
            const float Y = luma(u);
            // The factor equals 1 + (w - 1) * Y, gentler on small Y than the one in shadowsPass.
            // An inverted luma of 0.25 with w = 1.97 becomes about 0.31, which darkens the
            // highlight.
            u = withLuma(u, ((1 - w) * (1 - Y) + w) * Y);
        }
        dst[i] = {x.r + 1.0f - u.r, x.g + 1.0f - u.g, x.b + 1.0f - u.b};
    });
    forEachPixel(width, height, [&](size_t i) {
        const Px d = dst[i];
        // The shadow mask comes from the result of the highlight step, so this must follow it. A
        // and B are free for reuse by now.
        A[i] = luma({std::clamp(d.r, 0.0f, 1.0f), std::clamp(d.g, 0.0f, 1.0f), std::clamp(d.b, 0.0f, 1.0f)});
    });
    zaze_guided_filter_gray_fast(A.data(), B.data(), uint64_t(width), uint64_t(height), r, (1.5f * smoothing * shadows + 1.0f) * 0.04f);
    shadowsPass(dst, B.data(), width, height, 1.0f - 0.65f * shadows);
    forEachPixel(width, height, [&](size_t i) { dst[i] = restoreSaturation(dst[i], src[i]); });
}

}  // namespace vexa::legacy
