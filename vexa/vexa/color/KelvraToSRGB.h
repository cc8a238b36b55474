#pragma once

#include <xmmintrin.h>

#include <vexa/core/PixelTypes.h>

// Four-lane single-precision maths after the Cephes polynomials. log_ps gives NaN for lanes
// that are not positive; exp_ps saturates its input at +-88.3762626647949.
__m128 log_ps(__m128 x);
__m128 exp_ps(__m128 x);
__m128 sin_ps(__m128 x);
__m128 cos_ps(__m128 x);
void sincos_ps(__m128 x, __m128* s, __m128* c);

namespace vexa {

// 3x3 matrix, row-major.
struct mat3 {
    float m[9] = {};
    float& operator()(int row, int col) { return m[row * 3 + col]; }
    float operator()(int row, int col) const { return m[row * 3 + col]; }
};
mat3 operator*(const mat3& a, const mat3& b);

// Linear KelvraRGB to linear sRGB.
extern const mat3 kKelvraToSRGBMatrix;

// Pixel-by-pixel conversion from the working space to sRGB; integer outputs truncate. Float
// outputs keep values outside [0, 1] (the curve's linear segment below 0, its power above 1);
// integer outputs clamp the input and the result to [0, 1].
void KelvraRGB_To_sRGB(const PixelRGB<float>* src, PixelRGB<float>* dst, unsigned long count);
void KelvraRGB_To_sRGB(const PixelRGB<float>* src, PixelRGB<unsigned char>* dst, unsigned long count);
void KelvraRGB_To_sRGB(const PixelRGB<float>* src, PixelRGB<unsigned short>* dst, unsigned long count);

// The same four pixels a vector, in blocks of 4 (float), 16 (8-bit) or 8 (16-bit) pixels:
// count must be a multiple of the block. Integer outputs round to nearest. Buffers need no
// particular alignment; src may equal dst for float output.
void KelvraRGB_To_sRGB_SIMD(const PixelRGB<float>* src, PixelRGB<float>* dst, unsigned long count);
void KelvraRGB_To_sRGB_SIMD(const PixelRGB<float>* src, PixelRGB<unsigned char>* dst, unsigned long count);
void KelvraRGB_To_sRGB_SIMD(const PixelRGB<float>* src, PixelRGB<unsigned short>* dst, unsigned long count);
// The same on four lanes, whatever the processor has: where it has AVX2 the calls above take
// eight pixels a vector, with the same bits.
void KelvraRGB_To_sRGB_Lanes4(const PixelRGB<float>* src, PixelRGB<float>* dst, unsigned long count);
void KelvraRGB_To_sRGB_Lanes4(const PixelRGB<float>* src, PixelRGB<unsigned char>* dst, unsigned long count);
void KelvraRGB_To_sRGB_Lanes4(const PixelRGB<float>* src, PixelRGB<unsigned short>* dst, unsigned long count);

}  // namespace vexa
