#include <vexa/color/KelvraToSRGB.h>

#include <emmintrin.h>

#include <vexa/imaging/SimdLanes.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

inline __m128 ps(float v) { return _mm_set1_ps(v); }
using vexa::lanes::select;

// _mm_shuffle_ps with the lanes named in the order they land: {a[i0], a[i1], b[i2], b[i3]}.
#define VX_SHUF(a, b, i0, i1, i2, i3) _mm_shuffle_ps((a), (b), _MM_SHUFFLE(i3, i2, i1, i0))

}  // namespace

namespace {

// The Cephes polynomials' coefficients, the highest first.
constexpr float kLogFirst = 7.0376836292e-2f;
constexpr float kLogTerms[] = {-1.1514610310e-1f, 1.1676998740e-1f, -1.2420140846e-1f, 1.4249322787e-1f,
                               -1.6668057665e-1f, 2.0000714765e-1f,  -2.4999993993e-1f, 3.3333331174e-1f};
constexpr float kExpFirst = 1.9875691500e-4f;
constexpr float kExpTerms[] = {1.3981999507e-3f, 8.3334519073e-3f, 4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f};

// The integer lanes beside four or eight float ones.
template <size_t Bytes> struct IntLanesOf;
template <> struct IntLanesOf<16> {
    using type = int32_t __attribute__((vector_size(16)));
    using unsigned_type = uint32_t __attribute__((vector_size(16)));
};
template <> struct IntLanesOf<32> {
    using type = int32_t __attribute__((vector_size(32)));
    using unsigned_type = uint32_t __attribute__((vector_size(32)));
};
template <class F> struct IntLanes : IntLanesOf<sizeof(F)> {};

// _mm_max_ps and _mm_min_ps on either width: a > b ? a : b and a < b ? a : b (the second of a
// NaN pair). SSE2 has no blend, so its four lanes take the instructions themselves.
// (In place, by reference: a 32-byte vector passed by value outside AVX code changes the ABI.)
template <class F> [[gnu::always_inline]] inline void keepLarger(F& a, const F& b) { a = a > b ? a : b; }
template <class F> [[gnu::always_inline]] inline void keepSmaller(F& a, const F& b) { a = a < b ? a : b; }
[[gnu::always_inline]] inline void keepLarger(__m128& a, const __m128& b) { a = _mm_max_ps(a, b); }
[[gnu::always_inline]] inline void keepSmaller(__m128& a, const __m128& b) { a = _mm_min_ps(a, b); }

// log and exp on N vectors of four or eight lanes (GCC's vector operations, which compile to the
// lanes of the function they are inlined into), each step across all of them, so that the N
// polynomial chains run side by side. log gives NaN for lanes that are not positive; exp
// saturates its input at +-88.3762626647949.
template <class F, int N>
[[gnu::always_inline]] inline void logLanes(F* v) {
    using I = typename IntLanes<F>::type;
    using U = typename IntLanes<F>::unsigned_type;
    const F one = F{} + 1.0f;
    const I smallestNormal = I{} + 0x00800000;
    F invalid[N], e[N], x[N], z[N], y[N];
    for (int i = 0; i < N; ++i) {
        invalid[i] = F(v[i] <= 0.0f);
        x[i] = v[i];
        keepLarger(x[i], F(smallestNormal));
        const I e32 = I(U(x[i]) >> 23) - 0x7f;
        x[i] = F((I(x[i]) & ~0x7f800000) | I(F{} + 0.5f));  // [0.5, 1)
        e[i] = __builtin_convertvector(e32, F) + one;
        // Mantissa into [sqrt(1/2), sqrt(2)) so the polynomial sees |x - 1| small.
        const I small = x[i] < 0.707106781186547524f;
        const F extra = F(I(x[i]) & small);
        x[i] = (x[i] - one) + extra;
        e[i] = e[i] - F(I(one) & small);
        z[i] = x[i] * x[i];
        y[i] = F{} + kLogFirst;
    }
    for (float c : kLogTerms)
        for (int i = 0; i < N; ++i) y[i] = y[i] * x[i] + c;
    for (int i = 0; i < N; ++i) {
        y[i] = (y[i] * x[i]) * z[i];
        y[i] = y[i] - z[i] * 0.5f;
        x[i] = (x[i] + y[i]) + e[i] * 0.6931472f;
        v[i] = F(I(x[i]) | I(invalid[i]));  // NaN where the input is not positive
    }
}

template <class F, int N>
[[gnu::always_inline]] inline void expLanes(F* v) {
    using I = typename IntLanes<F>::type;
    const F one = F{} + 1.0f;
    F x[N], fx[N], z[N], y[N];
    for (int i = 0; i < N; ++i) {
        x[i] = v[i];
        keepSmaller(x[i], F{} + 88.3762626647949f);
        keepLarger(x[i], F{} - 88.3762626647949f);
        fx[i] = x[i] * 1.44269504088896341f + 0.5f;
        // floor: truncate, then step down where truncation went up.
        const F t = __builtin_convertvector(__builtin_convertvector(fx[i], I), F);
        fx[i] = t - F(I(t > fx[i]) & I(one));
        x[i] = x[i] - fx[i] * 0.693359375f;
        x[i] = x[i] - fx[i] * -2.12194440e-4f;
        z[i] = x[i] * x[i];
        y[i] = F{} + kExpFirst;
    }
    for (float c : kExpTerms)
        for (int i = 0; i < N; ++i) y[i] = y[i] * x[i] + c;
    for (int i = 0; i < N; ++i) {
        y[i] = (y[i] * z[i] + x[i]) + one;
        const I n = __builtin_convertvector(fx[i], I) + 0x7f;
        v[i] = y[i] * F(n << 23);
    }
}

}  // namespace

__m128 log_ps(__m128 x) {
    logLanes<__m128, 1>(&x);
    return x;
}

__m128 exp_ps(__m128 x) {
    expLanes<__m128, 1>(&x);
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

// The conversion of 3 G vectors of four or eight lanes in place, R of every group, then G, then
// B (GCC's vector operations, as logLanes). Integer outputs clamp to [0, 1] on both sides of the
// matrix.
template <class F, int G, bool Clamp>
[[gnu::always_inline]] inline void convertLanes(F* c) {
    using I = typename IntLanes<F>::type;
    constexpr int N = 3 * G;
    const F zero = F{}, one = F{} + 1.0f;
    // a where the mask is set, else b, into `to` (in place: see keepLarger).
    const auto pick = [](F& to, const I& mask, const F& a, const F& b) { to = F((mask & I(a)) | (~mask & I(b))); };
    F base[N], linear[N];
    // Decode: x > 0.04045 ? ((x + 0.055) / 1.055)^2.4 : x / 12.92, the power as exp(2.4 log).
    // Lanes at or below the threshold (negative ones too) take the linear branch, so the NaN
    // a non-positive base gives is never selected.
    for (int i = 0; i < N; ++i) {
        if constexpr (Clamp) {
            keepLarger(c[i], zero);
            keepSmaller(c[i], one);
        }
        base[i] = (c[i] + 0.055f) * 0.94786733f;
    }
    logLanes<F, N>(base);
    for (int i = 0; i < N; ++i) base[i] = base[i] * 2.4f;
    expLanes<F, N>(base);
    for (int i = 0; i < N; ++i) pick(linear[i], c[i] > 0.04045f, base[i], c[i] * 0.07739938f);
    const float* m = vexa::kKelvraToSRGBMatrix.m;
    for (int k = 0; k < G; ++k) {
        const F r = linear[k], g = linear[G + k], b = linear[2 * G + k];
        for (int row = 0; row < 3; ++row)
            c[row * G + k] = ((F{} + m[3 * row]) * r + (F{} + m[3 * row + 1]) * g) + (F{} + m[3 * row + 2]) * b;
    }
    // Encode; a negative lane's log is NaN, but such lanes take the linear branch. The clamp of
    // integer outputs comes after encoding.
    for (int i = 0; i < N; ++i) base[i] = c[i];
    logLanes<F, N>(base);
    for (int i = 0; i < N; ++i) base[i] = base[i] * 0.41666666f;
    expLanes<F, N>(base);
    for (int i = 0; i < N; ++i) {
        pick(c[i], c[i] > 0.0031308f, base[i] * 1.055f - 0.055f, c[i] * 12.92f);
        if constexpr (Clamp) {
            keepLarger(c[i], zero);
            keepSmaller(c[i], one);
        }
    }
}

// G groups of four interleaved pixels (3 G vectors) in, converted interleaved pixels out.
template <int G, bool Clamp>
[[gnu::always_inline]] inline void convertGroups(const float* in, __m128* out) {
    __m128 c[3 * G];  // R of every group, then G, then B
    for (int k = 0; k < G; ++k) {
        const __m128 a = _mm_loadu_ps(in + 12 * k), b = _mm_loadu_ps(in + 12 * k + 4), d = _mm_loadu_ps(in + 12 * k + 8);
        // a = r0 g0 b0 r1, b = g1 b1 r2 g2, d = b2 r3 g3 b3
        c[k] = VX_SHUF(VX_SHUF(a, a, 0, 3, 0, 3), VX_SHUF(b, d, 2, 2, 1, 1), 0, 1, 0, 2);
        c[G + k] = VX_SHUF(VX_SHUF(a, b, 1, 1, 0, 0), VX_SHUF(b, d, 3, 3, 2, 2), 0, 2, 0, 2);
        c[2 * G + k] = VX_SHUF(VX_SHUF(a, b, 2, 2, 1, 1), VX_SHUF(d, d, 0, 0, 3, 3), 0, 2, 0, 2);
    }
    convertLanes<__m128, G, Clamp>(c);
    for (int k = 0; k < G; ++k) {
        const __m128 R = c[k], Gr = c[G + k], B = c[2 * G + k];
        out[3 * k] = VX_SHUF(VX_SHUF(R, Gr, 0, 1, 0, 1), VX_SHUF(B, R, 0, 0, 1, 1), 0, 2, 0, 2);
        out[3 * k + 1] = VX_SHUF(VX_SHUF(Gr, B, 1, 2, 1, 2), VX_SHUF(R, Gr, 2, 2, 2, 2), 0, 2, 0, 2);
        out[3 * k + 2] = VX_SHUF(VX_SHUF(B, R, 2, 3, 3, 3), VX_SHUF(Gr, B, 3, 3, 3, 3), 0, 2, 0, 2);
    }
}

// Sixteen converted pixels (twelve vectors of interleaved floats in [0, 1]) as 8-bit codes,
// rounded to nearest, ties even.
[[gnu::always_inline]] inline void storeBytes(const __m128* v, unsigned char* out) {
    __m128i q[12];
    for (int j = 0; j < 12; ++j) q[j] = _mm_cvtps_epi32(_mm_mul_ps(v[j], ps(255.0f)));
    for (int s = 0; s < 3; ++s) {
        const __m128i lo = _mm_packs_epi32(q[4 * s], q[4 * s + 1]);
        const __m128i hi = _mm_packs_epi32(q[4 * s + 2], q[4 * s + 3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * s), _mm_packus_epi16(lo, hi));
    }
}

// 4 n converted values (n vectors, n even) as 16-bit codes, rounded the same way. SSE2 packs
// only signed: around the mid-point, then shifted back.
[[gnu::always_inline]] inline void storeShorts(const __m128* v, int n, unsigned short* out) {
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i bias16 = _mm_set1_epi16(short(0x8000));
    for (int s = 0; 2 * s < n; ++s) {
        const __m128i a = _mm_sub_epi32(_mm_cvtps_epi32(_mm_mul_ps(v[2 * s], ps(65535.0f))), bias32);
        const __m128i b = _mm_sub_epi32(_mm_cvtps_epi32(_mm_mul_ps(v[2 * s + 1], ps(65535.0f))), bias32);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * s), _mm_xor_si128(_mm_packs_epi32(a, b), bias16));
    }
}

#if defined(__x86_64__)
// convertGroups on G groups of eight pixels (24 G floats in and out, interleaved).
template <int G, bool Clamp>
[[VX_LANES8]] inline void convertGroups8(const float* in, float* out) {
    __m256 c[3 * G];
    for (int k = 0; k < G; ++k) vexa::lanes8::loadRGB8(in + 24 * k, c[k], c[G + k], c[2 * G + k]);
    convertLanes<__m256, G, Clamp>(c);
    for (int k = 0; k < G; ++k) vexa::lanes8::storeRGB8(out + 24 * k, c[k], c[G + k], c[2 * G + k]);
}

// The blocks' pixels [0, count) a multiple of sixteen (float and 8-bit outputs) or eight
// (16-bit) on eight lanes; the integer outputs are rounded and packed as the four-lane road does.
[[gnu::target("avx2")]] void eights(const float* in, float* out, unsigned long count) {
    for (unsigned long i = 0; i + 16 <= count; i += 16, in += 48, out += 48) convertGroups8<2, false>(in, out);
}

[[gnu::target("avx2")]] void eights(const float* in, unsigned char* out, unsigned long count) {
    alignas(32) __m128 v[12];
    for (unsigned long i = 0; i + 16 <= count; i += 16, in += 48, out += 48) {
        convertGroups8<2, true>(in, reinterpret_cast<float*>(v));
        storeBytes(v, out);
    }
}

[[gnu::target("avx2")]] void eights(const float* in, unsigned short* out, unsigned long count) {
    alignas(32) __m128 v[12];
    for (unsigned long i = 0; i + 16 <= count; i += 16, in += 48, out += 48) {
        convertGroups8<2, true>(in, reinterpret_cast<float*>(v));
        storeShorts(v, 12, out);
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

namespace {

// The blocks on eight lanes where the processor has them, the rest on four.
template <typename Out>
void convertBlocks(const PixelRGB<float>* src, PixelRGB<Out>* dst, unsigned long count) {
    unsigned long done = 0;
#if defined(__x86_64__)
    if (lanes8::available()) {
        done = count / 16 * 16;
        eights(&src->r, &dst->r, done);
    }
#endif
    KelvraRGB_To_sRGB_Lanes4(src + done, dst + done, count - done);
}

}  // namespace

void KelvraRGB_To_sRGB_SIMD(const PixelRGB<float>* src, PixelRGB<float>* dst, unsigned long count) {
    convertBlocks(src, dst, count);
}
void KelvraRGB_To_sRGB_SIMD(const PixelRGB<float>* src, PixelRGB<unsigned char>* dst, unsigned long count) {
    convertBlocks(src, dst, count);
}
void KelvraRGB_To_sRGB_SIMD(const PixelRGB<float>* src, PixelRGB<unsigned short>* dst, unsigned long count) {
    convertBlocks(src, dst, count);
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
    for (unsigned long i = 0; i + 16 <= count; i += 16, in += 48, out += 48) {
        __m128 v[12];
        convertGroups<4, true>(in, v);
        storeBytes(v, out);
    }
}

void KelvraRGB_To_sRGB_Lanes4(const PixelRGB<float>* src, PixelRGB<unsigned short>* dst, unsigned long count) {
    const float* in = &src->r;
    auto* out = reinterpret_cast<unsigned short*>(dst);
    for (unsigned long i = 0; i + 8 <= count; i += 8, in += 24, out += 24) {
        __m128 v[6];
        convertGroups<2, true>(in, v);
        storeShorts(v, 6, out);
    }
}

}  // namespace vexa
