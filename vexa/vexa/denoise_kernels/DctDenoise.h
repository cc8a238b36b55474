#pragma once

// Hard-threshold denoise in the 8x8 DCT domain over randomly jittered, heavily overlapping
// windows (positions follow the C library's rand(), which is neither seeded nor restored), with
// the separable orthonormal DCT kernels. flag 1 is forward, -1 inverse.
extern "C" {
void DCT1D(float* src, float* dst, int flag);
void DCT1D16(float* src, float* dst, int flag);
void DCT2D8x8(float* block, int flag);
void DCT2D16x16(float* block, int flag);
// ARGB float pixels: channels 1..3 are denoised, channel 0 of out is left as it was.
void fdct_denoise(const float* in, float* out, int width, int height, float sigma);
void fdct_denoise_gray(const float* in, float* out, int width, int height, float sigma);
}
