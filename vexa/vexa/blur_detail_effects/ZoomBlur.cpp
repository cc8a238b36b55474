/*
 * Blurs a picture along rays from a centre point. process() sets one pending bit per pixel, clears
 * those of the sharp disc, then walks the rings outward, first above the centre, then below, left
 * and right. blurSquare() picks the pixels of a side that still wait and finds where their rays
 * leave the region; blurRay() clears the bits along a ray and averages its pixels with prefix
 * sums. Source and destination have to be separate buffers, since later rays read pixels that
 * earlier ones may have replaced.
 */
#include <vexa/blur_detail_effects/ZoomBlur.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <vexa/blur_detail_effects/GradientBlurSums.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

using namespace gradient_blur_detail;

namespace {

// Coordinate functions for blurSquare(): on a horizontal side the row is fixed and the column runs
// with the index, on a vertical side the reverse.
int base(int, int b) { return b; }
int offset(int a, int b) { return a + b; }
int zero(int, int) { return 0; }

}  // namespace

bool ZoomBlur::isPending(int x, int y) const {
    const size_t i = size_t(y) * size_t(params.width) + size_t(x);
    // Bit i sits in word i / 64: at width 100, pixel (5, 2) is bit 205, so word 3, bit 13. Relaxed
    // order is enough, as the bit publishes no pixel data.
    return (pending[i >> 6].load(std::memory_order_relaxed) >> (i & 63)) & 1u;
}

void ZoomBlur::clearPending(int x, int y) {
    const size_t i = size_t(y) * size_t(params.width) + size_t(x);
    // Bits share words with other rays' pixels: an atomic and-not never restores a cleared bit.
    pending[i >> 6].fetch_and(~(uint64_t(1) << (i & 63)), std::memory_order_relaxed);
}

// The ramp rises from 1 at innerDistance and is capped at the full radius at outerDistance;
// halfway, with radius 80, it gives 80 * 0.25 * 0.5 + 1 = 11. Ask only for t up to outerDistance:
// further out the cosine turns back and the radius would shrink again.
int ZoomBlur::rampRadius(float t) const {
    const int B = params.radius;
    const float F = (t - float(params.innerDistance)) * (1.0f / float(std::max(params.outerDistance - params.innerDistance, 1)));
    const float v = F * F * float(B) * (0.5f - 0.5f * std::cos(3.1415927f * F)) + 1.0f;
    // Written as a negation so that NaN also ends here, before the conversion to int.
    if (!(v >= 1.0f)) return 1;
    if (v >= float(B)) return B;
    return int(v);
}

void ZoomBlur::process() {
    const int w = params.width, h = params.height;
    if (w <= 0 || h <= 0) return;
    const size_t words = (size_t(w) * size_t(h) + 63) / 64;
    std::unique_ptr<std::atomic<uint64_t>[]> mask(new std::atomic<uint64_t>[words]);
    for (size_t i = 0; i < words; ++i) mask[i].store(~uint64_t(0), std::memory_order_relaxed);
    pending = mask.get();
    markInnerCircle();

    const int cx = params.centerX, cy = params.centerY;
    // Half the side of the square inscribed in the disc. When it reaches the region's edge in one
    // direction, that side's pixels all lie in the disc and the loop is skipped.
    const float q = float(params.innerDistance) * 0.70710677f;
    if (q < float(cy) && std::min(cy - 1, h - 1) > 0) {
        for (int y = std::min(cy - 1, h - 1); y >= 1; --y) {
            // The offset base makes dx come out as column - cx once blurSquare() adds the signed
            // ring distance: cx = 10 and i = 20 give c0 = 0, base 10 and a first dx of -10.
            const int i = cy - y, c0 = std::max(0, cx - i), c1 = std::min(w - 1, cx + i);
            if (c1 >= c0) blurSquare(c1 - c0 + 1, base, offset, offset, zero, i, cy - i, c0, c0 - cx + i, -1.0f, -1.0f);
        }
    }
    if (float(h) - q > float(cy)) {
        for (int y = std::max(0, cy + 1); y <= h - 1; ++y) {
            const int i = y - cy, c0 = std::max(0, cx - i), c1 = std::min(w - 1, cx + i);
            if (c1 >= c0) blurSquare(c1 - c0 + 1, base, offset, offset, zero, i, cy + i, c0, c0 - cx + i, -1.0f, 1.0f);
        }
    }
    if (q < float(cx) && std::min(cx - 1, w - 1) > 0) {
        for (int x = std::min(cx - 1, w - 1); x >= 1; --x) {
            const int i = cx - x, r0 = std::max(0, cy - i), r1 = std::min(h - 1, cy + i);
            if (r1 >= r0) blurSquare(r1 - r0 + 1, offset, base, zero, offset, i, r0, cx - i, r0 - cy + i, -1.0f, -1.0f);
        }
    }
    if (float(w) - q > float(cx)) {
        for (int x = std::max(0, cx + 1); x <= w - 1; ++x) {
            const int i = x - cx, r0 = std::max(0, cy - i), r1 = std::min(h - 1, cy + i);
            if (r1 >= r0) blurSquare(r1 - r0 + 1, offset, base, zero, offset, i, r0, cx + i, r0 - cy + i, 1.0f, -1.0f);
        }
    }
    // The mask is freed on return, so the pointer must not outlive it.
    pending = nullptr;
}

void ZoomBlur::markInnerCircle() {
    const int w = params.width, h = params.height;
    const long long cx = params.centerX, cy = params.centerY, r0 = params.innerDistance;
    for (int y = clampTo(cy - r0, h), e = clampTo(cy + r0, h); y < e; ++y) {
        const long long dy = y - cy;
        // Half the disc's width on this row, rounded down. The right end is exclusive: radius 5
        // and dy 3 give g = 4 and columns cx - 4 to cx + 3.
        const long long g = (long long)std::sqrt(double(r0 * r0 - dy * dy));
        for (int x = clampTo(cx - g, w), xe = clampTo(cx + g, w); x < xe; ++x) clearPending(x, y);
    }
}

void ZoomBlur::blurSquare(int count, int (*rowFunction)(int, int), int (*columnFunction)(int, int),
                          int (*dxFunction)(int, int), int (*dyFunction)(int, int), int i, int rowBase,
                          int columnBase, int offsetBase, float xSign, float ySign) {
    const int w = params.width, h = params.height;
    const float cx = float(params.centerX), cy = float(params.centerY);
    constexpr float inf = std::numeric_limits<float>::infinity();
    const size_t n = size_t(std::max(count, 0));
    // One slot per pixel of the side, so rays computed at the same time never append to the same
    // list.
    std::vector<RayResults> results(n);
    forEachIndex(n, [&](size_t index) {
        const int a = int(index);
        const int row = rowFunction(a, rowBase), column = columnFunction(a, columnBase);
        if (row < 0 || row >= h || column < 0 || column >= w || !isPending(column, row)) return;
        const float dx = float(dxFunction(a, offsetBase)) + float(i) * xSign;
        const float dy = float(dyFunction(a, offsetBase)) + float(i) * ySign;
        const float theta = std::atan2(dy, dx);
        float s = std::sin(theta), c = std::cos(theta);
        float k[4];
        // The sine and cosine of a rounded angle are not exactly zero on an axis, so they are set
        // by hand. The infinite crossings then sort to the two ends and leave the middle pair to
        // the other axis.
        if (dy == 0.0f) {
            s = 0.0f;
            k[0] = -inf;        // top
            k[3] = inf;         // bottom
        } else {
            k[0] = -cy / s;
            k[3] = (float(h - 1) - cy) / s;
        }
        if (dx == 0.0f) {
            c = 0.0f;
            k[1] = -inf;        // right
            k[2] = inf;         // left
        } else {
            k[1] = (float(w - 1) - cx) / c;
            k[2] = -cx / c;
        }
        // For a line through the region the sorted middle pair is where it enters and leaves, so
        // k[2] is the exit. With w = 100, cx = 40 and a ray to the right, the order is -inf, -40,
        // 59, inf.
        std::sort(k, k + 4);
        blurRay(k[0], k[1], k[2], k[3], std::sqrt(dx * dx + dy * dy), k[2], s, c, &results[index]);
    });
    // Written in index order after all rays are done; where two rays share a pixel, the higher
    // index wins.
    for (const RayResults& ray : results)
        for (const auto& [i, v] : ray) destination[i] = v;
}

void ZoomBlur::blurRay(float, float k1, float, float, float d, float T, float s, float c, RayResults* results) {
    // A ray with no more than one step left before the exit, or with a NaN length, writes nothing
    // and leaves its pixels as they were.
    if (!(T - d > 1.0f)) return;
    const int w = params.width, h = params.height, B = params.radius;
    const float cx = float(params.centerX), cy = float(params.centerY), R1 = float(params.outerDistance);
    int E = B;
    // When the ray leaves before the ramp ends, no pixel on it needs more than the radius at the
    // exit, so fewer border samples do.
    if (R1 > T && float(B) + d > T) E = rampRadius(T);

    auto rayPixel = [&](float t) {
        const int x = std::clamp(saturatingTrunc(t * c + 0.5f + cx), 0, w - 1);
        const int y = std::clamp(saturatingTrunc(t * s + 0.5f + cy), 0, h - 1);
        return size_t(y) * size_t(w) + size_t(x);
    };

    thread_local std::vector<size_t> ray;
    thread_local std::vector<int> radii;
    thread_local std::vector<PixelRGB<float>> samples;
    thread_local std::vector<PixelRGB<float>> sums;
    ray.clear();
    float t = d;
    do {
        const size_t p = rayPixel(t);
        ray.push_back(p);
        // Every pixel on the ray is taken, so outer rings do not start another ray there.
        clearPending(int(p % size_t(w)), int(p / size_t(w)));
        t += 1.0f;
    } while (t < T);
    const size_t n = ray.size();

    const float tR = std::min(T, std::max(R1, d));
    radii.assign(n, B);
    // Past outerDistance the full radius set above stays.
    if (tR > d) {
        t = d;
        for (size_t k = 0; k < n && t < tR; ++k, t += 1.0f) radii[k] = rampRadius(t);
    }

    samples.clear();
    size_t front = 0;
    // The mirrored tail reads back to ray[n - E - 1], which exists only when the ray has at least
    // E + 1 pixels.
    const bool longRay = n >= size_t(E) + 1;
    if (longRay) {
        // E samples before the start and E after the end keep every window inside the array: E = 3
        // and n = 5 give 11 samples, and the last window ends exactly at 11.
        for (int k = E; k >= 1; --k) {
            const float tt = d - float(k);
            const int x = reflect101(saturatingTrunc(cx + tt * c), w);
            const int y = reflect101(saturatingTrunc(cy + tt * s), h);
            samples.push_back(source[size_t(y) * size_t(w) + size_t(x)]);
        }
        front = size_t(E);
        for (size_t k = 0; k < n; ++k) samples.push_back(source[ray[k]]);
        for (int k = 2; k <= E + 1; ++k) samples.push_back(source[ray[n - size_t(k)]]);
    } else {
        const float f = R1 > d ? float(rampRadius(d)) : float(E);
        // The lead-in stops at k1, where the line enters the region on the far side.
        for (float tt = std::max(d - f, k1); tt < d; tt += 1.0f) samples.push_back(source[rayPixel(tt)]);
        front = samples.size();
        for (size_t k = 0; k < n; ++k) samples.push_back(source[ray[k]]);
        for (size_t k = n; k-- > 0;) samples.push_back(source[ray[k]]);
    }
    sums.resize(samples.size() + 1);
    // The buffer is reused between rays and still holds old sums, so the leading zero has to be
    // set each time.
    sums[0] = {};
    for (size_t k = 0; k < samples.size(); ++k)
        sums[k + 1] = {sums[k].r + samples[k].r, sums[k].g + samples[k].g, sums[k].b + samples[k].b};

    const long long total = (long long)samples.size();
    for (size_t k = 0; k < n; ++k) {
        long long hi, lo;
        const long long pos = (long long)(front + k);
        if (longRay) {
            const long long r = std::min(radii[k], E);
            hi = pos + r + 1;
            lo = pos - r;
        } else {
            // Here the samples may not fill a window, so its ends are cut and the mean is taken
            // over what remains.
            const long long r = radii[k];
            hi = std::min(total, pos + r + 1);
            lo = std::max(1LL, pos - r);
        }
        // The difference of sums covers samples lo to hi - 1: position 10 and radius 2 give lo 8,
        // hi 13 and five samples.
        const float inv = 1.0f / float(hi - lo);
        const PixelRGB<float>& a = sums[size_t(hi)];
        const PixelRGB<float>& b = sums[size_t(lo)];
        const PixelRGB<float> v{(a.r - b.r) * inv, (a.g - b.g) * inv, (a.b - b.b) * inv};
        if (results) results->emplace_back(ray[k], v);
        else destination[ray[k]] = v;
    }
}

}  // namespace vexa
