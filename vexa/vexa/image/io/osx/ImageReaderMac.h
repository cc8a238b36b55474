#pragma once

#include <string>

#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

// The platform reading path's helpers.
class ImageReaderMac {
public:
    // Writes the picture as an 8-bit RGBA TIFF (channels limited to [0, 1], then x 255 and
    // truncated; alpha 255) whatever the extension of `path`, tagged with the sRGB profile for
    // sRGB pixels and the working-space profile for KelvraRGB pixels. False, with nothing left
    // at `path`, for any other colour space, an empty picture or a file that cannot be written;
    // no message, as befits a debug dump.
    static bool writeToFile(ImageDataPtrConst image, const std::string& path);
};

}  // namespace vexa
