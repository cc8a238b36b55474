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

// A built-in profile in closed form: linear = curve(value) per channel, D50 XYZ = toXYZ ×
// linear (row-major, from the stored colorants). Power curves take negative values to 0, the
// sRGB curve continues its linear segment below 0; both continue their power above 1.
struct MatrixShaper {
    double toXYZ[9];
    enum Curve { Linear, Power, SRGB } curve;
    double gamma;  // Power only
};
// False for a type that names no built-in colour space.
bool builtinMatrixShaper(ImageDataColorProfileType type, MatrixShaper& shaper);
// An open profile's red, green and blue colorant tags as the columns of `toXYZ` (row-major, as
// MatrixShaper::toXYZ); false when a tag is missing.
bool readColorants(cmsHPROFILE h, double toXYZ[9]);

// Opens a profile given as bytes for a float transform; the caller closes it with
// cmsCloseProfile. A built-in profile whose curve is stored sampled opens with that curve in
// closed form instead: Little CMS clips sampled curves to [0, 1] in float transforms but
// carries values outside it through parametric curves and matrices. Null when the bytes do
// not open.
cmsHPROFILE openUnboundedProfile(const void* bytes, size_t size);

}  // namespace vexa
