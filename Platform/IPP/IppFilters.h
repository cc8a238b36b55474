#pragma once

#include <Platform/IPP/IppTypes.h>

namespace ipp {

// Filters on interleaved 32-bit float images of 1 or 3 channels; steps are in bytes. Source
// and destination may be the same buffer. Borders are replicated unless stated.

// Gaussian of kernelSize taps (odd, at least 3), weights exp(-d^2 / 2 sigma^2) normalised;
// sigma <= 0 gives the identity.
IppStatus filterGaussian32f(const float* src, int srcStep, float* dst, int dstStep, IppiSize size, int channels,
                            int kernelSize, float sigma);

// Mean over a mask.width x mask.height box on each pixel. The anchor is ((w - 1) / 2, (h - 1) / 2),
// so an even side reaches one pixel further right (down) than left (up): 8 covers -3 .. +4.
IppStatus filterBox32f(const float* src, int srcStep, float* dst, int dstStep, IppiSize size, int channels,
                       IppiSize mask);

// Sum of kernel[j][i] x src(x + i - ax, y + j - ay) with the kernel in direct (row-major,
// top-left first) order and the anchor a = ((w - 1) / 2, (h - 1) / 2).
IppStatus filterBorder32f(const float* src, int srcStep, float* dst, int dstStep, IppiSize size, int channels,
                          const float* kernel, IppiSize kernelSize);

// Rotation by `angle` degrees counter-clockwise (as seen with y pointing down) about the
// origin, then the shift: x' = x cos + y sin + xShift, y' = -x sin + y cos + yShift.
IppStatus getRotateTransform(double angle, double xShift, double yShift, double coeffs[2][3]);

// Forward affine warp with bilinear sampling: dst(x', y') = src(x, y). Destination pixels
// whose source position lies outside the source are taken from the edge with
// ippBorderRepl, and left as they were with ippBorderInMem (nothing outside the source
// buffer is ever read).
IppStatus warpAffineLinear32f(const float* src, int srcStep, IppiSize srcSize, float* dst, int dstStep,
                              IppiSize dstSize, int channels, const double coeffs[2][3], IppiBorderType border);

}  // namespace ipp
