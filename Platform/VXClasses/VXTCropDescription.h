#pragma once

#include <memory>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"

// A crop: a rectangle in canvas pixels with the origin at the bottom left, a rotation in
// radians, and the size of the canvas it was made on.
class VXTCropDescription {
public:
    VXTCropDescription() = default;
    VXTCropDescription(ns::Rect cropRect, double rotation, ns::Size imageSize)
        : cropRect_(cropRect), rotation_(rotation), imageSize_(imageSize) {}
    // Empty pointer when the dictionary does not describe a crop.
    static std::shared_ptr<VXTCropDescription> initWithDictionary(const ns::Dictionary& dictionary);

    ns::Rect cropRect() const { return cropRect_; }
    void setCropRect(ns::Rect r) { cropRect_ = r; }
    double rotation() const { return rotation_; }
    void setRotation(double r) { rotation_ = r; }
    ns::Size imageSize() const { return imageSize_; }
    void setImageSize(ns::Size s) { imageSize_ = s; }

    // Crops and rotates nothing: no rotation, and no rectangle or the whole canvas.
    bool isIdentity() const;
    bool isEqual(const VXTCropDescription& other) const;
    // "CropRect" and "ImageSize" as texts ("{{x, y}, {w, h}}", "{w, h}"), "Rotation" a real.
    ns::Dictionary cropDescriptionDictionary() const;
    // The same crop on a canvas of another size (the rectangle scaled with it).
    std::shared_ptr<VXTCropDescription> convertToImageSize(ns::Size size) const;

private:
    ns::Rect cropRect_;
    double rotation_ = 0.0;
    ns::Size imageSize_;
};
