#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"

class VXIPLayer;
class VXImageProtocol;
class VXMaskProtocol;

namespace imageio {
class Path;
}

// What the application's brush, gradient and mask commands ask of a layer's mask editor.
class VXLayerMaskProtocol {
public:
    // (image, region, size, update rectangle); an all-zero update rectangle means the whole region.
    using PreviewCallback =
        std::function<void(const std::shared_ptr<VXImageProtocol>& image, ns::Rect roi, ns::Size size, ns::Rect updateRect)>;
    using PolygonCallback = std::function<bool(const std::shared_ptr<VXMaskProtocol>& mask)>;

    virtual ~VXLayerMaskProtocol() = default;

    // Strokes reach the library mask on the brush engine's own worker: whoever reads the mask
    // waits here until those already made are all in. A mask without a brush has none to wait for.
    virtual void waitForPaintedStrokes() const {}

    // x and y in 0..1 of the canvas with y from the bottom, radius relative to the shorter side,
    // opacity and softness in percent.
    virtual void updateAtRelativePoint(double x, double y, double relativeBrushRadius, double opacity,
                                       double softness) = 0;
    virtual void generateGradientWithBlend(double blend, ns::Point point, double rotation, bool applyToPreview,
                                           bool subtract) = 0;
    virtual void generateRadialGradientWithPoint(ns::Point point, double rotation, double innerRadius,
                                                 double outerRadius, double aspectRatio, bool invert,
                                                 bool applyToPreview) = 0;
    virtual void generatePolygon(const imageio::Path& path, ns::Size imageSize, ns::Rect polygonRect,
                                 const PolygonCallback& callback) = 0;
    virtual void updateMask() = 0;
    virtual void updateMaskDeleted(bool deleted) = 0;
    virtual void beginStroke() = 0;
    virtual void beginStrokeUpdatePreview(bool updatePreview) = 0;
    virtual void endStroke() = 0;
    virtual void cancelStroke() = 0;
    virtual void clearMaskWithNextDelete(bool deleteMask) = 0;
    virtual void fillMask() = 0;
    virtual void invertMask() = 0;
    virtual void applyGradient() = 0;
    virtual void finishDrawing() = 0;
    virtual void setBrushStack(const std::optional<ns::Array>& stack) = 0;
    virtual ns::Array brushStack() const = 0;
    virtual void createBrushController() = 0;
    virtual void resetState() = 0;
    virtual void applyFeatherAndDensity() = 0;
    virtual bool eraseMode() const = 0;
    virtual void setEraseMode(bool eraseMode) = 0;
    virtual uint64_t brushMode() const = 0;
    virtual void setBrushMode(uint64_t mode) = 0;
    virtual std::shared_ptr<VXIPLayer> parent() const = 0;
    virtual void setParent(const std::weak_ptr<VXIPLayer>& parent) = 0;

    virtual const PreviewCallback& updatePreviewCallback() const = 0;
    virtual void setUpdatePreviewCallback(PreviewCallback callback) = 0;
    virtual const PreviewCallback& updateMaskPreviewCallback() const = 0;
    virtual void setUpdateMaskPreviewCallback(PreviewCallback callback) = 0;
    virtual const PreviewCallback& updateLowResMaskPreviewCallback() const = 0;
    virtual void setUpdateLowResMaskPreviewCallback(PreviewCallback callback) = 0;
    virtual ns::Rect roi() const = 0;
    virtual void setRoi(ns::Rect roi) = 0;
    virtual ns::Size size() const = 0;
    virtual void setSize(ns::Size size) = 0;

    virtual double density() const = 0;
    virtual void setDensity(double density) = 0;
    virtual double feather() const = 0;
    virtual void setFeather(double feather) = 0;
    virtual const std::optional<std::string>& historyMaskName() const = 0;
    virtual bool strokeInProgress() const = 0;
    virtual bool paintingStarted() const = 0;
};
