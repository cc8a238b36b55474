#pragma once

#include <variant>

#include <vexa/core/Geometry.h>
#include <vexa/core/AffineTransform.h>
#include <vexa/core/CropDescription.h>

namespace vexa {

using OrientationType = int32_t;  // EXIF numbering 1 to 8; 1 is upright

// How the image a compute unit or layer works on is placed for processing and preview. Units
// drop their derived images only when a new value compares unequal, so equality is part of
// the contract.
struct ImageTransformSettings {
    Size size;                 // the transformed image (the canvas)
    RectF roi;                 // region of interest inside it
    Size finalSize;            // size of the final output
    int32_t mode = 0;          // 1: the custom transform is in force, then the crop
    std::variant<AffineTransform> customTransform{AffineTransform(0, 0, 0, 0, 0, 0)};
    CropDescription crop;
    OrientationType orientation = 1;

    bool operator==(const ImageTransformSettings& other) const;
    bool operator!=(const ImageTransformSettings& other) const { return !(*this == other); }

    const AffineTransform& custom() const { return std::get<AffineTransform>(customTransform); }

    // A canvas point back in image coordinates: through the inverse crop, then in mode 1
    // through the inverse custom transform.
    PointF transformPointToImageCoordinateSystem(const PointF& p) const;
    // The transform that applies the EXIF orientation to an image of this size.
    AffineTransform transformForOrientation(Size imageSize) const;
};

}  // namespace vexa
