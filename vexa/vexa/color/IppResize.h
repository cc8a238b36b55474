#pragma once

#include <vexa/core/Geometry.h>

namespace ipp {
enum IppiInterpolationType : int;
}

namespace vexa {

// The library's choice of resampling filter; 0 lets resizeIpp choose from the sizes.
enum InterpolationType : int32_t {
    InterpolationType_Auto = 0,
    InterpolationType_Nearest = 1,
    InterpolationType_Linear = 2,
    InterpolationType_Cubic = 3,
    InterpolationType_Lanczos = 4,
    InterpolationType_Super = 5,
};

// Resamples the source rectangle (the empty rectangle: the whole source) of tightly packed
// float pixels with 1 or 3 channels into the whole destination. Writes a diagnostic and
// returns false, leaving the destination as it was, when the rectangle is larger than the
// source, the channel count is unsupported or the filter refuses the sizes.
bool ippResize(const void* src, Size srcSize, void* dst, Size dstSize, int channels,
               ipp::IppiInterpolationType type, bool antialiasing, Rect srcRect);

// The library's resampling entry point. Type 0 picks nearest neighbour unless `smooth`,
// and then Lanczos or super-sampling from the sizes. When the chosen filter refuses,
// the destination is filled by nearest-neighbour sampling of the whole source and the
// result is still true: only a channel count other than 1 and 3 fails.
bool resizeIpp(const void* src, Size srcSize, void* dst, Size dstSize, int channels, bool smooth,
               InterpolationType type = InterpolationType_Auto, const Rect& srcRect = Rect());

}  // namespace vexa
