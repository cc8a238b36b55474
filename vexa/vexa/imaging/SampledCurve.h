#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zaze {

// A float function tabulated over [0, 1] so that per-pixel code pays one multiply, a truncation
// and an interpolation. Above 1 the lookup stays flat (the last two samples are equal); below 0
// it extends the first segment.
class curve_t {
public:
    static constexpr int kSampleCount = 16384;

    curve_t() = default;
    // Samples f at i/16382 for i = 0..16382 in parallel (f must be safe to call concurrently);
    // an empty or throwing f propagates its exception and no curve is made.
    explicit curve_t(const std::function<float(float)>& f);

    float lookup(float x) const { return lookup(samples, x); }
#if defined(__SSE2__)
    // Four table positions as the lookup takes them: 0 unless p >= 0, m from m on, else p
    // truncated.
    static __m128i clampedIndex(__m128 p, int m) {
        __m128i index = _mm_cvttps_epi32(p);
        const __m128i atTop = _mm_castps_si128(_mm_cmpge_ps(p, _mm_set1_ps(float(m))));
        index = _mm_or_si128(_mm_and_si128(atTop, _mm_set1_epi32(m)), _mm_andnot_si128(atTop, index));
        return _mm_and_si128(_mm_castps_si128(_mm_cmpge_ps(p, _mm_setzero_ps())), index);
    }
    // lookup() of four values at once, by the same single-precision steps: the same bits.
    __m128 lookup(__m128 x) const {
        const int n = int(samples.size());
        if (n < 2) return _mm_set1_ps(n == 1 ? samples[0] : 0.0f);
        const int m = n - 2;
        const __m128 p = _mm_mul_ps(_mm_set1_ps(float(m)), x);
        const __m128i index = clampedIndex(p, m);
        alignas(16) int i[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
        const float* s = samples.data();
        // Each lane's two neighbouring samples in one load: lo and hi are the pairs' halves.
        auto pair = [s](int at) { return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(s + at)); };
        const __m128 ab = _mm_unpacklo_ps(pair(i[0]), pair(i[1])), cd = _mm_unpacklo_ps(pair(i[2]), pair(i[3]));
        const __m128 lo = _mm_movelh_ps(ab, cd), hi = _mm_movehl_ps(cd, ab);
        const __m128 w = _mm_sub_ps(p, _mm_cvtepi32_ps(index));
        return _mm_add_ps(_mm_mul_ps(w, hi), _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), w), lo));
    }
#endif
    static float lookup(const std::vector<float>& s, float x) {
        const int n = int(s.size());
        if (n < 2) return n == 1 ? s[0] : 0.0f;
        const int m = n - 2;
        const float p = float(m) * x;
        const int i = !(p >= 0.0f) ? 0 : p >= float(m) ? m : int(p);
        const float w = p - float(i);
        return w * s[size_t(i) + 1] + (1.0f - w) * s[size_t(i)];
    }

    std::vector<float> samples;
};

// A sampled curve continued above the knee 0.85 by the straight line through its values at
// 0.85 and 1, so that values past 1 keep rising instead of flattening.
class curve_ext_t : public curve_t {
public:
    static constexpr float kKnee = 0.85f;

    curve_ext_t() = default;
    explicit curve_ext_t(const std::function<float(float)>& f);

    float operator()(float t) const {
        if (t > knee) return kneeValue + (t - knee) * (endValue - kneeValue) / (1.0f - knee);
        return lookup(t);
    }
#if defined(__SSE2__)
    // The four values' operator(), by the same single-precision steps: the same bits.
    __m128 operator()(__m128 t) const {
        const __m128 above = _mm_cmpgt_ps(t, _mm_set1_ps(knee));
        const int lanesAbove = _mm_movemask_ps(above);
        if (lanesAbove == 0) return lookup(t);  // the common case: no lane needs the line
        const __m128 line = _mm_add_ps(_mm_set1_ps(kneeValue),
                                       _mm_div_ps(_mm_mul_ps(_mm_sub_ps(t, _mm_set1_ps(knee)), _mm_set1_ps(endValue - kneeValue)),
                                                  _mm_set1_ps(1.0f - knee)));
        if (lanesAbove == 0xF) return line;
        return _mm_or_ps(_mm_and_ps(above, line), _mm_andnot_ps(above, lookup(t)));
    }
#endif

    float knee = kKnee;
    float kneeValue = 0.0f;
    float endValue = 0.0f;
};

#if defined(__x86_64__)
// operator() of eight values, inlined into the callers' AVX2 loops (chosen at run time: the build
// targets any x86-64, whose operator() such a loop can only call). Lane for lane the four-value
// steps, the samples read in pairs as there: the same bits.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 curve_ext_lookup8(const curve_ext_t& c, __m256 t) {
    const int n = int(c.samples.size());
    const __m256 above = _mm256_cmp_ps(t, _mm256_set1_ps(c.knee), _CMP_GT_OQ);
    const int lanesAbove = _mm256_movemask_ps(above);
    __m256 line = _mm256_setzero_ps();
    if (lanesAbove != 0) {
        line = _mm256_add_ps(_mm256_set1_ps(c.kneeValue),
                             _mm256_div_ps(_mm256_mul_ps(_mm256_sub_ps(t, _mm256_set1_ps(c.knee)),
                                                         _mm256_set1_ps(c.endValue - c.kneeValue)),
                                           _mm256_set1_ps(1.0f - c.knee)));
        if (lanesAbove == 0xFF) return line;
    }
    __m256 looked;
    if (n < 2) {
        looked = _mm256_set1_ps(n == 1 ? c.samples[0] : 0.0f);
    } else {
        const int m = n - 2;
        const __m256 p = _mm256_mul_ps(_mm256_set1_ps(float(m)), t);
        __m256i index = _mm256_cvttps_epi32(p);
        const __m256i atTop = _mm256_castps_si256(_mm256_cmp_ps(p, _mm256_set1_ps(float(m)), _CMP_GE_OQ));
        index = _mm256_or_si256(_mm256_and_si256(atTop, _mm256_set1_epi32(m)), _mm256_andnot_si256(atTop, index));
        index = _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(p, _mm256_setzero_ps(), _CMP_GE_OQ)), index);
        // The places two lanes to a 64-bit move (none is negative): half the extractions.
        const __m128i low = _mm256_castsi256_si128(index), high = _mm256_extracti128_si256(index, 1);
        const uint64_t i01 = uint64_t(_mm_cvtsi128_si64(low)), i23 = uint64_t(_mm_extract_epi64(low, 1));
        const uint64_t i45 = uint64_t(_mm_cvtsi128_si64(high)), i67 = uint64_t(_mm_extract_epi64(high, 1));
        const float* s = c.samples.data();
        auto pair = [s](uint64_t at) { return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(s + at)); };
        auto pairs = [&](uint64_t two) { return _mm_unpacklo_ps(pair(uint32_t(two)), pair(two >> 32)); };
        const __m128 ab = pairs(i01), cd = pairs(i23);
        const __m128 ef = pairs(i45), gh = pairs(i67);
        const __m256 lo = _mm256_set_m128(_mm_movelh_ps(ef, gh), _mm_movelh_ps(ab, cd));
        const __m256 hi = _mm256_set_m128(_mm_movehl_ps(gh, ef), _mm_movehl_ps(cd, ab));
        const __m256 w = _mm256_sub_ps(p, _mm256_cvtepi32_ps(index));
        looked = _mm256_add_ps(_mm256_mul_ps(w, hi), _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), w), lo));
    }
    if (lanesAbove == 0) return looked;
    return _mm256_or_ps(_mm256_and_ps(above, line), _mm256_andnot_ps(above, looked));
}
#endif

}  // namespace zaze
