#pragma once

#include <vexa/core/Geometry.h>
#include <vexa/core/PixelTypes.h>

namespace vexa {

// Filters on tightly packed float images; edge pixels are replicated. Failures of the
// filter layer print its status text to standard output and leave the destination as it
// was. Source and destination may be the same buffer.

// Gaussian of 2 max(1, ceil(radius)) + 1 taps and sigma 0.2601300519633807 x radius.
void GaussianBlurRGB(PixelRGB<float>* dst, const PixelRGB<float>* src, int width, int height, float radius);
void GaussianBlurF(float* dst, const float* src, int width, int height, float radius);

// Three box passes of 2 ceil(0.39 radius) + 1 pixels approximating the Gaussian of the radius;
// a radius of 0 or less copies.
void FastGaussianBlurRGB(PixelRGB<float>* dst, const PixelRGB<float>* src, int width, int height, float radius);
void FastGaussianBlurF(float* dst, const float* src, int width, int height, float radius);

// Gaussian with an explicit kernel size (1 and 2 become 3) and sigma; three channels only.
// Kernel size 0 returns false and writes nothing.
bool gaussianBlurIpp(const void* src, void* dst, Size size, int channels, int kernelSize, float sigma);

// 2-D correlation with a caller's kernel (row-major, anchor at ((w - 1) / 2, (h - 1) / 2));
// three channels only.
bool imageFilterIpp(const void* src, void* dst, Size size, int channels, const float* kernel, Size kernelSize);

// Not provided: always false.
bool imageConvolutionIpp(const void* src, void* dst, Size size, const float* kernel, Size kernelSize);

// Rotates a three-channel image by `angle` degrees about the origin, then shifts it, with
// bilinear sampling. Destination pixels that no source pixel reaches take the nearest edge
// pixel with `replicateBorders`, and are left as they were without.
bool warpAffineIpp(const void* src, Size srcSize, void* dst, Size dstSize, float angle, int xShift, int yShift,
                   bool replicateBorders);

}  // namespace vexa
