#pragma once

#include <cstddef>
#include <cstdint>

namespace accelerate {

// A view of pixels: `height` rows of `width` pixels, `rowBytes` apart.
struct Buffer {
    void* data = nullptr;
    size_t height = 0;
    size_t width = 0;
    size_t rowBytes = 0;
};

// Result codes; every other value is a failure.
enum Error : long {
    NoError = 0,
    InvalidParameter = -21772,
    BufferSizeMismatch = -21773,
    NullPointerArgument = -21776,
};

// dst = src * scale + offset per 16-bit sample; `width` counts samples here. Both buffers hold
// the same number of rows and samples.
Error convert16UToF(const Buffer& src, const Buffer& dst, float offset, float scale);

// Quarter turns of ARGB float pixels (four floats a pixel): 1 counter-clockwise, 2 half a
// turn, 3 clockwise. The destination has the turned size; a 90-degree turn swaps it.
Error rotate90ARGBFFFF(const Buffer& src, const Buffer& dst, int rotation);
// Rows upside down.
Error verticalReflectARGBFFFF(const Buffer& src, const Buffer& dst);
// Each row mirrored left to right.
Error horizontalReflectARGBFFFF(const Buffer& src, const Buffer& dst);

}  // namespace accelerate
