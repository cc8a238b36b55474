#pragma once

#include <QColor>
#include <QTimer>
#include <memory>
#include <optional>

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXCropSide/VXCropSide.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXOriginalImageLayer.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "VXCore/Common/GRRect.h"

// Maps a rectangle relative to A (fractions of its size) into A.
ns::Rect MultiplyRect(const ns::Rect& A, const ns::Rect& R);

// The crop frame over the whole photograph: dimmed surround, crawling dashed border, handles and
// guides. It stays centred and upright; drags turn into a new crop, which the photograph follows.
class VXCropLayer : public VXAbstractImageLayer {
public:
    VXCropLayer();
    ~VXCropLayer() override;

    ns::Rect boundsInOriginalImageLayer(const VXOriginalImageLayer* layer) const;
    GRRect sessionRectWithBounds(const ns::Rect& bounds) const;
    // One drag step; nothing without an image or a fit scale to divide by.
    std::shared_ptr<VXTCropDescription> dragForLocation(ns::Point location, const VXOriginalImageLayer* layer);
    void applyCurrentDescription();
    void updateSessionRect(const GRRect& rect, ns::Size size) { updateSessionRect(rect, size, {0, 0}); }
    void updateSessionRect(const GRRect& rect, ns::Size size, ns::Size maxSize);
    void saveRotationAndRelativeRect();

    void drawGrid(QPainter& painter, const VXOriginalImageLayer* layer);
    void drawInContext(QPainter& painter) override;
    void loopDrawing();
    void drawLine(QPainter& p, ns::Point from, ns::Point to, std::optional<QColor> inner, std::optional<QColor> outer,
                  ns::Point outerOffset, bool dashed);
    void drawGridFrame(QPainter& p, const ns::Rect& g);
    void drawInnerGrid(QPainter& p, const ns::Rect& g);
    void drawNarrowInnerGrid(QPainter& p, const ns::Rect& g);
    void drawOuterFrameForRect(QPainter& p, const ns::Rect& g);
    // The crop in whole pixels of the image B for a rectangle relative to it: never past its edges.
    static ns::Rect cropRectForRelativeRect(const ns::Rect& B, const ns::Rect& rel);
    // The length of the handles along a side of this many points.
    static double handleLength(double side);

    // The layer the frame is drawn over; the view sets it when crop mode begins.
    void setOriginalImageLayer(const std::shared_ptr<VXOriginalImageLayer>& layer) { originalImageLayer_ = layer; }

    ns::Rect relativeRect() const { return relativeRect_; }
    void setRelativeRect(const ns::Rect& r) { relativeRect_ = r; }
    double rotation() const { return rotation_; }
    void setRotation(double r) { rotation_ = r; }
    ns::Rect savedRelativeRect() const { return savedRelativeRect_; }
    void setSavedRelativeRect(const ns::Rect& r) { savedRelativeRect_ = r; }
    double savedRotation() const { return savedRotation_; }
    void setSavedRotation(double r) { savedRotation_ = r; }
    ns::Size aspectRatio() const { return aspectRatio_; }
    void setAspectRatio(ns::Size r) { aspectRatio_ = r; }
    uint64_t guidesType() const { return guidesType_; }
    void setGuidesType(uint64_t t) { guidesType_ = t; }
    bool isAdjustingRotation() const { return isAdjustingRotation_; }
    void setIsAdjustingRotation(bool a) { isAdjustingRotation_ = a; }
    VXCropSideType activeSide() const { return activeSide_; }
    void setActiveSide(VXCropSideType s) { activeSide_ = s; }
    ns::Point startDragLocation() const { return startDragLocation_; }
    void setStartDragLocation(ns::Point p) { startDragLocation_ = p; }
    ns::Point prevDragLocation() const { return prevDragLocation_; }
    void setPrevDragLocation(ns::Point p) { prevDragLocation_ = p; }
    const std::optional<GRRect>& sessionRect() const { return sessionRect_; }
    ns::Size originalSize() const { return originalSize_; }
    double dashPhase() const { return dashPhase_; }

    static QColor frameThumbColor() { return QColor::fromRgbF(1, 1, 1, 1); }
    static QColor frameLineColor() { return QColor::fromRgbF(1, 1, 1, 0.75); }
    static QColor frameLineShadowColor() { return QColor::fromRgbF(0, 0, 0, 0.5); }
    static QColor innerGridLineColor() { return QColor::fromRgbF(1, 1, 1, 0.42); }
    static QColor innerGridLineShadowColor() { return QColor::fromRgbF(0, 0, 0, 0.25); }

private:
    ns::Point toRotating(ns::Point viewPoint) const;

    ns::Rect relativeRect_{0, 0, 1, 1};
    double rotation_ = 0.0;
    ns::Rect savedRelativeRect_{0, 0, 1, 1};
    double savedRotation_ = 0.0;
    ns::Size aspectRatio_ = VXAspectRatioFreeform;
    uint64_t guidesType_ = 0;
    bool isAdjustingRotation_ = false;
    VXCropSideType activeSide_ = 0;
    ns::Point startDragLocation_;
    ns::Point prevDragLocation_;
    std::optional<GRRect> sessionRect_;
    ns::Size originalSize_;
    double dashPhase_ = 0.0;
    std::weak_ptr<VXOriginalImageLayer> originalImageLayer_;
    std::unique_ptr<QTimer> redraw_;
};
