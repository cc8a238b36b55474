#pragma once

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTiledLayer.h"

// The state at the last render request.
struct VXCroppedImageLayerParameters {
    ns::Rect overlayerFrame;
    ns::Rect visibleRegion;
    double currentScale = 0.0;
    bool operator==(const VXCroppedImageLayerParameters&) const = default;
};

// The cropped picture that carries zoom and pan; knows which part of the image is visible and
// at what resolution. Its superlayer is the rotating layer, whose superlayer is the view's root.
class VXCroppedImageLayer : public VXTiledLayer {
public:
    static constexpr double kMargin = 40.0;

    ns::Rect overlayerFrame() const;
    ns::Rect visibleRegion() const;
    ns::Size visibleSize() const;
    double visibleSizeScale() const;
    double currentScale() const { return oTransform().m11(); }
    double fitToContainerScale() const;
    ns::Point anchorPointForVisibleCenter() const;
    ns::Point calculatedPosition() const { return newPosition(position()); }
    bool isAnimating() const;
    bool isImageMoveable() const;
    bool isParametersNotChange() const;
    bool canMoveInOffsetDirection(ns::Size direction) const;
    ns::Point offsetForFrame(const ns::Rect& proposed) const;
    ns::Point newPosition(ns::Point p) const;
    void updatePosition(ns::Point p);
    ns::Point adjustedDeltaForDeltaPoint(ns::Point delta) const;

    void resetPreviuosParameters() { previuosParameters_ = {}; }
    void updatePreviuosParameters();
    const VXCroppedImageLayerParameters& previuosParameters() const { return previuosParameters_; }
    void setPreviuosParameters(const VXCroppedImageLayerParameters& p) { previuosParameters_ = p; }

private:
    ns::Rect rotatingBounds() const;
    double viewContentsScale() const;

    VXCroppedImageLayerParameters previuosParameters_;
};
