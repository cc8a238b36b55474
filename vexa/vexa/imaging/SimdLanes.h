#pragma once

// Small SSE2 helpers for loops that take four values at a time and must give the bits of the
// plain one-value code: each helper does what its scalar counterpart does, ties, NaN and signed
// zeros included.

#if defined(__SSE2__)
#include <emmintrin.h>

namespace vexa::lanes {

// mask ? a : b, lane by lane.
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// std::clamp(v, lo, hi): v < lo ? lo : (hi < v ? hi : v).
inline __m128 clamp(__m128 v, __m128 lo, __m128 hi) {
    v = select(_mm_cmplt_ps(v, lo), lo, v);
    return select(_mm_cmplt_ps(hi, v), hi, v);
}

// vexa::luma(r, g, b), in its order of operations.
inline __m128 luma(__m128 r, __m128 g, __m128 b) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.299f), r), _mm_mul_ps(_mm_set1_ps(0.587f), g)),
                      _mm_mul_ps(_mm_set1_ps(0.114f), b));
}

}  // namespace vexa::lanes

#endif
