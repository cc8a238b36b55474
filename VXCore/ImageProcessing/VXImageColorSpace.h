#pragma once

#include <cstdint>

// Target colour space of render requests, exports and conversions. None keeps the data's own
// profile; as a target of its own it means the library's working space.
enum VXImageColorSpace : int64_t {
    VXImageColorSpaceNone = 0,
    VXImageColorSpaceSRGB = 1,
    VXImageColorSpaceAdobeRGB = 2,
    VXImageColorSpaceProPhotoRGB = 3,
    VXImageColorSpaceDCIP3 = 4,
};
