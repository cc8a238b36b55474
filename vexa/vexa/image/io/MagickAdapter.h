#pragma once

// The few Magick++ calls whose form differs between ImageMagick 6 (Debian's Q16 build) and
// ImageMagick 7, so that readers and writers never test the version themselves.

#include <cstddef>
#include <string>

#include <Magick++.h>

namespace vexa::magick {

// Initialises ImageMagick once per process; later calls do nothing.
void initialize(const std::string& path = std::string());

// Colour channels plus alpha: 1 or 2 for grey, 3 or 4 for RGB, 4 or 5 for CMYK.
int channelCount(const Magick::Image& image);
// Composites the image over its background colour and drops the alpha channel.
void removeAlpha(Magick::Image& image);
// Pixel density for both axes.
void setDensity(Magick::Image& image, double x, double y);
// The ICC profile carried by the image; empty when there is none.
Magick::Blob iccProfile(const Magick::Image& image);
void setIccProfile(Magick::Image& image, const void* data, size_t length);
// Whether pixels keep values outside [0, 1] (a build with floating-point quanta).
constexpr bool keepsHighDynamicRange() {
#if defined(MAGICKCORE_HDRI_ENABLE) && MAGICKCORE_HDRI_ENABLE
    return true;
#else
    return false;
#endif
}

}  // namespace vexa::magick
