#pragma once

#include <string>

#include <memory>

#include <vexa/core/Geometry.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

// The reader's ways into the platform reading helper, for what only the system decodes (HEIC)
// and the queries the reader's own paths cannot answer.
// 0 with `image` set when a picture came back, else 4 (ReadFailed).
int readOld(const std::string& path, std::shared_ptr<Image>& image);
Size getImageSizeOld(const std::string& path);
// Longest side the larger of the size's width and height.
ImageDataPtr getThumbnailOld(const std::string& path, Size size);
int getColorDepthMac(const std::string& path);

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

// Whether a Shift key is held: there is no keyboard state below the application here, so never.
extern "C" bool isShiftPressed();
