#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/imaging/ZazePixels.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Resampling of packed float images (pixel (x, y) at index y * width + x) and point samplers.
// Each family keeps its own pixel-placement convention:
//   area and box-footprint: source pixel i covers [i, i + 1);
//   nearest: destination j takes source floor(j * S / D);
//   bilinear resample: corner-aligned, destination j at j * (S - 1) / (D - 1);
//   bilinear_interpolation: pixel i at coordinate i;  bicubic_interpolation: centred at i + 0.5.
// The allocating forms return buffers to give back with the release function of their layout:
// gray and RGB come from the memory manager, ARGB from the system allocator (16-byte aligned).
// An empty destination size gives a null result.

namespace zaze {

namespace detail {
template <typename P, int... I>
inline void addWeighted(float* sum, const P& v, float w, std::integer_sequence<int, I...>) {
    ((sum[I] += v.c[I] * w), ...);
}

// The source columns under each destination column of an area resample, clipped to the source.
// Inner columns weigh the row weight alone; the factors of the first and last column are kept
// apart so that every weight is formed exactly as rw * cFirst * cLast.
struct AreaSpan {
    int first, last;              // in-source columns; none when last < first
    float firstA, firstB, lastB;  // factors of the first and the last column
};
// Whether K neighbouring spans are as long, and longer than one column: they can then be summed
// side by side, each in its own order.
template <int K>
inline bool spansAlike(const AreaSpan* s) {
    const int len = s[0].last - s[0].first;
    bool alike = len >= 1;
    for (int j = 1; j < K; ++j) alike = alike && s[j].last - s[j].first == len;
    return alike;
}
inline vexa::ManagedBuffer<AreaSpan> areaSpans(int sw, int dw, float x, float w, float invW) {
    vexa::ManagedBuffer<AreaSpan> spans{size_t(dw)};
    for (int k = 0; k < dw; ++k) {
        const float xs = (float(k) * w) * invW + x, xe = (float(k + 1) * w) * invW + x;
        AreaSpan& s = spans[size_t(k)];
        s = {0, -1, 1.0f, 1.0f, 1.0f};
        if (!(std::isfinite(xs) && std::isfinite(xe))) continue;
        const int64_t c0 = int64_t(std::floor(xs)), c1 = int64_t(std::ceil(xe));
        const float left = 1.0f - (xs - std::floor(xs)), right = xe - std::floor(xe);
        const int64_t first = std::max<int64_t>(c0, 0), last = std::min<int64_t>(c1, int64_t(sw) - 1);
        if (last < first) continue;
        s = {int(first), int(last), first == c0 ? left : 1.0f, first == c1 ? right : 1.0f, last == c1 ? right : 1.0f};
    }
    return spans;
}

// The source rows under destination row t of an area resample: r0..r1 with the partial weights of
// the first and the last, clipped to the source as first..last; not valid where the window is not
// finite. Row weights times the column factors give every weight exactly as rw * cFirst * cLast.
struct AreaRows {
    bool valid = false;
    int64_t r0 = 0, r1 = 0;
    float top = 1.0f, bottom = 1.0f;
    int first = 0, last = -1;
    float weight(int r) const { return (r == r0 ? top : 1.0f) * (r == r1 ? bottom : 1.0f); }
};
inline AreaRows areaRows(int t, float h, float invH, float y, int sh) {
    const float ys = (float(t) * h) * invH + y, ye = (float(t + 1) * h) * invH + y;
    if (!(std::isfinite(ys) && std::isfinite(ye)) || std::floor(ys) > std::ceil(ye)) return {};
    AreaRows a;
    a.valid = true;
    a.r0 = int64_t(std::floor(ys)), a.r1 = int64_t(std::ceil(ye));
    a.top = 1.0f - (ys - std::floor(ys)), a.bottom = ye - std::floor(ye);
    a.first = int(std::clamp<int64_t>(a.r0, 0, sh));
    a.last = int(std::clamp<int64_t>(a.r1, -1, int64_t(sh) - 1));
    return a;
}

#if defined(__x86_64__)

// downsample_area_whole's sums of four neighbouring destination pixels whose spans are as long
// (len columns past the first), two pixels to a vector, where the processor has AVX2: each lane
// takes the steps of its four-lane sum (a product, then a sum; no fused multiply-add) and the
// weights' sums go lane by lane as the four scalar ones, so the same bits. `base` holds the
// source's floats, N to a pixel, W pixels to a row.
template <int N>
[[gnu::target("avx2")]] void areaSumsOfFour(const float* base, size_t W, int sw, const AreaRows& rows, int rFirst,
                                            int rLast, const AreaSpan* s, int len, float (&sums)[16], float (&wsums)[4]) {
    static_assert(N == 3 || N == 4);
    // A pixel of three floats is loaded with the next one's first float in the fourth lane, as the
    // four-lane sums load it; the last pixel of a row alone is copied in three floats.
    auto load = [&](int c, const float* row) {
        if (N == 4 || c + 1 < sw) return _mm_loadu_ps(row + size_t(c) * N);
        float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        std::memcpy(v, row + size_t(c) * N, sizeof(float) * N);
        return _mm_loadu_ps(v);
    };
    __m256 s01 = _mm256_setzero_ps(), s23 = _mm256_setzero_ps();
    __m128 ws = _mm_setzero_ps();
    for (int r = rFirst; r <= rLast; ++r) {
        const float* row = base + size_t(r) * W * N;
        const float rw = rows.weight(r);
        {
            const float w0 = rw * s[0].firstA * s[0].firstB, w1 = rw * s[1].firstA * s[1].firstB;
            const float w2 = rw * s[2].firstA * s[2].firstB, w3 = rw * s[3].firstA * s[3].firstB;
            const __m256 v01 = _mm256_set_m128(load(s[1].first, row), load(s[0].first, row));
            const __m256 v23 = _mm256_set_m128(load(s[3].first, row), load(s[2].first, row));
            s01 = _mm256_add_ps(s01, _mm256_mul_ps(v01, _mm256_set_m128(_mm_set1_ps(w1), _mm_set1_ps(w0))));
            s23 = _mm256_add_ps(s23, _mm256_mul_ps(v23, _mm256_set_m128(_mm_set1_ps(w3), _mm_set1_ps(w2))));
            ws = _mm_add_ps(ws, _mm_setr_ps(w0, w1, w2, w3));
        }
        const __m256 g = _mm256_set1_ps(rw);
        const __m128 g4 = _mm_set1_ps(rw);
        for (int d = 1; d < len; ++d) {
            const __m256 v01 = _mm256_set_m128(load(s[1].first + d, row), load(s[0].first + d, row));
            const __m256 v23 = _mm256_set_m128(load(s[3].first + d, row), load(s[2].first + d, row));
            s01 = _mm256_add_ps(s01, _mm256_mul_ps(v01, g));
            s23 = _mm256_add_ps(s23, _mm256_mul_ps(v23, g));
            ws = _mm_add_ps(ws, g4);
        }
        {
            const float w0 = rw * s[0].lastB, w1 = rw * s[1].lastB, w2 = rw * s[2].lastB, w3 = rw * s[3].lastB;
            const __m256 v01 = _mm256_set_m128(load(s[1].last, row), load(s[0].last, row));
            const __m256 v23 = _mm256_set_m128(load(s[3].last, row), load(s[2].last, row));
            s01 = _mm256_add_ps(s01, _mm256_mul_ps(v01, _mm256_set_m128(_mm_set1_ps(w1), _mm_set1_ps(w0))));
            s23 = _mm256_add_ps(s23, _mm256_mul_ps(v23, _mm256_set_m128(_mm_set1_ps(w3), _mm_set1_ps(w2))));
            ws = _mm_add_ps(ws, _mm_setr_ps(w0, w1, w2, w3));
        }
    }
    _mm256_storeu_ps(sums, s01);  // pixel j's sums in floats 4j to 4j + 3
    _mm256_storeu_ps(sums + 8, s23);
    _mm_storeu_ps(wsums, ws);
}

// Eight neighbouring one-channel spans of an area reduction, each of two to eight columns, as
// its lanes read them: lane j takes column[d][j] at step d, its own last column from its own
// length on (read again, and left out).
struct AreaEight {
    int steps;  // the longest span's columns past its first
    int length[8];
    int column[8][8];
    float firstA[8], firstB[8], lastB[8];
};
// The eight spans from s as lanes, or false where one is shorter than two or longer than eight
// columns.
inline bool areaEight(const AreaSpan* s, AreaEight& e) {
    e.steps = 0;
    for (int j = 0; j < 8; ++j) {
        const int len = s[j].last - s[j].first;
        if (len < 1 || len > 7) return false;
        e.length[j] = len;
        e.steps = std::max(e.steps, len);
        e.firstA[j] = s[j].firstA, e.firstB[j] = s[j].firstB, e.lastB[j] = s[j].lastB;
    }
    for (int d = 0; d <= e.steps; ++d)
        for (int j = 0; j < 8; ++j) e.column[d][j] = s[j].first + std::min(d, e.length[j]);
    return true;
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 areaColumnOfEight(const float* row, const int* column) {
    return _mm256_setr_ps(row[column[0]], row[column[1]], row[column[2]], row[column[3]], row[column[4]], row[column[5]],
                          row[column[6]], row[column[7]]);
}

// downsample_area_src's means of eight neighbouring one-channel destination pixels of row
// `rows`, pixel j in lane j: each lane forms its weights and sums in the scalar order (a product,
// then a sum; no fused multiply-add), its first column, its inner ones and its last, and adds
// nothing past its last, so the same bits. The samples are loaded one by one into the lanes
// (this processor's gathers are no faster). `src` holds W floats to a row.
[[gnu::target("avx2")]] inline void areaMeansOfEight(const float* src, size_t W, const AreaRows& rows, const AreaEight& e,
                                                     float* out) {
    const __m256 firstA = _mm256_loadu_ps(e.firstA), firstB = _mm256_loadu_ps(e.firstB), lastB = _mm256_loadu_ps(e.lastB);
    const __m256i length = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e.length));
    __m256 sum = _mm256_setzero_ps(), wsum = _mm256_setzero_ps();
    for (int r = rows.first; r <= rows.last; ++r) {
        const float* row = src + size_t(r) * W;
        const __m256 rw = _mm256_set1_ps(rows.weight(r));
        const __m256 w0 = _mm256_mul_ps(_mm256_mul_ps(rw, firstA), firstB);
        sum = _mm256_add_ps(sum, _mm256_mul_ps(areaColumnOfEight(row, e.column[0]), w0));
        wsum = _mm256_add_ps(wsum, w0);
        const __m256 w1 = _mm256_mul_ps(rw, lastB);
        for (int d = 1; d <= e.steps; ++d) {
            const __m256i step = _mm256_set1_epi32(d);
            const __m256 last = _mm256_castsi256_ps(_mm256_cmpeq_epi32(length, step));
            const __m256 past = _mm256_castsi256_ps(_mm256_cmpgt_epi32(step, length));
            const __m256 w = _mm256_blendv_ps(rw, w1, last);
            sum = _mm256_blendv_ps(_mm256_add_ps(sum, _mm256_mul_ps(areaColumnOfEight(row, e.column[d]), w)), sum, past);
            wsum = _mm256_blendv_ps(_mm256_add_ps(wsum, w), wsum, past);
        }
    }
    _mm256_storeu_ps(out, _mm256_div_ps(sum, wsum));
}

// area_reduction's sums of G blocks of eight neighbouring one-channel destination pixels of a
// reduction by exactly 4 (span j starting 4 j columns after span 0's, each four columns past its
// first), where the processor has AVX2: each lane takes the four-lane sums' steps (a product,
// then a sum; no fused multiply-add) in their order, so the same bits, and the blocks' chains of
// additions go side by side. A block's columns come in by transposing the 36 floats from its
// first span's first, which puts pixel order[i] of the block in lane i; the weights go in the
// same order. Writes the means in that order, block after block.
template <int G>
[[gnu::target("avx2")]] inline void areaMeansOfEightsBy4(const float* src, size_t W, const AreaRows& rows,
                                                         const AreaSpan* s, const int (&order)[8], float* means) {
    __m256 fA[G], fB[G], lB[G], sum[G], wsum[G];
    for (int g = 0; g < G; ++g) {
        float firstA[8], firstB[8], lastB[8];
        for (int i = 0; i < 8; ++i) {
            const AreaSpan& span = s[8 * g + order[i]];
            firstA[i] = span.firstA, firstB[i] = span.firstB, lastB[i] = span.lastB;
        }
        fA[g] = _mm256_loadu_ps(firstA), fB[g] = _mm256_loadu_ps(firstB), lB[g] = _mm256_loadu_ps(lastB);
        sum[g] = _mm256_setzero_ps(), wsum[g] = _mm256_setzero_ps();
    }
    for (int r = rows.first; r <= rows.last; ++r) {
        const __m256 w = _mm256_set1_ps(rows.weight(r));
#pragma GCC unroll 2
        for (int g = 0; g < G; ++g) {
            const float* p = src + size_t(r) * W + size_t(s[8 * g].first);
            const __m256 a0 = _mm256_loadu_ps(p), a1 = _mm256_loadu_ps(p + 8), a2 = _mm256_loadu_ps(p + 16),
                         a3 = _mm256_loadu_ps(p + 24);
            const __m256 t0 = _mm256_unpacklo_ps(a0, a1), t1 = _mm256_unpackhi_ps(a0, a1);
            const __m256 t2 = _mm256_unpacklo_ps(a2, a3), t3 = _mm256_unpackhi_ps(a2, a3);
            const __m256 b0 = _mm256_loadu_ps(p + 4), b1 = _mm256_loadu_ps(p + 12), b2 = _mm256_loadu_ps(p + 20),
                         b3 = _mm256_loadu_ps(p + 28);
            const __m256 column[5] = {
                _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)),
                _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2)),
                _mm256_shuffle_ps(_mm256_unpacklo_ps(b0, b1), _mm256_unpacklo_ps(b2, b3), _MM_SHUFFLE(1, 0, 1, 0))};
            const __m256 w0 = _mm256_mul_ps(_mm256_mul_ps(w, fA[g]), fB[g]);
            sum[g] = _mm256_add_ps(sum[g], _mm256_mul_ps(column[0], w0));
            wsum[g] = _mm256_add_ps(wsum[g], w0);
            for (int d = 1; d < 4; ++d) {
                sum[g] = _mm256_add_ps(sum[g], _mm256_mul_ps(column[d], w));
                wsum[g] = _mm256_add_ps(wsum[g], w);
            }
            const __m256 wl = _mm256_mul_ps(w, lB[g]);
            sum[g] = _mm256_add_ps(sum[g], _mm256_mul_ps(column[4], wl));
            wsum[g] = _mm256_add_ps(wsum[g], wl);
        }
    }
    for (int g = 0; g < G; ++g) _mm256_storeu_ps(means + 8 * g, _mm256_div_ps(sum[g], wsum[g]));
}
#endif
}  // namespace detail

// Generic area resample: every destination pixel is the weighted mean of the source pixels
// under the rectangle (x, y, w, h) mapped onto it. read(c, r) -> P, write(c, r, P).
// A window holding no source pixel gives NaN; pixels outside the source (also left of or above
// it) are skipped.
template <typename P, typename Read, typename Write>
void downsample_area_src(Read read, Write write, int sw, int sh, int dw, int dh, float x, float y, float w, float h) {
    if (dh <= 0 || dw <= 0) return;
    const float invH = 1.0f / float(dh), invW = 1.0f / float(dw);
    // The column spans are the same on every row, so they are found once.
    const vexa::ManagedBuffer<detail::AreaSpan> spans = detail::areaSpans(sw, dw, x, w, invW);
    vexa::forEachRowOf(vexa::Rect(0, 0, dw, dh), [&](int t) {
        const detail::AreaRows rows = detail::areaRows(t, h, invH, y, sh);
        if (!rows.valid) {
            for (int k = 0; k < dw; ++k) write(k, t, P::splat(std::numeric_limits<float>::quiet_NaN()));
            return;
        }
        const int rFirst = rows.first, rLast = rows.last;
        for (int k = 0; k < dw; ++k) {
            const detail::AreaSpan s = spans[size_t(k)];
            float sum[P::channels] = {};  // lanes apart, so that they stay in registers
            float wsum = 0.0f;
            auto add = [&](int c, int r, float wgt) {
                detail::addWeighted(sum, read(c, r), wgt, std::make_integer_sequence<int, P::channels>{});
                wsum += wgt;
            };
            for (int r = rFirst; r <= rLast && s.first <= s.last; ++r) {
                const float rw = rows.weight(r);
                add(s.first, r, rw * s.firstA * s.firstB);
                for (int c = s.first + 1; c < s.last; ++c) add(c, r, rw);
                if (s.last > s.first) add(s.last, r, rw * s.lastB);
            }
            P mean;
            for (int i = 0; i < P::channels; ++i) mean.c[i] = sum[i] / wsum;  // 0 / 0: NaN for an empty window
            write(k, t, mean);
        }
    });
}

// downsample_area_src of a stored one-channel picture (W floats to a row, sw x sh of them read)
// into a dw x dh one (dw floats to a row), with the same bits: eight neighbouring destination
// pixels whose spans are as long go through AVX2 lanes where the processor has them, with
// `lanes`.
inline void downsample_area_gray(const float* src, size_t W, float* dst, int sw, int sh, int dw, int dh, float x, float y,
                                 float w, float h, bool lanes = true) {
    if (dh <= 0 || dw <= 0) return;
    const float invH = 1.0f / float(dh), invW = 1.0f / float(dw);
    const vexa::ManagedBuffer<detail::AreaSpan> spans = detail::areaSpans(sw, dw, x, w, invW);
#if defined(__x86_64__)
    lanes = lanes && vexa::lanes8::available();
    // Each block of eight destination columns as lanes, where its spans allow.
    std::vector<detail::AreaEight> eights(lanes ? size_t(dw / 8) : 0);
    std::vector<char> inLanes(eights.size());
    for (size_t g = 0; g < eights.size(); ++g) inLanes[g] = detail::areaEight(spans.data() + 8 * g, eights[g]);
#else
    lanes = false;
#endif
    vexa::forEachRowOf(vexa::Rect(0, 0, dw, dh), [&](int t) {
        float* out = dst + size_t(t) * size_t(dw);
        const detail::AreaRows rows = detail::areaRows(t, h, invH, y, sh);
        if (!rows.valid) {
            std::fill(out, out + dw, std::numeric_limits<float>::quiet_NaN());
            return;
        }
        for (int k = 0; k < dw; ++k) {
#if defined(__x86_64__)
            if (lanes && k % 8 == 0 && size_t(k / 8) < eights.size() && inLanes[size_t(k / 8)]) {
                detail::areaMeansOfEight(src, W, rows, eights[size_t(k / 8)], out + k);
                k += 7;
                continue;
            }
#endif
            const detail::AreaSpan s = spans[size_t(k)];
            float sum = 0.0f, wsum = 0.0f;
            for (int r = rows.first; r <= rows.last && s.first <= s.last; ++r) {
                const float* row = src + size_t(r) * W;
                const float rw = rows.weight(r);
                const float w0 = rw * s.firstA * s.firstB;
                sum += row[s.first] * w0;
                wsum += w0;
                for (int c = s.first + 1; c < s.last; ++c) {
                    sum += row[c] * rw;
                    wsum += rw;
                }
                if (s.last > s.first) {
                    const float w1 = rw * s.lastB;
                    sum += row[s.last] * w1;
                    wsum += w1;
                }
            }
            out[k] = sum / wsum;  // 0 / 0: NaN for an empty window
        }
    });
}

// The reduction of downsample_area_whole one destination row at a time, for callers that reduce
// a picture's rows as they finish them: rowsOf(t) names the source rows destination row t reads,
// row(t) makes it by downsample_area_whole's steps, so with its bits.
template <typename P>
class area_reduction {
public:
    area_reduction(int sw, int sh, int dw, int dh)
        : sw_(sw), sh_(sh), dw_(dw), dh_(dh), invH_(1.0f / float(dh)),
          spans_(detail::areaSpans(sw, dw, 0.0f, float(sw), 1.0f / float(dw))) {
#if defined(__x86_64__)
        // Where a one-plane row's blocks of sixteen or eight pixels of a reduction by exactly 4
        // start: the same on every row.
        if (P::channels == 1 && vexa::lanes8::available()) {
            by4_.assign(size_t(std::max(dw, 0)), 0);
            auto by4 = [&](int k, int n) {
                if (k + n > dw || spans_[size_t(k)].first + 4 * (n - 8) + 36 > sw) return false;
                for (int j = 0; j < n; ++j) {
                    const detail::AreaSpan& s = spans_[size_t(k + j)];
                    if (s.first != spans_[size_t(k)].first + 4 * j || s.last - s.first != 4) return false;
                }
                return true;
            };
            for (int k = 0; k + 8 <= dw;) {
                const int n = by4(k, 16) ? 16 : by4(k, 8) ? 8 : 0;
                by4_[size_t(k)] = uint8_t(n);
                k += n > 0 ? n : 4;  // the four-lane road's steps between
            }
        }
#endif
    }
    detail::AreaRows rowsOf(int t) const { return detail::areaRows(t, float(sh_), invH_, 0.0f, sh_); }
    template <typename Ready, typename Write>
    void row(const P* src, int t, Ready&& ready, Write&& write) const;

private:
    int sw_, sh_, dw_, dh_;
    float invH_;
    vexa::ManagedBuffer<detail::AreaSpan> spans_;
    std::vector<uint8_t> by4_;  // per destination column: 16 or 8 where such a block starts there
};

template <typename P>
template <typename Ready, typename Write>
void area_reduction<P>::row(const P* src, int t, Ready&& ready, Write&& write) const {
    const int sw = sw_, dw = dw_;
    const vexa::ManagedBuffer<detail::AreaSpan>& spans = spans_;
    constexpr int N = P::channels;
    using f4 = float __attribute__((vector_size(16)));
    const size_t W = size_t(sw);
    {
        const detail::AreaRows rows = rowsOf(t);
        if (!rows.valid) {
            for (int k = 0; k < dw; ++k) write(k, t, P::splat(std::numeric_limits<float>::quiet_NaN()));
            return;
        }
        const int rFirst = rows.first, rLast = rows.last;
        for (int r = rFirst; r <= rLast; ++r) ready(r);
        // A pixel of three floats is loaded with the next one's first float in the fourth lane,
        // unused (the last pixel of a row alone is copied in three floats, so nothing past the
        // picture is read).
        auto load = [&](int c, const float* row) {
            f4 v = {0.0f, 0.0f, 0.0f, 0.0f};
            if (N == 4 || c + 1 < sw) std::memcpy(&v, row + size_t(c) * N, sizeof v);
            else std::memcpy(&v, row + size_t(c) * N, sizeof(float) * N);
            return v;
        };
        auto one = [&](int k) {
            const detail::AreaSpan s = spans[size_t(k)];
            float wsum = 0.0f;
            P mean;
            if constexpr (N == 3 || N == 4) {
                // Lane i sums channel i in the scalar order.
                f4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
                auto add = [&](int c, const float* row, float wgt) {
                    const f4 g = {wgt, wgt, wgt, wgt};
                    sum += load(c, row) * g;
                    wsum += wgt;
                };
                for (int r = rFirst; r <= rLast && s.first <= s.last; ++r) {
                    const float* row = src[size_t(r) * W].c;
                    const float rw = rows.weight(r);
                    add(s.first, row, rw * s.firstA * s.firstB);
                    for (int c = s.first + 1; c < s.last; ++c) add(c, row, rw);
                    if (s.last > s.first) add(s.last, row, rw * s.lastB);
                }
                for (int i = 0; i < N; ++i) mean.c[i] = sum[i] / wsum;
            } else {
                float sum[N] = {};
                auto add = [&](const P& v, float wgt) {
                    detail::addWeighted(sum, v, wgt, std::make_integer_sequence<int, N>{});
                    wsum += wgt;
                };
                for (int r = rFirst; r <= rLast && s.first <= s.last; ++r) {
                    const P* row = src + size_t(r) * W;
                    const float rw = rows.weight(r);
                    add(row[s.first], rw * s.firstA * s.firstB);
                    for (int c = s.first + 1; c < s.last; ++c) add(row[c], rw);
                    if (s.last > s.first) add(row[s.last], rw * s.lastB);
                }
                for (int i = 0; i < N; ++i) mean.c[i] = sum[i] / wsum;
            }
            write(k, t, mean);
        };
        int k = 0;
        if constexpr (N == 3 || N == 4) {
            // Four neighbouring pixels whose spans are as long are summed side by side, each in its
            // own order (the same bits): their chains of additions overlap instead of waiting on
            // one another.
            constexpr int K = 4;
            for (; k + K <= dw; k += K) {
                const detail::AreaSpan* s = spans.data() + size_t(k);
                const int len = s[0].last - s[0].first;
                if (!detail::spansAlike<K>(s)) {
                    for (int j = 0; j < K; ++j) one(k + j);
                    continue;
                }
#if defined(__x86_64__)
                if (vexa::lanes8::available()) {
                    float sums[16], wsums[4];
                    detail::areaSumsOfFour<N>(src[0].c, W, sw, rows, rFirst, rLast, s, len, sums, wsums);
                    for (int j = 0; j < K; ++j) {
                        P mean;
                        for (int i = 0; i < N; ++i) mean.c[i] = sums[4 * j + i] / wsums[j];
                        write(k + j, t, mean);
                    }
                    continue;
                }
#endif
                // Named one by one, not an array, so that they stay in registers.
                f4 sum0 = {}, sum1 = {}, sum2 = {}, sum3 = {};
                float wsum0 = 0.0f, wsum1 = 0.0f, wsum2 = 0.0f, wsum3 = 0.0f;
                auto add = [&](f4& sum, float& wsum, int c, const float* row, float wgt) {
                    const f4 g = {wgt, wgt, wgt, wgt};
                    sum += load(c, row) * g;
                    wsum += wgt;
                };
                for (int r = rFirst; r <= rLast; ++r) {
                    const float* row = src[size_t(r) * W].c;
                    const float rw = rows.weight(r);
                    add(sum0, wsum0, s[0].first, row, rw * s[0].firstA * s[0].firstB);
                    add(sum1, wsum1, s[1].first, row, rw * s[1].firstA * s[1].firstB);
                    add(sum2, wsum2, s[2].first, row, rw * s[2].firstA * s[2].firstB);
                    add(sum3, wsum3, s[3].first, row, rw * s[3].firstA * s[3].firstB);
                    for (int d = 1; d < len; ++d) {
                        add(sum0, wsum0, s[0].first + d, row, rw);
                        add(sum1, wsum1, s[1].first + d, row, rw);
                        add(sum2, wsum2, s[2].first + d, row, rw);
                        add(sum3, wsum3, s[3].first + d, row, rw);
                    }
                    add(sum0, wsum0, s[0].last, row, rw * s[0].lastB);
                    add(sum1, wsum1, s[1].last, row, rw * s[1].lastB);
                    add(sum2, wsum2, s[2].last, row, rw * s[2].lastB);
                    add(sum3, wsum3, s[3].last, row, rw * s[3].lastB);
                }
                auto put = [&](int j, const f4& sum, float wsum) {
                    P mean;
                    for (int i = 0; i < N; ++i) mean.c[i] = sum[i] / wsum;
                    write(k + j, t, mean);
                };
                put(0, sum0, wsum0), put(1, sum1, wsum1), put(2, sum2, wsum2), put(3, sum3, wsum3);
            }
        } else if constexpr (N == 1) {
            // One plane: lane j of the sums is neighbouring pixel k + j, whose spans are as long,
            // summed in its own order (the same bits); the four chains of additions go in one.
            constexpr int K = 4;
            for (; k + K <= dw; k += K) {
                const detail::AreaSpan* s = spans.data() + size_t(k);
                const int len = s[0].last - s[0].first;
#if defined(__x86_64__)
                // Sixteen or eight at a time where the reduction is by exactly 4 and the columns
                // lie inside the row.
                const int n = by4_.empty() ? 0 : by4_[size_t(k)];
                if (n > 0) {
                    static constexpr int order[8] = {0, 2, 4, 6, 1, 3, 5, 7};
                    float means[16];
                    if (n == 16) detail::areaMeansOfEightsBy4<2>(src[0].c, W, rows, s, order, means);
                    else detail::areaMeansOfEightsBy4<1>(src[0].c, W, rows, s, order, means);
                    for (int i = 0; i < n; ++i) {
                        P mean;
                        mean.c[0] = means[i];
                        write(k + 8 * (i / 8) + order[i % 8], t, mean);
                    }
                    k += n - K;  // and the loop's step
                    continue;
                }
#endif
                if (!detail::spansAlike<K>(s)) {
                    for (int j = 0; j < K; ++j) one(k + j);
                    continue;
                }
                const f4 firstFactor = {s[0].firstA, s[1].firstA, s[2].firstA, s[3].firstA};
                const f4 firstB = {s[0].firstB, s[1].firstB, s[2].firstB, s[3].firstB};
                const f4 lastB = {s[0].lastB, s[1].lastB, s[2].lastB, s[3].lastB};
                f4 sum = {}, wsum = {};
                for (int r = rFirst; r <= rLast; ++r) {
                    const float* row = src[size_t(r) * W].c;
                    const float rw = rows.weight(r);
                    const f4 w = {rw, rw, rw, rw};
                    auto at = [&](int d) {
                        const f4 v = {row[s[0].first + d], row[s[1].first + d], row[s[2].first + d], row[s[3].first + d]};
                        return v;
                    };
                    const f4 w0 = w * firstFactor * firstB;
                    sum += at(0) * w0;
                    wsum += w0;
                    for (int d = 1; d < len; ++d) {
                        sum += at(d) * w;
                        wsum += w;
                    }
                    const f4 wl = w * lastB;
                    sum += at(len) * wl;
                    wsum += wl;
                }
                for (int j = 0; j < K; ++j) {
                    P mean;
                    mean.c[0] = sum[j] / wsum[j];
                    write(k + j, t, mean);
                }
            }
        }
        for (; k < dw; ++k) one(k);
    }
}

// downsample_area_src of a whole stored picture (the rectangle 0, 0, sw, sh) with the same bits:
// the weights are formed and summed in the same order, but each row's readiness is asked once
// per destination row (ready(r) before row r is read, from parallel tasks; rows may be asked
// again) and a pixel's channels are summed side by side. For the fast guided filter's reduction,
// which reads every source pixel of a large picture about twice.
template <typename P, typename Ready, typename Write>
void downsample_area_whole(const P* src, int sw, int sh, int dw, int dh, Ready&& ready, Write&& write) {
    if (dh <= 0 || dw <= 0) return;
    const area_reduction<P> reduction(sw, sh, dw, dh);
    vexa::forEachRowOf(vexa::Rect(0, 0, dw, dh), [&](int t) { reduction.row(src, t, ready, write); });
}

// Two-buffer forms: the caller owns a destination of dw * dh pixels.
template <typename P>
void downsample_area(float* src, float* dst, int sw, int sh, int dw, int dh, float x, float y, float w, float h);
template <typename P>
void downsample(float* src, float* dst, int sw, int sh, int dw, int dh);
template <typename P>
void upsample_near(float* src, float* dst, int sw, int sh, int dw, int dh);
template <typename P>
void upsample_bilinear(float* src, float* dst, int sw, int sh, int dw, int dh);
template <typename P>
void upsample_linear(float* src, float* dst, int sw, int sh, int dw, int dh);

// Allocating forms.
template <typename P>
float* downsample(float* src, int sw, int sh, int dw, int dh);
template <typename P>
float* upsample_near(float* src, int sw, int sh, int dw, int dh);
template <typename P>
float* upsample_bilinear(float* src, int sw, int sh, int dw, int dh);
template <typename P>
float* upsample_linear(float* src, int sw, int sh, int dw, int dh);

// The four pixels of a bilinear sample and their weights, top left, top right, bottom left,
// bottom right, with the coordinates clamped to the image (a NaN coordinate counts as 0).
struct BilinearTaps {
    size_t at[4];
    float weight[4];
};
inline BilinearTaps bilinear_taps(int width, int height, float x, float y) {
    // The clamp of std::fmax and std::fmin (a NaN to 0), which were calls into libm on paths
    // that take millions of samples (the auto distortion search).
    x = x > 0.0f ? x : 0.0f;
    y = y > 0.0f ? y : 0.0f;
    x = x < float(width - 1) ? x : float(width - 1);
    y = y < float(height - 1) ? y : float(height - 1);
    const int c = std::min(int(x), width - 1), r = std::min(int(y), height - 1);
    const float fx = x - float(c), fy = y - float(r);
    const int c1 = c + 1 < width ? c + 1 : c, r1 = r + 1 < height ? r + 1 : r;
    const size_t row0 = size_t(r) * size_t(width), row1 = size_t(r1) * size_t(width);
    return {{row0 + size_t(c), row0 + size_t(c1), row1 + size_t(c), row1 + size_t(c1)},
            {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy}};
}

// Bilinear sample with the coordinates clamped to the image (a NaN coordinate counts as 0).
template <typename P>
P bilinear_interpolation(const float* src, int width, int height, float x, float y) {
    const P* p = reinterpret_cast<const P*>(src);
    const BilinearTaps t = bilinear_taps(width, height, x, y);
    return p[t.at[0]] * t.weight[0] + p[t.at[1]] * t.weight[1] + p[t.at[2]] * t.weight[2] + p[t.at[3]] * t.weight[3];
}

namespace detail {
// Position used on one axis and its coverage: 1 inside, falling to 0 one pixel beyond an edge.
inline float coverageAxis(float v, int n, float& pos) {
    const float last = float(n - 1);
    if (v >= 0.0f && v < last) { pos = v; return 1.0f; }
    if (v >= last) { pos = last; return v < float(n) ? float(n) - v : 0.0f; }
    pos = 0.0f;  // below 0, or NaN
    return v >= -1.0f ? 1.0f + v : 0.0f;
}
}  // namespace detail

// The same sample; `weight` receives the coverage of the position.
template <typename P>
P bilinear_interpolation(const float* src, int width, int height, float x, float y, float& weight) {
    float px = 0.0f, py = 0.0f;
    weight = detail::coverageAxis(x, width, px) * detail::coverageAxis(y, height, py);
    return bilinear_interpolation<P>(src, width, height, px, py);
}

// Catmull-Rom sample, pixel centres at i + 0.5, border pixels repeated, no clamping of overshoot.
template <typename P>
P bicubic_interpolation(const float* src, int width, int height, float x, float y) {
    const P* p = reinterpret_cast<const P*>(src);
    const float xs = x - 0.5f, ys = y - 0.5f;
    const float fxs = std::floor(xs), fys = std::floor(ys);
    const float tx = xs - fxs, ty = ys - fys;
    auto clampi = [](float v, int n) {
        if (!(v > 0.0f)) return 0;
        return v >= float(n - 1) ? n - 1 : int(v);
    };
    auto cubic = [](const P& p0, const P& p1, const P& p2, const P& p3, float t) {
        return p1 + (p2 - p0) * (0.5f * t) + (p0 - p1 * 2.5f + p2 * 2.0f - p3 * 0.5f) * (t * t) +
               ((p1 - p2) * 1.5f + (p3 - p0) * 0.5f) * (t * t * t);
    };
    P rowsAt[4];
    for (int j = 0; j < 4; ++j) {
        const size_t row = size_t(clampi(fys - 1.0f + float(j), height)) * size_t(width);
        P taps[4];
        for (int i = 0; i < 4; ++i) taps[i] = p[row + size_t(clampi(fxs - 1.0f + float(i), width))];
        rowsAt[j] = cubic(taps[0], taps[1], taps[2], taps[3], tx);
    }
    return cubic(rowsAt[0], rowsAt[1], rowsAt[2], rowsAt[3], ty);
}

}  // namespace zaze

extern "C" {
float* zaze_downsample_gray(float* src, int sw, int sh, int dw, int dh);
float* zaze_downsample_rgb(float* src, int sw, int sh, int dw, int dh);
float* zaze_downsample_argb(float* src, int sw, int sh, int dw, int dh);
void zaze_downsample_area_argb(float* src, float* dst, int sw, int sh, int dw, int dh, float x, float y, float w,
                               float h);
float* zaze_upsample_near_gray(float* src, int sw, int sh, int dw, int dh);
float* zaze_upsample_near_argb(float* src, int sw, int sh, int dw, int dh);
float* zaze_upsample_bilinear_gray(float* src, int sw, int sh, int dw, int dh);
float* zaze_upsample_bilinear_argb(float* src, int sw, int sh, int dw, int dh);
float* zaze_upsample_linear_gray(float* src, int sw, int sh, int dw, int dh);
float* zaze_upsample_linear_argb(float* src, int sw, int sh, int dw, int dh);
void zaze_free_gray(float* buffer);
void zaze_free_rgb(float* buffer);
void zaze_free_argb(float* buffer);
}

// Point samplers under the C layer's names.
float zaze_upsample_bilinear_gray(float* src, int width, int height, float x, float y);
zaze::pixel_t zaze_upsample_bilinear_argb_pixel(float* src, int width, int height, float x, float y);
