#pragma once

#include <cstdint>
#include <string>

// The summary of a photo's camera record: plain storage, every field 0, false or empty at first.
struct VXExifInfo {
    double isoSpeed = 0, shutterSpeed = 0, fNumber = 0, focaleLen = 0, ev = 0;
    double minFocalLen = 0, maxFocalLen = 0, minShutter = 0, maxShutter = 0;
    int64_t bitsPerSample = 0;
    bool isRaw = false, isAppleCamera = false, isHDR = false, lcpAvailable = false;
    std::string cameraName, cameraModel, extension;
};
