#pragma once

#include <cstddef>

#include <vexa/core/PixelTypes.h>

typedef void* cmsHPROFILE;

namespace vexa {

// The built-in ICC profile whose file name equals `name` exactly, with its byte count through
// `size`. Unknown names give null and size 0; a null `size` gives null and writes nothing.
const unsigned char* find_embedded_ICCProfile(const char* name, unsigned long* size);

// Points `bytes` at the built-in profile of the colour space and returns its size; 0 with
// `bytes` null and a diagnostic for a type that names no colour space.
size_t getEmbeddedColorProfile(const void*& bytes, ImageDataColorProfileType type);

// Opens a profile given as bytes for a float transform; the caller closes it with
// cmsCloseProfile. A built-in profile whose curve is stored sampled opens with that curve in
// closed form instead: Little CMS clips sampled curves to [0, 1] in float transforms but
// carries values outside it through parametric curves and matrices. Null when the bytes do
// not open.
cmsHPROFILE openUnboundedProfile(const void* bytes, size_t size);

}  // namespace vexa
