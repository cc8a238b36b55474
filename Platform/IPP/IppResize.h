#pragma once

#include <Platform/IPP/IppTypes.h>

namespace ipp {

// Whether a resize of these sizes and kind can be set up. Refuses what the original library
// refuses: super-sampling that enlarges, linear or cubic sources smaller than 2 x 2, and
// Lanczos sources smaller than 4 x 4 (its kernel reaches two pixels each way).
IppStatus resizeCheck(IppiSize srcSize, IppiSize dstSize, IppiInterpolationType type, bool antialiasing);

// Resamples interleaved 32-bit float pixels (1 or 3 channels) of srcSize into dstSize.
// Steps are in bytes. Pixel centres map onto pixel centres; borders are replicated.
// Cubic is Catmull-Rom (B = 0, C = 0.5), Lanczos has 2 lobes, super-sampling averages the
// exact source area under each destination pixel. With antialiasing a shrinking filter is
// widened by the scale so that it low-passes before it samples.
IppStatus resize32f(const float* src, int srcStep, IppiSize srcSize, float* dst, int dstStep, IppiSize dstSize,
                    int channels, IppiInterpolationType type, bool antialiasing);

}  // namespace ipp
