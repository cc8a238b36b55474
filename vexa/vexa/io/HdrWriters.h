#pragma once

#include <string>

#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

// Writers that keep values above 1, for builds of ImageMagick that would clip them.
// OpenEXR with half-float RGBA (alpha 1); values beyond the half range are limited to it.
bool writeOpenExr(const ImageData& image, const std::string& path);
// Radiance RGBE, flat scanlines; negative and non-finite values are written as 0.
bool writeRadiance(const ImageData& image, const std::string& path);

}  // namespace vexa
