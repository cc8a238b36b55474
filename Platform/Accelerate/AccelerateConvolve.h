#pragma once

namespace accelerate {

// 2-D convolution of interleaved float pixels (1 or 4 channels, rows of width pixels, no gap)
// with a kernelHeight x kernelWidth kernel (odd sizes), taken as written:
// dst(x, y) = sum over (i, j) of kernel[i * kernelWidth + j] * src(x + j - kw/2, y + i - kh/2),
// positions outside the image replaced by the nearest edge pixel. Every channel is convolved
// alike. Returns false, writing nothing, for unsupported arguments. src and dst must differ.
bool convolveEdgeExtend(const float* src, float* dst, int width, int height, int channels, const float* kernel,
                        int kernelHeight, int kernelWidth);

}  // namespace accelerate
