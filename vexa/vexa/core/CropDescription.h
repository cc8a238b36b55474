#pragma once

#include <vexa/core/Geometry.h>
#include <vexa/core/AffineTransform.h>

namespace vexa {

// All-zero geometry values: the whole image where a rectangle or size is optional.
inline constexpr Rect RectZero{};
inline constexpr Size SizeZero{};

// Crop and straighten state: a crop rectangle in pixels of the whole image and a rotation
// (radians) about the rectangle's centre. Crop coordinates run from (0, 0) to (W, H) on the
// cropped, straightened canvas.
struct CropDescription {
    float angle = 0.0f;
    Rect rect;

    // No crop at all: the angle is 0 and all four integers are 0.
    bool isNone() const;
    // Image coordinates to crop coordinates; the identity when there is no crop.
    AffineTransform getAffineTransform() const;
    // The part of the whole image that a rectangle of the crop canvas covers, clamped to it.
    RectF workRoiForRoi(RectF roi, Size imageSize) const;
    // The part of the crop canvas that a rectangle of the whole image covers, clamped to it.
    RectF roiForWorkingRoi(RectF workingRoi) const;

    // Angle by nearlyEqual, rectangle exactly.
    bool operator==(const CropDescription& o) const { return nearlyEqual(angle, o.angle) && rect == o.rect; }
};

inline constexpr CropDescription CropDescriptionNone{};

}  // namespace vexa
