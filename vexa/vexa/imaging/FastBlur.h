#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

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
// How far ahead of the sums a band's rows are prefetched.
constexpr int kPrefetchRows = 8;
// The floats under which a plane's bands all run on the calling thread.
constexpr size_t kFloatsInline = size_t(1) << 16;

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

// Where the box reads: a whole image (`in`, `width` pixels a row), whose in-image columns are
// worked on as float runs.
template <typename P>
struct direct_source {
    const P* in;
    size_t width;
    const float* row(int y, int c0, size_t, float*) const {
        return reinterpret_cast<const float*>(in + size_t(y) * width + size_t(c0));
    }
};

// Or `load(c, y)`, a pixel at a time.
template <typename Load>
struct load_source {
    Load& load;
};

// One band [x0, x1) of the box mean, blurred a few rows at a time: its running sums stay
// between calls, so rows blurred in several calls have the bits of one call over them all.
// `src.row(y, c0, n, scratch)` gives n pixels of row y from column c0 as floats (a pointer into
// the image, or `scratch`, n pixels long, filled); a load_source gives pixels one by one.
// `put(x, y, mean)` takes every pixel of the band once.
template <typename P>
class band_blur {
public:
    static constexpr size_t N = size_t(P::channels);

    band_blur(int width, int height, int r, int x0, int x1)
        : width_(width), height_(height), r_(r), x0_(x0), x1_(x1), k_(1.0f / float((2 * r + 1) * (2 * r + 1))),
          first_(x0 - r), count_(x1 - x0 + 2 * r), lo_(std::max(0, -first_)), hi_(std::min(count_, width - first_)),
          // One pixel more than the rows need: a three-channel pixel is read as four floats.
          storage_(size_t(count_) * kRows + 1), scratch_(2 * size_t(count_)) {
        std::fill_n(storage_.data(), storage_.size(), P::splat(0.0f));
        for (int q = 0; q < kRows; ++q) rows_[q] = storage_.data() + size_t(q) * size_t(count_);
    }

    // The first row not blurred yet.
    int next_row() const { return y_; }

    // Rows up to yEnd (the height, or a multiple of kRows rows past next_row()).
    template <typename Src, typename Put>
    void run(Src& src, Put& put, int yEnd) {
        if (!started_) {
            started_ = true;
            P* s = rows_[0];
            for (int j = -r_; j <= r_; ++j) {
                const int y = std::clamp(j, 0, height_ - 1);
                if constexpr (requires { src.row(y, 0, size_t(0), (float*)nullptr); }) {
                    add_row(reinterpret_cast<float*>(s + lo_), src.row(y, first_ + lo_, size_t(hi_ - lo_), scratch_.floats()),
                            size_t(hi_ - lo_) * N);
                } else {
                    for (int i = lo_; i < hi_; ++i) s[i] += src.load(first_ + i, y);
                }
            }
            fill_edges(s);
        }
        for (int y = y_; y < std::min(yEnd, height_); y += kRows) {
            const int n = std::min(kRows, height_ - y);
            for (int q = 1; q < n; ++q) advance(src, rows_[q], rows_[q - 1], y + q - 1);
            switch (n) {
                case 4:
#if defined(__SSE2__)
                    if constexpr (N == 1) {
                        slide_gray4(put, y);
                        break;
                    }
#endif
                    slide(put, std::make_integer_sequence<int, 4>{}, y);
                    break;
                case 3: slide(put, std::make_integer_sequence<int, 3>{}, y); break;
                case 2: slide(put, std::make_integer_sequence<int, 2>{}, y); break;
                default: slide(put, std::make_integer_sequence<int, 1>{}, y); break;
            }
            y_ = y + n;
            if (y + n == height_) break;
            advance(src, rows_[0], rows_[n - 1], y + n - 1);
        }
    }

private:
    // Columns [lo, hi) of the band's sum row lie inside the image; those outside repeat an edge
    // column, whose sums they copy.
    void fill_edges(P* s) const {
        for (int i = 0; i < lo_; ++i) s[i] = s[lo_];
        for (int i = hi_; i < count_; ++i) s[i] = s[hi_ - 1];
    }

    // Sums of row y + 1 from those of row y: add row y + r + 1, drop row y - r.
    template <typename Src>
    void advance(Src& src, P* next, const P* prev, int y) {
        const int yAdd = std::min(y + r_ + 1, height_ - 1);
        const int ySub = std::max(y - r_, 0);
        if constexpr (requires { src.row(y, 0, size_t(0), (float*)nullptr); }) {
            const int c = first_ + lo_;
            const size_t n = size_t(hi_ - lo_);
#if defined(__SSE2__)
            // A band is a short run of each row, too short for the processor's own prefetching
            // to get ahead of it: the rows the sums take next are asked for a few steps early.
            if constexpr (std::is_same_v<Src, direct_source<P>>) {
                const int y = std::min(yAdd + kPrefetchRows, height_ - 1);
                const char* ahead = reinterpret_cast<const char*>(src.row(y, c, n, nullptr));
                for (size_t b = 0; b < n * N * sizeof(float); b += 64) _mm_prefetch(ahead + b, _MM_HINT_T0);
            }
#endif
            add_difference(reinterpret_cast<float*>(next + lo_), reinterpret_cast<const float*>(prev + lo_),
                           src.row(yAdd, c, n, scratch_.floats()), src.row(ySub, c, n, scratch_.floats() + size_t(count_) * N),
                           n * N);
        } else {
            for (int i = lo_; i < hi_; ++i) next[i] = prev[i] + (src.load(first_ + i, yAdd) - src.load(first_ + i, ySub));
        }
        fill_edges(next);
    }

    // The rows' sums are named one by one (a fold, not a loop) so that they stay in registers.
    template <typename Put, int... Q>
    void slide(Put& put, std::integer_sequence<int, Q...>, int y) {
        P* const* rows = rows_;
        const int r = r_, first = first_, x0 = x0_, x1 = x1_;
        const float k = k_;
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
    }

#if defined(__SSE2__)
    // Four rows of one channel: the sum rows transposed so that a vector holds a column's four
    // sums, each lane taking its row's steps of the loop above (the same bits). `put4(x, y,
    // means)` takes the four rows' means at x, rows y to y + 3 in lanes 0 to 3, where the
    // consumer has it; otherwise put gets them one by one.
    template <typename Put>
    void slide_gray4(Put& put, int y) {
        Column* t = columns_.data();
        const float* r0 = rows_[0]->c;
        const float* r1 = rows_[1]->c;
        const float* r2 = rows_[2]->c;
        const float* r3 = rows_[3]->c;
        int i = 0;
        for (; i + 4 <= count_; i += 4) {
            __m128 a = _mm_loadu_ps(r0 + i), b = _mm_loadu_ps(r1 + i), c = _mm_loadu_ps(r2 + i), d = _mm_loadu_ps(r3 + i);
            _MM_TRANSPOSE4_PS(a, b, c, d);
            _mm_store_ps(t[i].f, a), _mm_store_ps(t[i + 1].f, b), _mm_store_ps(t[i + 2].f, c), _mm_store_ps(t[i + 3].f, d);
        }
        for (; i < count_; ++i) _mm_store_ps(t[i].f, _mm_set_ps(r3[i], r2[i], r1[i], r0[i]));
        const int r = r_, first = first_;
        const __m128 kv = _mm_set1_ps(k_);
        auto emit = [&](int x, __m128 m) {
            if constexpr (requires { put.put4(x, y, m); }) {
                put.put4(x, y, m);
            } else {
                alignas(16) float f[4];
                _mm_store_ps(f, m);
                for (int q = 0; q < 4; ++q) put(x, y + q, P::splat(f[q]));
            }
        };
        __m128 sum = _mm_setzero_ps();
        for (int j = 0; j <= 2 * r; ++j) sum = _mm_add_ps(sum, _mm_load_ps(t[j].f));
        emit(x0_, _mm_mul_ps(sum, kv));
        for (int x = x0_ + 1; x < x1_; ++x) {
            sum = _mm_sub_ps(sum, _mm_load_ps(t[x - r - 1 - first].f));
            sum = _mm_add_ps(sum, _mm_load_ps(t[x + r - first].f));
            emit(x, _mm_mul_ps(sum, kv));
        }
    }
#endif

    int width_, height_, r_, x0_, x1_;
    float k_;
    int first_, count_, lo_, hi_;
    scratch_t<P> storage_, scratch_;
    P* rows_[kRows];
    int y_ = 0;
    bool started_ = false;
#if defined(__SSE2__)
    struct alignas(16) Column {
        float f[4];
    };
    std::vector<Column> columns_ = std::vector<Column>(N == 1 ? size_t(count_) : 0);  // after count_
#endif
};

// Columns [x0, x1) of band `band` of the fixed split.
inline std::pair<int, int> band_columns(int width, int band) {
    return {int(int64_t(band) * width / kBands), int(int64_t(band + 1) * width / kBands)};
}

// One band of a box mean with a radius above 0, run whole.
template <typename P, bool Direct, typename Set, typename Get>
auto band_job(Set& set, Get& get, const P* in, P* out, int width, int height, int r) {
    return [&set, &get, in, out, width, height, r](int band) {
        const auto [x0, x1] = band_columns(width, band);
        if (x1 <= x0) return;
        band_blur<P> b(width, height, r, x0, x1);
        if constexpr (Direct) {
            direct_source<P> src{in, size_t(width)};
            auto put = [out, W = size_t(width)](int x, int y, const P& p) { out[size_t(y) * W + size_t(x)] = p; };
            b.run(src, put, height);
        } else {
            load_source<Get> src{get};
            b.run(src, set, height);
        }
    };
}

// A cell grid's bands all run on the calling thread: waking the pool for a band of a few
// thousand pixels costs the workers more than the band. A larger plane keeps a task a band
// (grouped a few to a task, the merge's reduced planes took longer by the wall clock for no
// less processor time).
template <typename P>
bool bands_inline(int width, int height) {
    return size_t(width) * size_t(height) * P::channels < kFloatsInline;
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
    const auto one = band_job<P, Direct>(set, get, in, out, width, height, r);
    vexa::forEachIndex(size_t(kBands), [&](size_t band) { one(int(band)); }, !bands_inline<P>(width, height));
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

// fast_blur(dstA, srcA, ...) and fast_blur(dstB, srcB, ...) of four distinct planes, their bands
// in one loop: the same bits, the pool woken once.
template <typename P>
void fast_blur_pair(float* dstA, const float* srcA, float* dstB, const float* srcB, int width, int height, int r) {
    if (width <= 0 || height <= 0) return;
    if (r <= 0) {
        fast_blur<P>(dstA, srcA, width, height, r);
        fast_blur<P>(dstB, srcB, width, height, r);
        return;
    }
    auto none = [](auto&&...) {};
    const auto a = fast_blur_detail::band_job<P, true>(none, none, reinterpret_cast<const P*>(srcA),
                                                       reinterpret_cast<P*>(dstA), width, height, r);
    const auto b = fast_blur_detail::band_job<P, true>(none, none, reinterpret_cast<const P*>(srcB),
                                                       reinterpret_cast<P*>(dstB), width, height, r);
    constexpr int kBands = fast_blur_detail::kBands;
    vexa::forEachIndex(size_t(2 * kBands), [&](size_t job) {
        if (job < size_t(kBands)) a(int(job));
        else b(int(job) - kBands);
    }, !fast_blur_detail::bands_inline<P>(width, height));
}

// fast_blur(dst, src, ...) and then fast_blur(set, get, ...), where set(x, y, mean) may read dst
// at (x, y) and get reads neither dst nor what set writes: each band's task runs both, the
// second on the first's columns while they are in cache, in one loop over the bands instead of
// two. The bits are the two calls'.
template <typename P, typename Set, typename Get>
    requires std::is_invocable_v<Get, int, int>
void fast_blur_then(float* dst, const float* src, Set set, Get get, int width, int height, int r) {
    if (width <= 0 || height <= 0) return;
    if (r <= 0) {
        fast_blur<P>(dst, src, width, height, r);
        fast_blur<P>(set, get, width, height, r);
        return;
    }
    auto none = [](auto&&...) {};
    const auto first = fast_blur_detail::band_job<P, true>(none, none, reinterpret_cast<const P*>(src),
                                                           reinterpret_cast<P*>(dst), width, height, r);
    const auto second = fast_blur_detail::band_job<P, false>(set, get, static_cast<const P*>(nullptr),
                                                             static_cast<P*>(nullptr), width, height, r);
    vexa::forEachIndex(size_t(fast_blur_detail::kBands), [&](size_t band) {
        first(int(band));
        second(int(band));
    }, !fast_blur_detail::bands_inline<P>(width, height));
}

}  // namespace zaze

extern "C" {
void zaze_fast_blur_argb(float* dst, const float* src, int width, int height, int radius);
void zaze_fast_blur_rgb(float* dst, const float* src, int width, int height, int radius);
void zaze_fast_blur_planar(float* dst, const float* src, int width, int height, int radius);
}
