#pragma once

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTiledLayer.h"

class VXCropLayer;

// The whole uncropped picture of crop mode, placed under the crop frame.
class VXOriginalImageLayer : public VXTiledLayer {
public:
    // The scale that fits the whole image with 40 points of margin on every side; 0 when empty.
    double fitScale() const;
    static ns::Size minCropSize() { return {50, 50}; }
    // Centres the crop (a rectangle in unit coordinates of the image, and its rotation in
    // radians) in the canvas at fit scale, turned against the crop's rotation.
    void validatePositioning(const ns::Rect& cropRelativeRect, double cropRotation);
    void validatePositioningWithCropLayer(const VXCropLayer& cropLayer);
};
