#include <vexa/color/KelvraToSRGB.h>

#include <emmintrin.h>

#include <vexa/imaging/SimdLanes.h>

#include <algorithm>
#include <cmath>

namespace {

inline __m128 ps(float v) { return _mm_set1_ps(v); }
using vexa::lanes::select;

// _mm_shuffle_ps with the lanes named in the order they land: {a[i0], a[i1], b[i2], b[i3]}.
#define VX_SHUF(a, b, i0, i1, i2, i3) _mm_shuffle_ps((a), (b), _MM_SHUFFLE(i3, i2, i1, i0))

}  // namespace

namespace {

// N vectors at a time, each step across all of them, so that the N polynomial chains run
// side by side instead of one waiting on the next.
#define VX_EACH for (int i = 0; i < N; ++i)

template <int N>
[[gnu::always_inline]] inline void logN(__m128* v) {
    const __m128 one = ps(1.0f);
    __m128 invalid[N], e[N], x[N], z[N], y[N];
    VX_EACH {
        invalid[i] = _mm_cmple_ps(v[i], _mm_setzero_ps());
        x[i] = _mm_max_ps(v[i], _mm_castsi128_ps(_mm_set1_epi32(0x00800000)));  // smallest normal
        const __m128i e32 = _mm_sub_epi32(_mm_srli_epi32(_mm_castps_si128(x[i]), 23), _mm_set1_epi32(0x7f));
        x[i] = _mm_or_ps(_mm_and_ps(x[i], _mm_castsi128_ps(_mm_set1_epi32(~0x7f800000))), ps(0.5f));  // [0.5, 1)
        e[i] = _mm_add_ps(_mm_cvtepi32_ps(e32), one);
        // Mantissa into [sqrt(1/2), sqrt(2)) so the polynomial sees |x - 1| small.
        const __m128 small = _mm_cmplt_ps(x[i], ps(0.707106781186547524f));
        const __m128 extra = _mm_and_ps(x[i], small);
        x[i] = _mm_add_ps(_mm_sub_ps(x[i], one), extra);
        e[i] = _mm_sub_ps(e[i], _mm_and_ps(one, small));
        z[i] = _mm_mul_ps(x[i], x[i]);
        y[i] = ps(7.0376836292e-2f);
    }
    for (float c : {-1.1514610310e-1f, 1.1676998740e-1f, -1.2420140846e-1f, 1.4249322787e-1f, -1.6668057665e-1f,
                    2.0000714765e-1f, -2.4999993993e-1f, 3.3333331174e-1f}) {
        const __m128 k = ps(c);
        VX_EACH y[i] = _mm_add_ps(_mm_mul_ps(y[i], x[i]), k);
    }
    VX_EACH {
        y[i] = _mm_mul_ps(_mm_mul_ps(y[i], x[i]), z[i]);
        y[i] = _mm_sub_ps(y[i], _mm_mul_ps(z[i], ps(0.5f)));
        x[i] = _mm_add_ps(_mm_add_ps(x[i], y[i]), _mm_mul_ps(e[i], ps(0.6931472f)));
        v[i] = _mm_or_ps(x[i], invalid[i]);  // NaN where the input is not positive
    }
}

template <int N>
[[gnu::always_inline]] inline void expN(__m128* v) {
    const __m128 one = ps(1.0f);
    __m128 x[N], fx[N], z[N], y[N];
    VX_EACH {
        x[i] = _mm_max_ps(_mm_min_ps(v[i], ps(88.3762626647949f)), ps(-88.3762626647949f));
        fx[i] = _mm_add_ps(_mm_mul_ps(x[i], ps(1.44269504088896341f)), ps(0.5f));
        // floor without SSE4.1: truncate, then step down where truncation went up.
        const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(fx[i]));
        fx[i] = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, fx[i]), one));
        x[i] = _mm_sub_ps(x[i], _mm_mul_ps(fx[i], ps(0.693359375f)));
        x[i] = _mm_sub_ps(x[i], _mm_mul_ps(fx[i], ps(-2.12194440e-4f)));
        z[i] = _mm_mul_ps(x[i], x[i]);
        y[i] = ps(1.9875691500e-4f);
    }
    for (float c : {1.3981999507e-3f, 8.3334519073e-3f, 4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f}) {
        const __m128 k = ps(c);
        VX_EACH y[i] = _mm_add_ps(_mm_mul_ps(y[i], x[i]), k);
    }
    VX_EACH {
        y[i] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(y[i], z[i]), x[i]), one);
        const __m128i n = _mm_add_epi32(_mm_cvttps_epi32(fx[i]), _mm_set1_epi32(0x7f));
        v[i] = _mm_mul_ps(y[i], _mm_castsi128_ps(_mm_slli_epi32(n, 23)));
    }
}

#if defined(__x86_64__)
// logN and expN on eight lanes, step for step (no fused multiply-adds, the same comparisons):
// the same bits in every lane.
#define VX_EACH8 for (int i = 0; i < N; ++i)
[[VX_LANES8]] inline __m256 ps8(float v) { return _mm256_set1_ps(v); }

template <int N>
[[VX_LANES8]] inline void logN8(__m256* v) {
    const __m256 one = ps8(1.0f);
    __m256 invalid[N], e[N], x[N], z[N], y[N];
    VX_EACH8 {
        invalid[i] = _mm256_cmp_ps(v[i], _mm256_setzero_ps(), _CMP_LE_OS);
        x[i] = _mm256_max_ps(v[i], _mm256_castsi256_ps(_mm256_set1_epi32(0x00800000)));
        const __m256i e32 = _mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(x[i]), 23), _mm256_set1_epi32(0x7f));
        x[i] = _mm256_or_ps(_mm256_and_ps(x[i], _mm256_castsi256_ps(_mm256_set1_epi32(~0x7f800000))), ps8(0.5f));
        e[i] = _mm256_add_ps(_mm256_cvtepi32_ps(e32), one);
        const __m256 small = _mm256_cmp_ps(x[i], ps8(0.707106781186547524f), _CMP_LT_OS);
        const __m256 extra = _mm256_and_ps(x[i], small);
        x[i] = _mm256_add_ps(_mm256_sub_ps(x[i], one), extra);
        e[i] = _mm256_sub_ps(e[i], _mm256_and_ps(one, small));
        z[i] = _mm256_mul_ps(x[i], x[i]);
        y[i] = ps8(7.0376836292e-2f);
    }
    for (float c : {-1.1514610310e-1f, 1.1676998740e-1f, -1.2420140846e-1f, 1.4249322787e-1f, -1.6668057665e-1f,
                    2.0000714765e-1f, -2.4999993993e-1f, 3.3333331174e-1f}) {
        const __m256 k = ps8(c);
        VX_EACH8 y[i] = _mm256_add_ps(_mm256_mul_ps(y[i], x[i]), k);
    }
    VX_EACH8 {
        y[i] = _mm256_mul_ps(_mm256_mul_ps(y[i], x[i]), z[i]);
        y[i] = _mm256_sub_ps(y[i], _mm256_mul_ps(z[i], ps8(0.5f)));
        x[i] = _mm256_add_ps(_mm256_add_ps(x[i], y[i]), _mm256_mul_ps(e[i], ps8(0.6931472f)));
        v[i] = _mm256_or_ps(x[i], invalid[i]);
    }
}

template <int N>
[[VX_LANES8]] inline void expN8(__m256* v) {
    const __m256 one = ps8(1.0f);
    __m256 x[N], fx[N], z[N], y[N];
    VX_EACH8 {
        x[i] = _mm256_max_ps(_mm256_min_ps(v[i], ps8(88.3762626647949f)), ps8(-88.3762626647949f));
        fx[i] = _mm256_add_ps(_mm256_mul_ps(x[i], ps8(1.44269504088896341f)), ps8(0.5f));
        const __m256 t = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(fx[i]));
        fx[i] = _mm256_sub_ps(t, _mm256_and_ps(_mm256_cmp_ps(t, fx[i], _CMP_GT_OS), one));
        x[i] = _mm256_sub_ps(x[i], _mm256_mul_ps(fx[i], ps8(0.693359375f)));
        x[i] = _mm256_sub_ps(x[i], _mm256_mul_ps(fx[i], ps8(-2.12194440e-4f)));
        z[i] = _mm256_mul_ps(x[i], x[i]);
        y[i] = ps8(1.9875691500e-4f);
    }
    for (float c : {1.3981999507e-3f, 8.3334519073e-3f, 4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f}) {
        const __m256 k = ps8(c);
        VX_EACH8 y[i] = _mm256_add_ps(_mm256_mul_ps(y[i], x[i]), k);
    }
    VX_EACH8 {
        y[i] = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(y[i], z[i]), x[i]), one);
        const __m256i n = _mm256_add_epi32(_mm256_cvttps_epi32(fx[i]), _mm256_set1_epi32(0x7f));
        v[i] = _mm256_mul_ps(y[i], _mm256_castsi256_ps(_mm256_slli_epi32(n, 23)));
    }
}
#endif

}  // namespace

__m128 log_ps(__m128 x) {
    logN<1>(&x);
    return x;
}

__m128 exp_ps(__m128 x) {
    expN<1>(&x);
    return x;
}

namespace {

// Shared by the three trigonometric entry points: octant reduction and both polynomials.
struct Octant {
    __m128 sinPoly, cosPoly, useSin;  // useSin: lanes where the sine polynomial gives sin
    __m128i j;
};

Octant reduce(__m128 ax) {
    Octant o;
    __m128i j = _mm_cvttps_epi32(_mm_mul_ps(ax, ps(1.27323954473516f)));
    j = _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), _mm_set1_epi32(~1));  // up to even
    const __m128 y = _mm_cvtepi32_ps(j);
    const __m128 x = _mm_add_ps(ax, _mm_mul_ps(y, ps(-0.7853982f)));
    const __m128 z = _mm_mul_ps(x, x);
    __m128 c = ps(2.443315711809948e-5f);
    c = _mm_add_ps(_mm_mul_ps(c, z), ps(-1.388731625493765e-3f));
    c = _mm_add_ps(_mm_mul_ps(c, z), ps(4.166664568298827e-2f));
    c = _mm_mul_ps(_mm_mul_ps(c, z), z);
    c = _mm_add_ps(_mm_sub_ps(c, _mm_mul_ps(z, ps(0.5f))), ps(1.0f));
    __m128 s = ps(-1.9515295891e-4f);
    s = _mm_add_ps(_mm_mul_ps(s, z), ps(8.3321608736e-3f));
    s = _mm_add_ps(_mm_mul_ps(s, z), ps(-1.6666654611e-1f));
    s = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s, z), x), x);
    o.sinPoly = s;
    o.cosPoly = c;
    o.j = j;
    o.useSin = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(j, _mm_set1_epi32(2)), _mm_setzero_si128()));
    return o;
}

const __m128 kSignMask = _mm_castsi128_ps(_mm_set1_epi32(int(0x80000000u)));

__m128 sinSign(__m128 x, const Octant& o) {
    const __m128 swap = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(o.j, _mm_set1_epi32(4)), 29));
    return _mm_xor_ps(_mm_and_ps(x, kSignMask), swap);
}

__m128 cosSign(const Octant& o) {
    const __m128i j = _mm_sub_epi32(o.j, _mm_set1_epi32(2));
    return _mm_castsi128_ps(_mm_slli_epi32(_mm_andnot_si128(j, _mm_set1_epi32(4)), 29));
}

}  // namespace

__m128 sin_ps(__m128 x) {
    const Octant o = reduce(_mm_andnot_ps(kSignMask, x));
    return _mm_xor_ps(select(o.useSin, o.sinPoly, o.cosPoly), sinSign(x, o));
}

__m128 cos_ps(__m128 x) {
    const Octant o = reduce(_mm_andnot_ps(kSignMask, x));
    // cos(x) = sin(x + pi/2): the octant moves by two, so the polynomial roles swap.
    return _mm_xor_ps(select(o.useSin, o.cosPoly, o.sinPoly), cosSign(o));
}

void sincos_ps(__m128 x, __m128* s, __m128* c) {
    const Octant o = reduce(_mm_andnot_ps(kSignMask, x));
    *s = _mm_xor_ps(select(o.useSin, o.sinPoly, o.cosPoly), sinSign(x, o));
    *c = _mm_xor_ps(select(o.useSin, o.cosPoly, o.sinPoly), cosSign(o));
}

namespace vexa {

mat3 operator*(const mat3& a, const mat3& b) {
    mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k) s += a(i, k) * b(k, j);
            r(i, j) = s;
        }
    return r;
}

const mat3 kKelvraToSRGBMatrix{{2.033699f, -0.727523f, -0.308183f,  //
                                -0.228732f, 1.231791f, -0.000867f,  //
                                -0.008519f, -0.153235f, 1.161342f}};

namespace {

const __m128 kM[9] = {ps(kKelvraToSRGBMatrix.m[0]), ps(kKelvraToSRGBMatrix.m[1]), ps(kKelvraToSRGBMatrix.m[2]),
                      ps(kKelvraToSRGBMatrix.m[3]), ps(kKelvraToSRGBMatrix.m[4]), ps(kKelvraToSRGBMatrix.m[5]),
                      ps(kKelvraToSRGBMatrix.m[6]), ps(kKelvraToSRGBMatrix.m[7]), ps(kKelvraToSRGBMatrix.m[8])};

// Integer outputs clamp to [0, 1] on both sides of the matrix; float outputs keep values
// outside it, along the linear segment below the threshold and the power above 1.
template <bool Clamp>
inline float decode(float x) {
    if constexpr (Clamp) x = std::clamp(x, 0.0f, 1.0f);
    return x > 0.04045f ? std::pow((x + 0.055f) * 0.94786733f, 2.4f) : x * 0.07739938f;
}

template <bool Clamp>
inline float encode(float v) {
    if constexpr (Clamp) v = std::clamp(v, 0.0f, 1.0f);
    if (v <= 0.0031308f) return 12.92f * v;
    const float scaled = std::pow(v, 0.41666666f) * 1.055f;
    return scaled - 0.055f;  // just below 1 for v = 1 in single precision
}

template <bool Clamp>
inline PixelRGB<float> convert(const PixelRGB<float>& p) {
    const float r = decode<Clamp>(p.r), g = decode<Clamp>(p.g), b = decode<Clamp>(p.b);
    const float* m = kKelvraToSRGBMatrix.m;
    return {encode<Clamp>(m[0] * r + m[1] * g + m[2] * b), encode<Clamp>(m[3] * r + m[4] * g + m[5] * b),
            encode<Clamp>(m[6] * r + m[7] * g + m[8] * b)};
}

// G groups of four interleaved pixels (3 G vectors) in, converted interleaved pixels out.
template <int G, bool Clamp>
[[gnu::always_inline]] inline void convertGroups(const float* in, __m128* out) {
    constexpr int N = 3 * G;
    __m128 c[N], base[N], linear[N];  // c: R of every group, then G, then B
    for (int k = 0; k < G; ++k) {
        const __m128 a = _mm_loadu_ps(in + 12 * k), b = _mm_loadu_ps(in + 12 * k + 4), d = _mm_loadu_ps(in + 12 * k + 8);
        // a = r0 g0 b0 r1, b = g1 b1 r2 g2, d = b2 r3 g3 b3
        c[k] = VX_SHUF(VX_SHUF(a, a, 0, 3, 0, 3), VX_SHUF(b, d, 2, 2, 1, 1), 0, 1, 0, 2);
        c[G + k] = VX_SHUF(VX_SHUF(a, b, 1, 1, 0, 0), VX_SHUF(b, d, 3, 3, 2, 2), 0, 2, 0, 2);
        c[2 * G + k] = VX_SHUF(VX_SHUF(a, b, 2, 2, 1, 1), VX_SHUF(d, d, 0, 0, 3, 3), 0, 2, 0, 2);
    }
    // Decode: x > 0.04045 ? ((x + 0.055) / 1.055)^2.4 : x / 12.92, the power as exp(2.4 log).
    // Lanes at or below the threshold (negative ones too) take the linear branch, so the NaN
    // a non-positive base gives is never selected.
    VX_EACH {
        if constexpr (Clamp) c[i] = _mm_min_ps(_mm_max_ps(c[i], _mm_setzero_ps()), ps(1.0f));
        base[i] = _mm_mul_ps(_mm_add_ps(c[i], ps(0.055f)), ps(0.94786733f));
    }
    logN<N>(base);
    VX_EACH base[i] = _mm_mul_ps(base[i], ps(2.4f));
    expN<N>(base);
    VX_EACH linear[i] = select(_mm_cmpgt_ps(c[i], ps(0.04045f)), base[i], _mm_mul_ps(c[i], ps(0.07739938f)));
    for (int k = 0; k < G; ++k) {
        const __m128 r = linear[k], g = linear[G + k], b = linear[2 * G + k];
        for (int row = 0; row < 3; ++row)
            c[row * G + k] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(kM[3 * row], r), _mm_mul_ps(kM[3 * row + 1], g)),
                                        _mm_mul_ps(kM[3 * row + 2], b));
    }
    // Encode; a negative lane's log is NaN, but such lanes take the linear branch. The clamp of
    // integer outputs comes after encoding.
    VX_EACH base[i] = c[i];
    logN<N>(base);
    VX_EACH base[i] = _mm_mul_ps(base[i], ps(0.41666666f));
    expN<N>(base);
    VX_EACH {
        const __m128 curve = _mm_sub_ps(_mm_mul_ps(base[i], ps(1.055f)), ps(0.055f));
        const __m128 e = select(_mm_cmpgt_ps(c[i], ps(0.0031308f)), curve, _mm_mul_ps(c[i], ps(12.92f)));
        c[i] = Clamp ? _mm_min_ps(_mm_max_ps(e, _mm_setzero_ps()), ps(1.0f)) : e;
    }
    for (int k = 0; k < G; ++k) {
        const __m128 R = c[k], Gr = c[G + k], B = c[2 * G + k];
        out[3 * k] = VX_SHUF(VX_SHUF(R, Gr, 0, 1, 0, 1), VX_SHUF(B, R, 0, 0, 1, 1), 0, 2, 0, 2);
        out[3 * k + 1] = VX_SHUF(VX_SHUF(Gr, B, 1, 2, 1, 2), VX_SHUF(R, Gr, 2, 2, 2, 2), 0, 2, 0, 2);
        out[3 * k + 2] = VX_SHUF(VX_SHUF(B, R, 2, 3, 3, 3), VX_SHUF(Gr, B, 3, 3, 3, 3), 0, 2, 0, 2);
    }
}

#if defined(__x86_64__)
// convertGroups on G groups of eight pixels (24 G floats in and out, interleaved), the same
// steps lane for lane: the same bits.
template <int G, bool Clamp>
[[VX_LANES8]] inline void convertGroups8(const float* in, float* out) {
    constexpr int N = 3 * G;
    using vexa::lanes8::select;
    __m256 c[N], base[N], linear[N];  // c: R of every group, then G, then B
    for (int k = 0; k < G; ++k) vexa::lanes8::loadRGB8(in + 24 * k, c[k], c[G + k], c[2 * G + k]);
    VX_EACH8 {
        if constexpr (Clamp) c[i] = _mm256_min_ps(_mm256_max_ps(c[i], _mm256_setzero_ps()), ps8(1.0f));
        base[i] = _mm256_mul_ps(_mm256_add_ps(c[i], ps8(0.055f)), ps8(0.94786733f));
    }
    logN8<N>(base);
    VX_EACH8 base[i] = _mm256_mul_ps(base[i], ps8(2.4f));
    expN8<N>(base);
    VX_EACH8 linear[i] = select(_mm256_cmp_ps(c[i], ps8(0.04045f), _CMP_GT_OS), base[i], _mm256_mul_ps(c[i], ps8(0.07739938f)));
    const float* m = vexa::kKelvraToSRGBMatrix.m;
    for (int k = 0; k < G; ++k) {
        const __m256 r = linear[k], g = linear[G + k], b = linear[2 * G + k];
        for (int row = 0; row < 3; ++row)
            c[row * G + k] = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ps8(m[3 * row]), r), _mm256_mul_ps(ps8(m[3 * row + 1]), g)),
                                           _mm256_mul_ps(ps8(m[3 * row + 2]), b));
    }
    VX_EACH8 base[i] = c[i];
    logN8<N>(base);
    VX_EACH8 base[i] = _mm256_mul_ps(base[i], ps8(0.41666666f));
    expN8<N>(base);
    VX_EACH8 {
        const __m256 curve = _mm256_sub_ps(_mm256_mul_ps(base[i], ps8(1.055f)), ps8(0.055f));
        const __m256 e = select(_mm256_cmp_ps(c[i], ps8(0.0031308f), _CMP_GT_OS), curve, _mm256_mul_ps(c[i], ps8(12.92f)));
        c[i] = Clamp ? _mm256_min_ps(_mm256_max_ps(e, _mm256_setzero_ps()), ps8(1.0f)) : e;
    }
    for (int k = 0; k < G; ++k) vexa::lanes8::storeRGB8(out + 24 * k, c[k], c[G + k], c[2 * G + k]);
}

// The blocks' pixels [0, count) a multiple of sixteen (float and 8-bit outputs) or eight
// (16-bit) on eight lanes; the integer outputs are rounded and packed as the four-lane road does.
[[gnu::target("avx2")]] void floatsEights(const float* in, float* out, unsigned long count) {
    for (unsigned long i = 0; i + 16 <= count; i += 16, in += 48, out += 48) convertGroups8<2, false>(in, out);
}

[[gnu::target("avx2")]] void bytesEights(const float* in, unsigned char* out, unsigned long count) {
    const __m128 scale = ps(255.0f);
    alignas(32) float v[48];
    for (unsigned long i = 0; i + 16 <= count; i += 16, in += 48, out += 48) {
        convertGroups8<2, true>(in, v);
        __m128i q[12];
        for (int j = 0; j < 12; ++j) q[j] = _mm_cvtps_epi32(_mm_mul_ps(_mm_load_ps(v + 4 * j), scale));
        for (int s = 0; s < 3; ++s) {
            const __m128i lo = _mm_packs_epi32(q[4 * s], q[4 * s + 1]);
            const __m128i hi = _mm_packs_epi32(q[4 * s + 2], q[4 * s + 3]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * s), _mm_packus_epi16(lo, hi));
        }
    }
}

[[gnu::target("avx2")]] void shortsEights(const float* in, unsigned short* out, unsigned long count) {
    const __m128 scale = ps(65535.0f);
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i bias16 = _mm_set1_epi16(short(0x8000));
    alignas(32) float v[48];
    for (unsigned long i = 0; i + 16 <= count; i += 16, in += 48, out += 48) {
        convertGroups8<2, true>(in, v);
        __m128i q[12];
        for (int j = 0; j < 12; ++j) q[j] = _mm_sub_epi32(_mm_cvtps_epi32(_mm_mul_ps(_mm_load_ps(v + 4 * j), scale)), bias32);
        for (int s = 0; s < 6; ++s) {
            const __m128i packed = _mm_xor_si128(_mm_packs_epi32(q[2 * s], q[2 * s + 1]), bias16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * s), packed);
        }
    }
}
#endif

}  // namespace

void KelvraRGB_To_sRGB(const PixelRGB<float>* src, PixelRGB<float>* dst, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i) dst[i] = convert<false>(src[i]);
}

void KelvraRGB_To_sRGB(const PixelRGB<float>* src, PixelRGB<unsigned char>* dst, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i) {
        const PixelRGB<float> p = convert<true>(src[i]);
        dst[i] = {(unsigned char)(int)(p.r * 255.0f), (unsigned char)(int)(p.g * 255.0f),
                  (unsigned char)(int)(p.b * 255.0f)};
    }
}

void KelvraRGB_To_sRGB(const PixelRGB<float>* src, PixelRGB<unsigned short>* dst, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i) {
        const PixelRGB<float> p = convert<true>(src[i]);
        dst[i] = {(unsigned short)(int)(p.r * 65535.0f), (unsigned short)(int)(p.g * 65535.0f),
                  (unsigned short)(int)(p.b * 65535.0f)};
    }
}

void KelvraRGB_To_sRGB_SIMD(const PixelRGB<float>* src, PixelRGB<float>* dst, unsigned long count) {
    unsigned long done = 0;
#if defined(__x86_64__)
    if (lanes8::available()) {
        done = count / 16 * 16;
        floatsEights(&src->r, &dst->r, done);
    }
#endif
    KelvraRGB_To_sRGB_Lanes4(src + done, dst + done, count - done);
}

void KelvraRGB_To_sRGB_SIMD(const PixelRGB<float>* src, PixelRGB<unsigned char>* dst, unsigned long count) {
    unsigned long done = 0;
#if defined(__x86_64__)
    if (lanes8::available()) {
        done = count / 16 * 16;
        bytesEights(&src->r, &dst->r, done);
    }
#endif
    KelvraRGB_To_sRGB_Lanes4(src + done, dst + done, count - done);
}

void KelvraRGB_To_sRGB_SIMD(const PixelRGB<float>* src, PixelRGB<unsigned short>* dst, unsigned long count) {
    unsigned long done = 0;
#if defined(__x86_64__)
    if (lanes8::available()) {
        done = count / 16 * 16;
        shortsEights(&src->r, &dst->r, done);
    }
#endif
    KelvraRGB_To_sRGB_Lanes4(src + done, dst + done, count - done);
}

void KelvraRGB_To_sRGB_Lanes4(const PixelRGB<float>* src, PixelRGB<float>* dst, unsigned long count) {
    const float* in = &src->r;
    float* out = &dst->r;
    unsigned long i = 0;
    __m128 v[6];
    for (; i + 8 <= count; i += 8, in += 24, out += 24) {  // two blocks side by side
        convertGroups<2, false>(in, v);
        for (int k = 0; k < 6; ++k) _mm_storeu_ps(out + 4 * k, v[k]);
    }
    for (; i + 4 <= count; i += 4, in += 12, out += 12) {
        convertGroups<1, false>(in, v);
        for (int k = 0; k < 3; ++k) _mm_storeu_ps(out + 4 * k, v[k]);
    }
}

void KelvraRGB_To_sRGB_Lanes4(const PixelRGB<float>* src, PixelRGB<unsigned char>* dst, unsigned long count) {
    const float* in = &src->r;
    auto* out = reinterpret_cast<unsigned char*>(dst);
    const __m128 scale = ps(255.0f);
    for (unsigned long i = 0; i + 16 <= count; i += 16, in += 48, out += 48) {
        __m128i q[12];
        __m128 v[12];
        convertGroups<4, true>(in, v);
        for (int j = 0; j < 12; ++j) q[j] = _mm_cvtps_epi32(_mm_mul_ps(v[j], scale));  // nearest, ties even
        for (int s = 0; s < 3; ++s) {
            const __m128i lo = _mm_packs_epi32(q[4 * s], q[4 * s + 1]);
            const __m128i hi = _mm_packs_epi32(q[4 * s + 2], q[4 * s + 3]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * s), _mm_packus_epi16(lo, hi));
        }
    }
}

void KelvraRGB_To_sRGB_Lanes4(const PixelRGB<float>* src, PixelRGB<unsigned short>* dst, unsigned long count) {
    const float* in = &src->r;
    auto* out = reinterpret_cast<unsigned short*>(dst);
    const __m128 scale = ps(65535.0f);
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i bias16 = _mm_set1_epi16(short(0x8000));
    for (unsigned long i = 0; i + 8 <= count; i += 8, in += 24, out += 24) {
        __m128i q[6];
        __m128 v[6];
        convertGroups<2, true>(in, v);
        for (int j = 0; j < 6; ++j) q[j] = _mm_sub_epi32(_mm_cvtps_epi32(_mm_mul_ps(v[j], scale)), bias32);
        // Unsigned 16-bit packing with SSE2: pack signed around the mid-point, then shift back.
        for (int s = 0; s < 3; ++s) {
            const __m128i packed = _mm_xor_si128(_mm_packs_epi32(q[2 * s], q[2 * s + 1]), bias16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * s), packed);
        }
    }
}

}  // namespace vexa
