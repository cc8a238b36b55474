#pragma once

#include <string>

namespace vexa {
struct QuarnelExifData;
}

// What the platform reading path learns about a file from its properties, passed by value.
struct VXExifData {
    float isoSpeed = 0;
    float exposureTime = 0;  // seconds
    float fNumber = 0;
    float focalLength = 0;   // millimetres
    float exposureBias = 0;  // EV
    // Minimum and maximum focal length, f-number at each.
    float lensSpecification[4] = {0, 0, 0, 0};
    float tint = 0;
    float temperature = 6500;  // kelvin
    bool isAppleCamera = false;
    bool isRaw = false;
    // Photometric interpretation 0: the decoded samples are inverted.
    bool whiteIsZero = false;
    // The image source's type identifier ("public.heic").
    std::string imageType;
};

namespace vexa {

// The library's camera record from the technical info; every member it does not name keeps
// its default (exposureBias -999, developed true) for the reader to set.
QuarnelExifData quarnelExifDataFromTechnicalInfo(const VXExifData& info);

}  // namespace vexa
