#pragma once

#include <cstdint>

#include <Platform/ImageIO/Image.h>

// Turns a platform image to an EXIF orientation (1 to 8). Class methods only.
class VXImageOrientationProcessor {
public:
    // Null when the image cannot be turned.
    static imageio::ImageRef createImageByApplyingOrientation(uint32_t orientation, const imageio::ImageRef& toImage);
};
