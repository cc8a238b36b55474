#pragma once

#include <vexa/core/Geometry.h>
#include <vexa/core/PixelTypes.h>

namespace vexa {

// Pixel data type of the colour-transform routines.
enum ImageDataType : int32_t {
    ImageDataType_8U = 0,
    ImageDataType_16U = 1,
    ImageDataType_32F = 2,
};

// Converts width x height three-channel pixels of `type` from the built-in profile of `from`
// to that of `to`. False, with a diagnostic, for a null buffer or when no transform between
// the two profiles can be built.
bool colorTransformIpp(const void* src, void* dst, ImageDataColorProfileType from, ImageDataColorProfileType to,
                       ImageDataType type, Size size);

}  // namespace vexa
