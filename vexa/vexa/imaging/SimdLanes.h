#pragma once

// Small SSE2 helpers for loops that take four values at a time and must give the bits of the
// plain one-value code: each helper does what its scalar counterpart does, ties, NaN and signed
// zeros included.

#if defined(__SSE2__)
#include <emmintrin.h>

namespace vexa::lanes {

// mask ? a : b, lane by lane.
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// std::clamp(v, lo, hi): v < lo ? lo : (hi < v ? hi : v). maxps(a, b) is a > b ? a : b and minps
// a < b ? a : b, NaN and signed zeros included: the same choices in two instructions.
inline __m128 clamp(__m128 v, __m128 lo, __m128 hi) { return _mm_min_ps(hi, _mm_max_ps(lo, v)); }

// vexa::luma(r, g, b), in its order of operations.
inline __m128 luma(__m128 r, __m128 g, __m128 b) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.299f), r), _mm_mul_ps(_mm_set1_ps(0.587f), g)),
                      _mm_mul_ps(_mm_set1_ps(0.114f), b));
}

// Four neighbouring RGB pixels (12 floats, any alignment) as their three channels, and back.
struct RGB4 {
    __m128 r, g, b;
};
inline RGB4 loadRGB4(const float* p) {
    const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
    // a = r0 g0 b0 r1, b = g1 b1 r2 g2, c = b2 r3 g3 b3
    const __m128 r = _mm_shuffle_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 0, 0)),
                                    _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 g = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                                    _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 bl = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                                     _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    return {r, g, bl};
}
inline void storeRGB4(float* p, const RGB4& v) {
    const __m128 a = _mm_shuffle_ps(_mm_shuffle_ps(v.r, v.g, _MM_SHUFFLE(0, 0, 0, 0)),
                                    _mm_shuffle_ps(v.b, v.r, _MM_SHUFFLE(1, 1, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps(_mm_shuffle_ps(v.g, v.b, _MM_SHUFFLE(1, 1, 1, 1)),
                                    _mm_shuffle_ps(v.r, v.g, _MM_SHUFFLE(2, 2, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 c = _mm_shuffle_ps(_mm_shuffle_ps(v.b, v.r, _MM_SHUFFLE(3, 3, 2, 2)),
                                    _mm_shuffle_ps(v.g, v.b, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    _mm_storeu_ps(p, a);
    _mm_storeu_ps(p + 4, b);
    _mm_storeu_ps(p + 8, c);
}

// v > 0 ? v : 0 (NaN and -0 become +0).
inline __m128 positive(__m128 v) { return _mm_and_ps(_mm_cmpgt_ps(v, _mm_setzero_ps()), v); }

}  // namespace vexa::lanes

#endif

#if defined(__x86_64__)
#include <immintrin.h>

// The same on eight lanes, for loops chosen at run time where the processor has AVX2 (the build
// targets any x86-64): call them from functions built for AVX2 only.
#define VX_LANES8 gnu::target("avx2"), gnu::always_inline
namespace vexa::lanes8 {
// Whether this processor runs the eight-lane loops; asked once.
inline bool available() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// table[index] in each lane. The masked form with every lane set: the plain one reads an
// undefined register, which GCC 12 warns of.
[[VX_LANES8]] inline __m256 gather(const float* table, __m256i index) {
    return _mm256_mask_i32gather_ps(_mm256_setzero_ps(), table, index, _mm256_castsi256_ps(_mm256_set1_epi32(-1)), 4);
}
[[VX_LANES8]] inline __m256d gather(const double* table, __m128i index) {
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, index, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
}
// mask ? a : b, lane by lane, for a mask whose lanes are all set or all clear (a comparison's, or
// such masks combined): one blend, which reads only each lane's top bit.
[[VX_LANES8]] inline __m256 select(__m256 mask, __m256 a, __m256 b) { return _mm256_blendv_ps(b, a, mask); }
// lanes::clamp's choices.
[[VX_LANES8]] inline __m256 clamp(__m256 v, __m256 lo, __m256 hi) { return _mm256_min_ps(hi, _mm256_max_ps(lo, v)); }
// Eight neighbouring RGB pixels (24 floats, any alignment) as their three channels, pixel i in
// lane i, and back: pixels 0-3 in the low halves and 4-7 in the high ones, each half
// deinterleaved by five in-lane shuffles (a third of what two four-pixel loads take).
[[VX_LANES8]] inline void loadRGB8(const float* p, __m256& r, __m256& g, __m256& b) {
    const __m256 m0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(p + 12), 1);
    const __m256 m1 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 4)), _mm_loadu_ps(p + 16), 1);
    const __m256 m2 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 8)), _mm_loadu_ps(p + 20), 1);
    const __m256 xy = _mm256_shuffle_ps(m1, m2, _MM_SHUFFLE(2, 1, 3, 2));
    const __m256 yz = _mm256_shuffle_ps(m0, m1, _MM_SHUFFLE(1, 0, 2, 1));
    r = _mm256_shuffle_ps(m0, xy, _MM_SHUFFLE(2, 0, 3, 0));
    g = _mm256_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0));
    b = _mm256_shuffle_ps(yz, m2, _MM_SHUFFLE(3, 0, 3, 1));
}
[[VX_LANES8]] inline void storeRGB8(float* p, __m256 r, __m256 g, __m256 b) {
    const __m256 rg = _mm256_shuffle_ps(r, g, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 gb = _mm256_shuffle_ps(g, b, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 br = _mm256_shuffle_ps(b, r, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256 m0 = _mm256_shuffle_ps(rg, br, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 m1 = _mm256_shuffle_ps(gb, rg, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256 m2 = _mm256_shuffle_ps(br, gb, _MM_SHUFFLE(3, 1, 3, 1));
    _mm_storeu_ps(p, _mm256_castps256_ps128(m0));
    _mm_storeu_ps(p + 4, _mm256_castps256_ps128(m1));
    _mm_storeu_ps(p + 8, _mm256_castps256_ps128(m2));
    _mm_storeu_ps(p + 12, _mm256_extractf128_ps(m0, 1));
    _mm_storeu_ps(p + 16, _mm256_extractf128_ps(m1, 1));
    _mm_storeu_ps(p + 20, _mm256_extractf128_ps(m2, 1));
}
}  // namespace vexa::lanes8
#endif
