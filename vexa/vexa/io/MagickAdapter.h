#pragma once

// The few Magick++ calls whose form differs between ImageMagick 6 (Debian's Q16 build) and
// ImageMagick 7, so that readers and writers never test the version themselves.

#include <cassert>  // ahead of Magick++, which would otherwise declare assert inside its namespace
#include <cstddef>
#include <cstdint>
#include <string>
#include <mutex>
#include <vector>

#include <Magick++.h>

#include <Platform/Memory/LargeBlocks.h>

#include <vexa/core/Geometry.h>
#include <vexa/image/MagickCacheLock.h>
#include <vexa/image/model/ImageReaderTypes.h>

namespace vexa::magick {

// Initialises ImageMagick once per process (its warnings and errors go to the library log);
// every call brings its resource limits in line with the pixel budget.
void initialize(const std::string& path = std::string());
// ImageMagick's resource limits (area, width, height, memory, map, disk) from pixelBudget().
void limitResources();


// Colour channels plus alpha: 1 or 2 for grey, 3 or 4 for RGB, 4 or 5 for CMYK.
int channelCount(const Magick::Image& image);
// Composites the image over its background colour and drops the alpha channel.
void removeAlpha(Magick::Image& image);
// Pings the file (no pixel decode). Warnings go to the library log after `warningPrefix`
// and count as success; on an error its text is put in `error` and the result is false.
bool ping(Magick::Image& image, const std::string& path, std::string& error, const char* warningPrefix = "");
// The same from the file's bytes, read already: told by its name as the file would be.
bool ping(Magick::Image& image, const std::string& path, const std::vector<uint8_t>& bytes, std::string& error,
          const char* warningPrefix = "");
// Drops alpha and turns anything but three colour channels into RGB.
void toThreeChannels(Magick::Image& image);
// The whole image as interleaved 16-bit samples of `map` ("RGB", "R"); a camera's preview is
// 8 MB of them, on huge pages.
blocks::LargeVector<uint16_t> pixels16(const Magick::Image& image, const char* map);
// Pixel density for both axes.
void setDensity(Magick::Image& image, double x, double y);
// The ICC profile carried by the image; empty when there is none.
Magick::Blob iccProfile(const Magick::Image& image);
void setIccProfile(Magick::Image& image, const void* data, size_t length);
// Bytes of any raster format ImageMagick knows, as interleaved 16-bit RGB: the stated size is
// checked against the pixel budget before the decode. NoError with `rgb` and `size` set, else
// the reader's failure code, reported.
ImageReaderErrorCode decodeBlob(const void* data, size_t length, std::vector<uint16_t>& rgb, Size& size);
// Whether pixels keep values outside [0, 1] (a build with floating-point quanta).
constexpr bool keepsHighDynamicRange() {
#if defined(MAGICKCORE_HDRI_ENABLE) && MAGICKCORE_HDRI_ENABLE
    return true;
#else
    return false;
#endif
}

}  // namespace vexa::magick
