#pragma once

#include <string>

#include <Platform/ImageIO/Image.h>

#include "Platform/Foundation/Value.h"

class QWidget;

// The one entry point of the sharing framework: the sheet over the given window, with the
// application's consumer credentials and the photo's metadata (camera, lens, Exif, position).
class VX500px {
public:
    // False when it cannot be shown (no window, no image, or no consumer credentials).
    static bool show500pxInWindow(QWidget* window, imageio::ImageRef imageToLoad, const std::string& imageName,
                                  const std::string& apiKey, const std::string& apiSecret, const ns::Dictionary& userInfo);
};
