#include <vexa/imaging/PowerLanes.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vexa {

#if defined(__x86_64__)
namespace {

// glibc's powf (2.28 on, from Arm's optimized-routines) for a normal positive x with
// |y log2(x)| < 126: log2(x) = k + log2(c) + log1p(z/c - 1)/ln2 from a 16-entry table of 1/c and
// log2(c) and a degree-5 polynomial, then 2^(y log2 x) = 2^(j/32) 2^r from a 32-entry table and a
// cubic, in double precision, rounded once to float. Its FMA build contracts each a*b + c of the
// polynomials and nothing else; the constants are the bits its tables hold.
alignas(32) constexpr double kInvC[16] = {
    0x1.661ec79f8f3bep+0, 0x1.571ed4aaf883dp+0, 0x1.49539f0f010b0p+0, 0x1.3c995b0b80385p+0,
    0x1.30d190c8864a5p+0, 0x1.25e227b0b8ea0p+0, 0x1.1bb4a4a1a343fp+0, 0x1.12358f08ae5bap+0,
    0x1.0953f419900a7p+0, 0x1.0000000000000p+0, 0x1.e608cfd9a47acp-1, 0x1.ca4b31f026aa0p-1,
    0x1.b2036576afce6p-1, 0x1.9c2d163a1aa2dp-1, 0x1.886e6037841edp-1, 0x1.767dcf5534862p-1,
};
alignas(32) constexpr double kLogC[16] = {
    -0x1.efec65b963019p-2, -0x1.b0b6832d4fca4p-2, -0x1.7418b0a1fb77bp-2, -0x1.39de91a6dcf7bp-2,
    -0x1.01d9bf3f2b631p-2, -0x1.97c1d1b3b7af0p-3, -0x1.2f9e393af3c9fp-3, -0x1.960cbbf788d5cp-4,
    -0x1.a6f9db6475fcep-5, 0x0.0p+0,              0x1.338ca9f24f53dp-4,  0x1.476a9543891bap-3,
    0x1.e840b4ac4e4d2p-3,  0x1.40645f0c6651cp-2,  0x1.88e9c2c1b9ff8p-2,  0x1.ce0a44eb17bccp-2,
};
constexpr double kLog2Poly[5] = {0x1.27616c9496e0bp-2, -0x1.71969a075c67ap-2, 0x1.ec70a6ca7baddp-2,
                                 -0x1.7154748bef6c8p-1, 0x1.71547652ab82bp+0};
// 2^(j/32) with j's share of the exponent field taken out (j << 47 is added back).
alignas(32) constexpr uint64_t kExp2[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51,
    0x3fef72b83c7d517b, 0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585,
    0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069,
    0x3fef5818dcfba487, 0x3fef7c97337b9b5f, 0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};
constexpr double kExp2Poly[3] = {0x1.c6af84b912394p-5, 0x1.ebfce50fac4f3p-3, 0x1.62e42ff0c52d6p-1};
constexpr double kExp2Shift = 0x1.8p+47;  // adding it rounds to a multiple of 1/32

#define VX_FMA_LANES gnu::target("avx2,fma")

[[VX_FMA_LANES, gnu::always_inline]] inline __m256d broadcast(double v) { return _mm256_set1_pd(v); }

// powf's value for four x (the lanes outside its ordinary case give something meaningless).
[[VX_FMA_LANES, gnu::always_inline]] inline __m128 power4(__m128 x, __m256d y) {
    const __m128i ix = _mm_castps_si128(x);
    const __m128i tmp = _mm_sub_epi32(ix, _mm_set1_epi32(0x3f330000));
    const __m128i i = _mm_and_si128(_mm_srli_epi32(tmp, 19), _mm_set1_epi32(15));
    const __m128i top = _mm_and_si128(tmp, _mm_set1_epi32(int32_t(0xff800000u)));
    const __m256d z = _mm256_cvtps_pd(_mm_castsi128_ps(_mm_sub_epi32(ix, top)));
    const __m256d k = _mm256_cvtepi32_pd(_mm_srai_epi32(top, 23));
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));  // the masked form: GCC 12 warns of the plain one
    const __m256d invc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), kInvC, i, all, 8);
    const __m256d logc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), kLogC, i, all, 8);

    const __m256d r = _mm256_fmadd_pd(z, invc, broadcast(-1.0));
    const __m256d y0 = _mm256_add_pd(logc, k);
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d a = _mm256_fmadd_pd(broadcast(kLog2Poly[0]), r, broadcast(kLog2Poly[1]));
    const __m256d p = _mm256_fmadd_pd(broadcast(kLog2Poly[2]), r, broadcast(kLog2Poly[3]));
    const __m256d r4 = _mm256_mul_pd(r2, r2);
    __m256d q = _mm256_fmadd_pd(broadcast(kLog2Poly[4]), r, y0);
    q = _mm256_fmadd_pd(p, r2, q);
    const __m256d log2x = _mm256_fmadd_pd(a, r4, q);

    __m256d ylogx = _mm256_mul_pd(y, log2x);
    // powf rounds the product before adding: keep the compiler from fusing it into the sums.
    asm("" : "+x"(ylogx));
    __m256d kd = _mm256_add_pd(ylogx, broadcast(kExp2Shift));
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, broadcast(kExp2Shift));
    const __m256d f = _mm256_sub_pd(ylogx, kd);
    const __m256i j = _mm256_and_si256(ki, _mm256_set1_epi64x(31));
    const __m256i t = _mm256_add_epi64(_mm256_i64gather_epi64(reinterpret_cast<const long long*>(kExp2), j, 8),
                                       _mm256_slli_epi64(ki, 47));
    const __m256d s = _mm256_castsi256_pd(t);
    const __m256d c = _mm256_fmadd_pd(broadcast(kExp2Poly[0]), f, broadcast(kExp2Poly[1]));
    const __m256d f2 = _mm256_mul_pd(f, f);
    __m256d e = _mm256_fmadd_pd(broadcast(kExp2Poly[2]), f, broadcast(1.0));
    e = _mm256_fmadd_pd(c, f2, e);
    return _mm256_cvtpd_ps(_mm256_mul_pd(e, s));
}

[[VX_FMA_LANES]] void powerLanes(const float* x, float* out, size_t n, float y) {
    const __m256d yd = _mm256_set1_pd(double(y));
    const __m128 lo = _mm_set1_ps(kPowerLanesLow), hi = _mm_set1_ps(kPowerLanesHigh);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(x + i);
        const int inside = _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(v, lo), _mm_cmplt_ps(v, hi)));
        const __m128 p = power4(v, yd);
        if (inside == 15) {
            _mm_storeu_ps(out + i, p);
            continue;
        }
        alignas(16) float a[4], r[4];
        _mm_store_ps(a, v);
        _mm_store_ps(r, p);
        for (int l = 0; l < 4; ++l) out[i + l] = (inside >> l & 1) ? r[l] : std::pow(a[l], y);
    }
    for (; i < n; ++i) out[i] = std::pow(x[i], y);
}

// Asked once: a processor glibc would send down its FMA road, and a libm whose powf gives
// these lanes' bits on a spread of arguments and exponents.
bool lanesUsable() {
    static const bool usable = [] {
        if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return false;
        const uint32_t first = std::bit_cast<uint32_t>(kPowerLanesLow), last = std::bit_cast<uint32_t>(kPowerLanesHigh);
        std::vector<float> xs, lanes;
        for (uint32_t b = first; b < last; b += 24571) xs.push_back(std::bit_cast<float>(b));
        lanes.resize(xs.size());
        for (float y : {0.41666666f, 0.43478262f, 2.4f, -1.5f}) {
            powerLanes(xs.data(), lanes.data(), xs.size(), y);
            for (size_t i = 0; i < xs.size(); ++i)
                if (std::bit_cast<uint32_t>(lanes[i]) != std::bit_cast<uint32_t>(std::pow(xs[i], y))) return false;
        }
        return true;
    }();
    return usable;
}

}  // namespace

bool powerLanesTaken(float y) {
    // |y log2(x)| stays below 80 over the range: powf's over- and underflow cases never arise.
    return y != 0.0f && std::fabs(y) <= 4.0f && lanesUsable();
}

void powerSpan(const float* x, float* out, size_t n, float y) {
    if (powerLanesTaken(y)) return powerLanes(x, out, n, y);
    for (size_t i = 0; i < n; ++i) out[i] = std::pow(x[i], y);
}

#else

bool powerLanesTaken(float) { return false; }

void powerSpan(const float* x, float* out, size_t n, float y) {
    for (size_t i = 0; i < n; ++i) out[i] = std::pow(x[i], y);
}

#endif

}  // namespace vexa
