#pragma once

#include <cstddef>

#include <vexa/core/PixelTypes.h>

namespace vexa {

// The built-in ICC profile whose file name equals `name` exactly, with its byte count through
// `size`. Unknown names give null and size 0; a null `size` gives null and writes nothing.
const unsigned char* find_embedded_ICCProfile(const char* name, unsigned long* size);

// Points `bytes` at the built-in profile of the colour space and returns its size; 0 with
// `bytes` null and a diagnostic for a type that names no colour space.
size_t getEmbeddedColorProfile(const void*& bytes, ImageDataColorProfileType type);

}  // namespace vexa
