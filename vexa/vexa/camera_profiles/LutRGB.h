#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

#include <emmintrin.h>
#include <immintrin.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/core/PixelTypes.h>
#include <Platform/Parallel/ParallelLoops.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

// Grid axes with quartic spacing, so that most grid points fall on dark values: index i holds
// (i · 1.26 / 64)^4, and a value x in [0, 2] sits at x^(1/4) · 64 / 1.26.
struct lut_mapper_sqrtInv {
    float operator()(int i) const {
        const float t = float(i) * 0.0196875f;
        const float t2 = t * t;
        return t2 * t2;
    }
};
struct lut_mapper_sqrt {
    float operator()(float x) const {
        if (!(x > 0.0f)) return 0.0f;  // NaN too
        if (x > 2.0f) x = 2.0f;
        return std::sqrt(std::sqrt(x)) * 50.79365f;
    }
};

// Caches a per-pixel colour function as an N³ grid of its results and answers by trilinear
// lookup. The grid records nothing about the function it holds: the caller forces a rebuild
// when the function changed. Buffers of up to 2^19 pixels take the function directly.
template <int N, typename P, typename Map, typename MapInv, typename F>
class lut_rgb {
public:
    static constexpr size_t kGridSize = size_t(N) * N * N;
    static constexpr size_t kDirectLimit = size_t(1) << 19;

    // The lanes form reads a fourth float past each grid point; it serves float RGB pixels on
    // lut_mapper_sqrt axes.
    static constexpr bool kVectorLookup =
        std::is_same_v<P, PixelRGB<float>> && sizeof(P) == 3 * sizeof(float) && std::is_same_v<Map, lut_mapper_sqrt> &&
        N == 64;
    static constexpr int kLog2N = 6;

    // The grid is made on its first build: small pictures never need one.
    lut_rgb() = default;

    void process(P* pixels, size_t count, const F& step, bool force) {
        needsRebuild = needsRebuild || force;
        if (!needsRebuild) {
            applyPixels(pixels, count);
            return;
        }
        if (count <= kDirectLimit) {
            processInParallel(pixels, long(count), step);
            return;
        }
        initGrid();
        processInParallel(grid.data(), long(kGridSize), step);
        applyPixels(pixels, count);
        needsRebuild = false;
    }

    void initGrid() {
        grid.resize(kGridSize + 1);
        const MapInv inv;
        loops::parallelFor(tbb::blocked_range<int>(0, N, 1), [&](const tbb::blocked_range<int>& r) {
            for (int s = r.begin(); s != r.end(); ++s)
                for (int j = 0; j < N; ++j)
                    for (int k = 0; k < N; ++k) grid[size_t(s) * N * N + size_t(j) * N + size_t(k)] = {inv(k), inv(j), inv(s)};
        });
    }

    static void processInParallel(P* pixels, long count, const F& step) {
        if (count <= 0) return;
        loops::parallelFor(tbb::blocked_range<long>(0, count, 1), [&](const tbb::blocked_range<long>& r) {
            step(pixels + r.begin(), size_t(r.end() - r.begin()));
        });
    }

    // Trilinear lookup: a bilinear sample in the two blue slices around the pixel's blue
    // coordinate (each clamped to the grid like zaze::bilinear_interpolation), then a blend
    // between them. The reference form, one channel at a time.
    P lookupScalar(const P& p) const {
        const Map map;
        const P* g = grid.data();
        const float tR = map(p.r), tG = map(p.g), tB = map(p.b);
        const int s0 = tB < float(N) ? int(tB) : N - 1;
        const int s1 = tB + 1.0f < float(N) ? int(tB + 1.0f) : N - 1;
        const float x = tR < float(N - 1) ? tR : float(N - 1), y = tG < float(N - 1) ? tG : float(N - 1);
        const int c0 = int(x), r0 = int(y);
        const int c1 = c0 + 1 < N ? c0 + 1 : c0, r1 = r0 + 1 < N ? r0 + 1 : r0;
        const float fx = x - float(c0), fy = y - float(r0);
        const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
        auto sample = [&](int s) {
            const P* slice = g + size_t(s) * N * N;
            const P& a = slice[size_t(r0) * N + size_t(c0)];
            const P& b = slice[size_t(r0) * N + size_t(c1)];
            const P& c = slice[size_t(r1) * N + size_t(c0)];
            const P& d = slice[size_t(r1) * N + size_t(c1)];
            return P{a.r * w00 + b.r * w10 + c.r * w01 + d.r * w11, a.g * w00 + b.g * w10 + c.g * w01 + d.g * w11,
                     a.b * w00 + b.b * w10 + c.b * w01 + d.b * w11};
        };
        const P p0 = sample(s0), p1 = sample(s1);
        const float f = tB - std::floor(tB);
        return {p0.r + f * (p1.r - p0.r), p0.g + f * (p1.g - p0.g), p0.b + f * (p1.b - p0.b)};
    }

    // The same lookup for four pixels at once in SSE lanes: the axes, cells and weights of the
    // four side by side, then each pixel's blend with its three channels side by side. The
    // same operations in the same order as lookupScalar, so the same bits (x86-64 has no fused
    // multiply-add to fold them differently). It was a sixth of a raw development's processor
    // time. Reads a fourth float past each grid point (the grid has a spare point at its end).
    void lookup4(const P* in, P* out) const {
        const __m128 zero = _mm_setzero_ps(), two = _mm_set1_ps(2.0f), scale = _mm_set1_ps(50.79365f);
        // lut_mapper_sqrt: 0 for a value that is not above 0 (NaN too), at most 2.
        auto axis = [&](__m128 v) {
            return _mm_and_ps(_mm_cmpgt_ps(v, zero), _mm_mul_ps(_mm_sqrt_ps(_mm_sqrt_ps(_mm_min_ps(v, two))), scale));
        };
        const __m128 tR = axis(_mm_setr_ps(in[0].r, in[1].r, in[2].r, in[3].r));
        const __m128 tG = axis(_mm_setr_ps(in[0].g, in[1].g, in[2].g, in[3].g));
        const __m128 tB = axis(_mm_setr_ps(in[0].b, in[1].b, in[2].b, in[3].b));
        const __m128 n = _mm_set1_ps(float(N)), last = _mm_set1_ps(float(N - 1)), one = _mm_set1_ps(1.0f);
        const __m128i lastI = _mm_set1_epi32(N - 1), oneI = _mm_set1_epi32(1), nI = _mm_set1_epi32(N);
        auto select = [](__m128i mask, __m128i a, __m128i b) {
            return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
        };
        // The axes are never negative: truncation is the floor.
        const __m128i tBi = _mm_cvttps_epi32(tB);
        const __m128i s0 = select(_mm_castps_si128(_mm_cmplt_ps(tB, n)), tBi, lastI);
        const __m128 tB1 = _mm_add_ps(tB, one);
        const __m128i s1 = select(_mm_castps_si128(_mm_cmplt_ps(tB1, n)), _mm_cvttps_epi32(tB1), lastI);
        const __m128 x = _mm_min_ps(tR, last), y = _mm_min_ps(tG, last);
        const __m128i c0 = _mm_cvttps_epi32(x), r0 = _mm_cvttps_epi32(y);
        const __m128i c0n = _mm_add_epi32(c0, oneI), r0n = _mm_add_epi32(r0, oneI);
        const __m128i c1 = select(_mm_cmplt_epi32(c0n, nI), c0n, c0), r1 = select(_mm_cmplt_epi32(r0n, nI), r0n, r0);
        const __m128 fx = _mm_sub_ps(x, _mm_cvtepi32_ps(c0)), fy = _mm_sub_ps(y, _mm_cvtepi32_ps(r0));
        const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
        const __m128 w00 = _mm_mul_ps(gx, gy), w10 = _mm_mul_ps(fx, gy), w01 = _mm_mul_ps(gx, fy),
                     w11 = _mm_mul_ps(fx, fy), f = _mm_sub_ps(tB, _mm_cvtepi32_ps(tBi));
        // Grid point numbers (slice · N² + row · N + column), as float offsets: three a point.
        auto rowOf = [](__m128i r) { return _mm_slli_epi32(r, kLog2N); };
        auto sliceOf = [](__m128i s) { return _mm_slli_epi32(s, 2 * kLog2N); };
        auto floats = [](__m128i i) { return _mm_add_epi32(_mm_slli_epi32(i, 1), i); };
        alignas(16) int32_t a0[4], b0[4], c0s[4], d0[4], a1[4], b1[4], c1s[4], d1[4];
        const __m128i lo = sliceOf(s0), hi = sliceOf(s1);
        const __m128i top0 = _mm_add_epi32(rowOf(r0), c0), top1 = _mm_add_epi32(rowOf(r0), c1);
        const __m128i bot0 = _mm_add_epi32(rowOf(r1), c0), bot1 = _mm_add_epi32(rowOf(r1), c1);
        _mm_store_si128(reinterpret_cast<__m128i*>(a0), floats(_mm_add_epi32(lo, top0)));
        _mm_store_si128(reinterpret_cast<__m128i*>(b0), floats(_mm_add_epi32(lo, top1)));
        _mm_store_si128(reinterpret_cast<__m128i*>(c0s), floats(_mm_add_epi32(lo, bot0)));
        _mm_store_si128(reinterpret_cast<__m128i*>(d0), floats(_mm_add_epi32(lo, bot1)));
        _mm_store_si128(reinterpret_cast<__m128i*>(a1), floats(_mm_add_epi32(hi, top0)));
        _mm_store_si128(reinterpret_cast<__m128i*>(b1), floats(_mm_add_epi32(hi, top1)));
        _mm_store_si128(reinterpret_cast<__m128i*>(c1s), floats(_mm_add_epi32(hi, bot0)));
        _mm_store_si128(reinterpret_cast<__m128i*>(d1), floats(_mm_add_epi32(hi, bot1)));
        const float* g = reinterpret_cast<const float*>(grid.data());
        auto at = [g](int32_t i) { return _mm_loadu_ps(g + i); };
        float* o = reinterpret_cast<float*>(out);
        // Pixel j's weights spread from their lanes; its three channels stored with a fourth
        // float that is the next pixel's red, written next (the inputs were all read above).
        auto pixel = [&]<int j>() {
            constexpr int lane = _MM_SHUFFLE(j, j, j, j);
            const __m128 v00 = _mm_shuffle_ps(w00, w00, lane), v10 = _mm_shuffle_ps(w10, w10, lane),
                         v01 = _mm_shuffle_ps(w01, w01, lane), v11 = _mm_shuffle_ps(w11, w11, lane);
            auto sample = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
                return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(at(a), v00), _mm_mul_ps(at(b), v10)),
                                             _mm_mul_ps(at(c), v01)),
                                  _mm_mul_ps(at(d), v11));
            };
            const __m128 p0 = sample(a0[j], b0[j], c0s[j], d0[j]), p1 = sample(a1[j], b1[j], c1s[j], d1[j]);
            const __m128 v = _mm_add_ps(p0, _mm_mul_ps(_mm_shuffle_ps(f, f, lane), _mm_sub_ps(p1, p0)));
            if constexpr (j < 3) {
                _mm_storeu_ps(o + 3 * j, v);
            } else {
                _mm_storel_pi(reinterpret_cast<__m64*>(o + 9), v);
                _mm_store_ss(o + 11, _mm_movehl_ps(v, v));
            }
        };
        pixel.template operator()<0>();
        pixel.template operator()<1>();
        pixel.template operator()<2>();
        pixel.template operator()<3>();
    }

    // The same lookup for eight pixels in AVX2 lanes, where the processor has them: the axes,
    // cells and weights of the eight side by side, then two pixels at a time, each in its half
    // of the lanes, with the operations of lookup4 in its order (AVX2 without FMA: the same bits).
    // Grid points are loaded as halves, not gathered (gathers are slow on AMD's processors).
    [[gnu::target("avx2")]] void lookup8(const P* in, P* out) const {
        const float* src = reinterpret_cast<const float*>(in);
        const lanes::RGB4 lo4 = lanes::loadRGB4(src), hi4 = lanes::loadRGB4(src + 12);
        const __m256 zero = _mm256_setzero_ps(), two = _mm256_set1_ps(2.0f), scale = _mm256_set1_ps(50.79365f);
        const __m256 tR = axis8(_mm256_set_m128(hi4.r, lo4.r), zero, two, scale);
        const __m256 tG = axis8(_mm256_set_m128(hi4.g, lo4.g), zero, two, scale);
        const __m256 tB = axis8(_mm256_set_m128(hi4.b, lo4.b), zero, two, scale);
        const __m256 n = _mm256_set1_ps(float(N)), last = _mm256_set1_ps(float(N - 1)), one = _mm256_set1_ps(1.0f);
        const __m256i lastI = _mm256_set1_epi32(N - 1), oneI = _mm256_set1_epi32(1), nI = _mm256_set1_epi32(N);
        const __m256i tBi = _mm256_cvttps_epi32(tB);
        const __m256i s0 = select8(_mm256_castps_si256(_mm256_cmp_ps(tB, n, _CMP_LT_OQ)), tBi, lastI);
        const __m256 tB1 = _mm256_add_ps(tB, one);
        const __m256i s1 = select8(_mm256_castps_si256(_mm256_cmp_ps(tB1, n, _CMP_LT_OQ)), _mm256_cvttps_epi32(tB1), lastI);
        const __m256 x = _mm256_min_ps(tR, last), y = _mm256_min_ps(tG, last);
        const __m256i c0 = _mm256_cvttps_epi32(x), r0 = _mm256_cvttps_epi32(y);
        const __m256i c0n = _mm256_add_epi32(c0, oneI), r0n = _mm256_add_epi32(r0, oneI);
        const __m256i c1 = select8(_mm256_cmpgt_epi32(nI, c0n), c0n, c0), r1 = select8(_mm256_cmpgt_epi32(nI, r0n), r0n, r0);
        const __m256 fx = _mm256_sub_ps(x, _mm256_cvtepi32_ps(c0)), fy = _mm256_sub_ps(y, _mm256_cvtepi32_ps(r0));
        const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
        const __m256 w00 = _mm256_mul_ps(gx, gy), w10 = _mm256_mul_ps(fx, gy), w01 = _mm256_mul_ps(gx, fy),
                     w11 = _mm256_mul_ps(fx, fy), f = _mm256_sub_ps(tB, _mm256_cvtepi32_ps(tBi));
        const __m256i lo = _mm256_slli_epi32(s0, 2 * kLog2N), hi = _mm256_slli_epi32(s1, 2 * kLog2N);
        const __m256i top0 = _mm256_add_epi32(_mm256_slli_epi32(r0, kLog2N), c0);
        alignas(32) int32_t base[8], dC[8], dR[8], dS[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(base), floats8(_mm256_add_epi32(lo, top0)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(dC), floats8(_mm256_sub_epi32(c1, c0)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(dR), floats8(_mm256_slli_epi32(_mm256_sub_epi32(r1, r0), kLog2N)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(dS), floats8(_mm256_sub_epi32(hi, lo)));
        const float* g = reinterpret_cast<const float*>(grid.data());
        float* o = reinterpret_cast<float*>(out);
        pair8<0>(g, base, dC, dR, dS, w00, w10, w01, w11, f, o);
        pair8<2>(g, base, dC, dR, dS, w00, w10, w01, w11, f, o);
        pair8<4>(g, base, dC, dR, dS, w00, w10, w01, w11, f, o);
        pair8<6>(g, base, dC, dR, dS, w00, w10, w01, w11, f, o);
    }

    P lookup(const P& p) const {
        if constexpr (kVectorLookup) {
            const P in[4] = {p, p, p, p};
            P out[4];
            lookup4(in, out);
            return out[0];
        } else {
            return lookupScalar(p);
        }
    }

    void applyPixels(P* pixels, size_t count) const {
        if (count == 0) return;
        loops::parallelFor(tbb::blocked_range<size_t>(0, count, 1), [&](const tbb::blocked_range<size_t>& range) {
            size_t i = range.begin();
            if constexpr (kVectorLookup) {
                if (lanes8::available())
                    for (; i + 8 <= range.end(); i += 8) lookup8(pixels + i, pixels + i);
                for (; i + 4 <= range.end(); i += 4) lookup4(pixels + i, pixels + i);
            }
            for (; i != range.end(); ++i) pixels[i] = lookup(pixels[i]);
        });
    }

private:
    [[gnu::target("avx2"), gnu::always_inline]] static __m256 axis8(__m256 v, __m256 zero, __m256 two, __m256 scale) {
        return _mm256_and_ps(_mm256_cmp_ps(v, zero, _CMP_GT_OQ),
                             _mm256_mul_ps(_mm256_sqrt_ps(_mm256_sqrt_ps(_mm256_min_ps(v, two))), scale));
    }
    [[gnu::target("avx2"), gnu::always_inline]] static __m256i select8(__m256i mask, __m256i a, __m256i b) {
        return _mm256_or_si256(_mm256_and_si256(mask, a), _mm256_andnot_si256(mask, b));
    }
    [[gnu::target("avx2"), gnu::always_inline]] static __m256i floats8(__m256i i) {
        return _mm256_add_epi32(_mm256_slli_epi32(i, 1), i);
    }
    // Pixels j and j + 1 blended and stored, each in its half of the lanes. A pixel's eight grid
    // points are its first one and steps along the three axes (0 at a clamped edge), which the
    // addressing adds, instead of eight offsets taken out of the lanes. Each store's fourth
    // float is the next pixel's red, written next (the inputs were all read before).
    template <int j>
    [[gnu::target("avx2"), gnu::always_inline]] static void pair8(const float* g, const int32_t* base, const int32_t* dC,
                                                                  const int32_t* dR, const int32_t* dS, __m256 w00,
                                                                  __m256 w10, __m256 w01, __m256 w11, __m256 f,
                                                                  float* o) {
        const __m256i lane = _mm256_setr_epi32(j, j, j, j, j + 1, j + 1, j + 1, j + 1);
        const __m256 v00 = _mm256_permutevar8x32_ps(w00, lane), v10 = _mm256_permutevar8x32_ps(w10, lane),
                     v01 = _mm256_permutevar8x32_ps(w01, lane), v11 = _mm256_permutevar8x32_ps(w11, lane);
        const float* a = g + base[j];
        const float* b = g + base[j + 1];
        const long ca = dC[j], cb = dC[j + 1], ra = dR[j], rb = dR[j + 1], sa = dS[j], sb = dS[j + 1];
        const float* ar = a + ra;
        const float* br = b + rb;
        const float* as = a + sa;
        const float* bs = b + sb;
        const float* asr = as + ra;
        const float* bsr = bs + rb;
        const __m256 p0 = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_loadu2_m128(b, a), v00), _mm256_mul_ps(_mm256_loadu2_m128(b + cb, a + ca), v10)),
                          _mm256_mul_ps(_mm256_loadu2_m128(br, ar), v01)),
            _mm256_mul_ps(_mm256_loadu2_m128(br + cb, ar + ca), v11));
        const __m256 p1 = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_loadu2_m128(bs, as), v00), _mm256_mul_ps(_mm256_loadu2_m128(bs + cb, as + ca), v10)),
                          _mm256_mul_ps(_mm256_loadu2_m128(bsr, asr), v01)),
            _mm256_mul_ps(_mm256_loadu2_m128(bsr + cb, asr + ca), v11));
        const __m256 v = _mm256_add_ps(p0, _mm256_mul_ps(_mm256_permutevar8x32_ps(f, lane), _mm256_sub_ps(p1, p0)));
        _mm_storeu_ps(o + 3 * j, _mm256_castps256_ps128(v));
        const __m128 second = _mm256_extractf128_ps(v, 1);
        if constexpr (j < 6) {
            _mm_storeu_ps(o + 3 * (j + 1), second);
        } else {
            _mm_storel_pi(reinterpret_cast<__m64*>(o + 21), second);
            _mm_store_ss(o + 23, _mm_movehl_ps(second, second));
        }
    }

public:
    // 3 MiB, made for each development: on huge pages (its first writes were a tenth of a
    // development's page faults).
    LargeVector<P> grid;
    bool needsRebuild = true;
};

using PixelStep = std::function<void(PixelRGB<float>*, size_t)>;
using ColorLut = lut_rgb<64, PixelRGB<float>, lut_mapper_sqrt, lut_mapper_sqrtInv, PixelStep>;

}  // namespace vexa
