#pragma once

// Summed-area tables over a mirror-padded picture, shared by the gradient blur engine and the
// free gradient-blur functions. Not part of the public face.

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <vexa/core/PixelTypes.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa::gradient_blur_detail {

// Mirror without repeating the edge pixel, folded as often as needed, so that a radius beyond
// the picture still reads only pixels of it.
inline int reflect101(int i, int n) {
    if (n <= 1) return 0;
    const int period = 2 * (n - 1);
    i %= period;
    if (i < 0) i += period;
    return i < n ? i : period - i;
}

template <typename S>
inline void accumulate(S& to, const S& from, const PixelRGB<float>& p) {
    to.r = from.r + p.r;
    to.g = from.g + p.g;
    to.b = from.b + p.b;
}

// rows[Y][j + 1] = sum of padded row Y - 1 over columns 0 .. j; row 0 and column 0 stay as
// they are (zero). Padded row i shows picture row reflect101(i - r, h).
template <typename S>
void fillPaddedRows(const PixelRGB<float>* image, S* rows, int w, int h, int r, int paddedWidth) {
    const size_t pw = size_t(paddedWidth);
    forEachRow(h, [&](int y) {
        const PixelRGB<float>* src = image + size_t(y) * size_t(w);
        S* a = rows + size_t(y + r + 1) * pw;
        for (int j = 0; j < r; ++j) accumulate(a[j + 1], a[j], src[reflect101(j - r, w)]);
        for (int j = 0; j < w; ++j) accumulate(a[r + j + 1], a[r + j], src[j]);
        for (int k = 0; k < r; ++k) accumulate(a[r + w + k + 1], a[r + w + k], src[reflect101(w + k, w)]);
    });
    // The mirrored rows copy a picture row's sums: every source row is a real one.
    const size_t border = size_t(2 * r);
    forEachIndex(border, [&](size_t b) {
        const int i = b < size_t(r) ? int(b) : h + int(b);  // padded row
        const int from = reflect101(i - r, h) + r + 1;
        std::memcpy(static_cast<void*>(rows + size_t(i + 1) * pw), rows + size_t(from) * pw, pw * sizeof(S));
    });
}

// sums[y][x] = sums[y - 1][x] + rows[y][x] for y, x >= 1; rows may be sums (done in place).
template <typename S>
void fillBoxSums(const S* rows, S* sums, int paddedWidth, int paddedHeight) {
    const size_t pw = size_t(paddedWidth);
    forEachRun(1, pw, [&](size_t x0, size_t x1) {
        for (int y = 1; y < paddedHeight; ++y) {
            const S* above = sums + size_t(y - 1) * pw;
            const S* a = rows + size_t(y) * pw;
            S* s = sums + size_t(y) * pw;
            for (size_t x = x0; x < x1; ++x) {
                s[x].r = above[x].r + a[x].r;
                s[x].g = above[x].g + a[x].g;
                s[x].b = above[x].b + a[x].b;
            }
        }
    });
}

// Mean of the (2rho + 1)^2 window around picture pixel (x, y), rho <= the padding r.
template <typename S>
inline PixelRGB<float> boxMean(const S* sums, int paddedWidth, int r, int x, int y, int rho, float area) {
    const size_t pw = size_t(paddedWidth);
    const S* lo = sums + size_t(y + r - rho) * pw;
    const S* hi = sums + size_t(y + r + rho + 1) * pw;
    const size_t x0 = size_t(x + r - rho), x1 = size_t(x + r + rho + 1);
    using T = decltype(S{}.r);
    const T a = T(area);
    return {float((hi[x1].r - lo[x1].r - hi[x0].r + lo[x0].r) / a),
            float((hi[x1].g - lo[x1].g - hi[x0].g + lo[x0].g) / a),
            float((hi[x1].b - lo[x1].b - hi[x0].b + lo[x0].b) / a)};
}

// Truncation toward zero that saturates at the int range (NaN gives 0).
inline int saturatingTrunc(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
}

inline int clampTo(long long v, int limit) { return int(std::clamp<long long>(v, 0, limit)); }

}  // namespace vexa::gradient_blur_detail
