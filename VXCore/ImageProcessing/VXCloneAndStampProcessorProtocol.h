#pragma once

#include <functional>
#include <memory>

#include "Platform/Foundation/Geometry.h"

class VXIPLayer;
class VXImageProtocol;
class VXHistoryManagerProtocol;

// What the application's clone tool asks of the clone-and-stamp processor. Points and regions
// are in canvas pixels with the origin at the lower left; stroke points are fractions of the
// canvas, radius relative to the shorter side, opacity and softness in percent. Main thread.
class VXCloneAndStampProcessorProtocol {
public:
    // (image, region, output size, changed rectangle); the zero rectangle means all of it.
    using ResultCallback =
        std::function<void(const std::shared_ptr<VXImageProtocol>& image, ns::Rect roi, ns::Size size, ns::Rect rect)>;
    using OriginalCallback = std::function<void(const std::shared_ptr<VXImageProtocol>& image, ns::Rect roi, ns::Size size)>;
    using PreviewCallback = std::function<void(const std::shared_ptr<VXImageProtocol>& image, ns::Rect rect)>;
    using LayerCompletion = std::function<void(const std::shared_ptr<VXIPLayer>& layer)>;

    virtual ~VXCloneAndStampProcessorProtocol() = default;

    virtual bool enoughChangesForApply() = 0;
    virtual void beginStroke() = 0;
    virtual void endStroke() = 0;
    virtual void updateAtRelativePoint(double x, double y, double relativeBrushRadius, double opacity,
                                       double softness) = 0;
    virtual void previewAtRelativePoint(double x, double y, double relativeBrushRadius, double opacity,
                                        double softness) = 0;
    virtual void cancelPreview() = 0;
    virtual void updateResult() = 0;
    virtual void createResultingLayerWithCompletion(LayerCompletion completion) = 0;

    virtual ns::Point clonePoint() const = 0;
    virtual void setClonePoint(ns::Point point) = 0;
    virtual ns::Point stampPoint() const = 0;
    virtual void setStampPoint(ns::Point point) = 0;
    virtual ns::Size canvasSize() const = 0;
    virtual bool isEraseMode() const = 0;
    virtual void setEraseMode(bool eraseMode) = 0;
    virtual std::shared_ptr<VXHistoryManagerProtocol> historyManager() const = 0;
    virtual void setHistoryManager(std::shared_ptr<VXHistoryManagerProtocol> manager) = 0;

    virtual const ResultCallback& resultCallback() const = 0;
    virtual void setResultCallback(ResultCallback callback) = 0;
    virtual const PreviewCallback& previewCallback() const = 0;
    virtual void setPreviewCallback(PreviewCallback callback) = 0;
    virtual const OriginalCallback& originalCallback() const = 0;
    virtual void setOriginalCallback(OriginalCallback callback) = 0;
    virtual ns::Rect roi() const = 0;
    virtual void setRoi(ns::Rect roi) = 0;
    virtual ns::Size size() const = 0;
    virtual void setSize(ns::Size size) = 0;
};
