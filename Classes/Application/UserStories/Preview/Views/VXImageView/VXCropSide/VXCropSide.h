#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Foundation/Geometry.h"

// Where a point lies against the crop frame: bits that combine (two edges are a corner).
using VXCropSideType = uint64_t;
enum : VXCropSideType {
    VXCropSideRotate = 2,
    VXCropSideTop = 4,
    VXCropSideRight = 8,
    VXCropSideBottom = 16,
    VXCropSideLeft = 32,
    VXCropSideInside = 64,
};

class VXCropSide {
public:
    VXCropSide() = delete;
    static VXCropSideType sideForPoint(ns::Point point, const ns::Rect& rect);
    // The side in the picture shown with an EXIF orientation (1 to 8).
    static VXCropSideType sideForOrientation(VXCropSideType side, int64_t orientation);
    static VXCropSideType sideByReplacingBits(const std::vector<VXCropSideType>& bits,
                                              const std::vector<VXCropSideType>& withBits, VXCropSideType side);
};
