#pragma once

#include <cstdint>
#include <string>

#include <vexa/core/PixelTypes.h>

namespace vexa {

// How a picture is written out. Always passed as std::shared_ptr<ExportParameters>.
struct ExportParameters {
    std::string outputPath;  // the extension picks the format
    std::string sourcePath;  // its ICC profile is carried over with keepSourceProfile
    int32_t fileType = 0;    // 1-3 take quality, 7-8 take compression
    int32_t bitDepth = 8;    // 16, else 8
    double quality = 90;
    int32_t resolution = 72;
    int32_t resolutionUnit = 0;  // 0 pixels per inch, else per centimetre
    int32_t compression = 0;     // 1 RLE, 2 LZW, else none
    ImageDataColorProfileType colorProfile = ImageDataColorProfileType_sRGB;
    bool keepSourceProfile = false;
    float rotationAngle = 0;  // clockwise degrees
    bool flipHorizontal = false;
    bool flipVertical = false;
};

}  // namespace vexa
