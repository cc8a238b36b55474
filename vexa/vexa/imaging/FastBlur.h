#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/ZazePixels.h>

namespace zaze {

namespace fast_blur_detail {

// Rows slid together: their running sums are independent chains, so their latencies overlap.
constexpr int kRows = 4;
constexpr int kBands = 8;

// d[i] = s[i] + (a[i] - b[i]) and d[i] += a[i] over plain floats; lanes are independent, so the
// vector form gives the same bits as the pixel arithmetic.
inline void add_difference(float* __restrict d, const float* s, const float* a, const float* b, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(d + i, _mm_add_ps(_mm_loadu_ps(s + i), _mm_sub_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i))));
#endif
    for (; i < n; ++i) d[i] = s[i] + (a[i] - b[i]);
}

inline void add_row(float* __restrict d, const float* a, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(d + i, _mm_add_ps(_mm_loadu_ps(d + i), _mm_loadu_ps(a + i)));
#endif
    for (; i < n; ++i) d[i] += a[i];
}

// One band [x0, x1): `load(c, y)` gives a pixel, `store(x, y, p)` takes a mean; with Direct,
// `in` and `out` are used instead and the in-image columns are worked on as float runs.
template <typename P, bool Direct, typename Store, typename Load>
void blur_band(Store& store, Load& load, const P* in, P* out, int width, int height, int r, int x0, int x1) {
    constexpr size_t N = size_t(P::channels);
    const float k = 1.0f / float((2 * r + 1) * (2 * r + 1));
    const size_t W = size_t(width);
    const int first = x0 - r;
    const int count = x1 - x0 + 2 * r;
    // Columns [lo, hi) of the band's sum row lie inside the image; those outside repeat an edge
    // column, whose sums they copy.
    const int lo = std::max(0, -first);
    const int hi = std::min(count, width - first);
    // One pixel more than the rows need: a three-channel pixel is read as four floats.
    scratch_t<P> storage{size_t(count) * kRows + 1};
    std::fill_n(storage.data(), storage.size(), P::splat(0.0f));
    P* rows[kRows];
    for (int q = 0; q < kRows; ++q) rows[q] = storage.data() + size_t(q) * size_t(count);

    auto fill_edges = [&](P* s) {
        for (int i = 0; i < lo; ++i) s[i] = s[lo];
        for (int i = hi; i < count; ++i) s[i] = s[hi - 1];
    };

    {
        P* s = rows[0];
        for (int j = -r; j <= r; ++j) {
            const int y = std::clamp(j, 0, height - 1);
            if constexpr (Direct) {
                add_row(reinterpret_cast<float*>(s + lo), reinterpret_cast<const float*>(in + size_t(y) * W + size_t(first + lo)),
                        size_t(hi - lo) * N);
            } else {
                for (int i = lo; i < hi; ++i) s[i] += load(first + i, y);
            }
        }
        fill_edges(s);
    }

    // Sums of row y + 1 from those of row y: add row y + r + 1, drop row y - r.
    auto advance = [&](P* next, const P* prev, int y) {
        const int yAdd = std::min(y + r + 1, height - 1);
        const int ySub = std::max(y - r, 0);
        if constexpr (Direct) {
            const size_t c = size_t(first + lo);
            add_difference(reinterpret_cast<float*>(next + lo), reinterpret_cast<const float*>(prev + lo),
                           reinterpret_cast<const float*>(in + size_t(yAdd) * W + c),
                           reinterpret_cast<const float*>(in + size_t(ySub) * W + c), size_t(hi - lo) * N);
        } else {
            for (int i = lo; i < hi; ++i) next[i] = prev[i] + (load(first + i, yAdd) - load(first + i, ySub));
        }
        fill_edges(next);
    };

    auto put = [&](int x, int y, const P& p) {
        if constexpr (Direct) out[size_t(y) * W + size_t(x)] = p;
        else store(x, y, p);
    };

    // The rows' sums are named one by one (a fold, not a loop) so that they stay in registers.
    auto slide = [&]<int... Q>(std::integer_sequence<int, Q...>, int y) {
#if defined(__SSE2__)
        if constexpr (N == 3 || N == 4) {
            // One pixel per vector; for three channels the fourth lane carries a neighbour's value
            // that is never stored.
            auto vec = [](const P* p) { return _mm_loadu_ps(p->c); };
            auto put_vec = [&](int x, int yy, __m128 v) {
                alignas(16) float f[4];
                _mm_store_ps(f, v);
                P p;
                std::copy_n(f, N, p.c);
                put(x, yy, p);
            };
            const __m128 kv = _mm_set1_ps(k);
            __m128 s[sizeof...(Q)];
            ((s[Q] = _mm_setzero_ps()), ...);
            for (int i = 0; i <= 2 * r; ++i) ((s[Q] = _mm_add_ps(s[Q], vec(rows[Q] + i))), ...);
            (put_vec(x0, y + Q, _mm_mul_ps(s[Q], kv)), ...);
            for (int x = x0 + 1; x < x1; ++x) {
                const int sub = x - r - 1 - first, add = x + r - first;
                ((s[Q] = _mm_sub_ps(s[Q], vec(rows[Q] + sub))), ...);
                ((s[Q] = _mm_add_ps(s[Q], vec(rows[Q] + add))), ...);
                (put_vec(x, y + Q, _mm_mul_ps(s[Q], kv)), ...);
            }
            return;
        }
#endif
        P s[sizeof...(Q)];
        ((s[Q] = P::splat(0.0f)), ...);
        for (int i = 0; i <= 2 * r; ++i) ((s[Q] += rows[Q][i]), ...);
        (put(x0, y + Q, s[Q] * k), ...);
        for (int x = x0 + 1; x < x1; ++x) {
            const int sub = x - r - 1 - first, add = x + r - first;
            ((s[Q] -= rows[Q][sub]), ...);
            ((s[Q] += rows[Q][add]), ...);
            (put(x, y + Q, s[Q] * k), ...);
        }
    };

    for (int y = 0; y < height; y += kRows) {
        const int n = std::min(kRows, height - y);
        for (int q = 1; q < n; ++q) advance(rows[q], rows[q - 1], y + q - 1);
        switch (n) {
            case 4: slide(std::make_integer_sequence<int, 4>{}, y); break;
            case 3: slide(std::make_integer_sequence<int, 3>{}, y); break;
            case 2: slide(std::make_integer_sequence<int, 2>{}, y); break;
            default: slide(std::make_integer_sequence<int, 1>{}, y); break;
        }
        if (y + n == height) break;
        advance(rows[0], rows[n - 1], y + n - 1);
    }
}

template <typename P, bool Direct, typename Set, typename Get>
void blur(Set& set, Get& get, const P* in, P* out, int width, int height, int r) {
    if (width <= 0 || height <= 0) return;
    r = std::max(r, 0);
    if (r == 0) {  // a running sum would not give the pixels back bit for bit
        vexa::forEachRowOf(vexa::Rect(0, 0, width, height), [&](int y) {
            if constexpr (Direct) std::copy_n(in + size_t(y) * size_t(width), size_t(width), out + size_t(y) * size_t(width));
            else for (int x = 0; x < width; ++x) set(x, y, get(x, y));
        });
        return;
    }
    vexa::forEachIndex(size_t(kBands), [&](size_t band) {
        const int x0 = int(int64_t(band) * width / kBands);
        const int x1 = int(int64_t(band + 1) * width / kBands);
        if (x1 > x0) blur_band<P, Direct>(set, get, in, out, width, height, r, x0, x1);
    });
}

}  // namespace fast_blur_detail

// Box mean over a (2r + 1)^2 window with edge pixels repeated, cost per pixel independent of r.
// Columns are cut into 8 fixed bands that run in parallel; each keeps running column sums
// (band width + 2r) for a few consecutive rows rather than an intermediate image. get(x, y) is
// only asked for in-image positions and must not depend on what set has written; set(x, y,
// mean) receives every pixel exactly once. A negative radius is taken as 0 (a copy).
template <typename P, typename Set, typename Get>
    requires std::is_invocable_v<Get, int, int>
void fast_blur(Set set, Get get, int width, int height, int r) {
    fast_blur_detail::blur<P, false>(set, get, nullptr, nullptr, width, height, r);
}

// The same box mean from one buffer into another (they must differ).
template <typename P>
void fast_blur(float* dst, const float* src, int width, int height, int r) {
    auto none = [](auto&&...) {};
    fast_blur_detail::blur<P, true>(none, none, reinterpret_cast<const P*>(src), reinterpret_cast<P*>(dst), width, height, r);
}

}  // namespace zaze

extern "C" {
void zaze_fast_blur_argb(float* dst, const float* src, int width, int height, int radius);
void zaze_fast_blur_rgb(float* dst, const float* src, int width, int height, int radius);
void zaze_fast_blur_planar(float* dst, const float* src, int width, int height, int radius);
}
