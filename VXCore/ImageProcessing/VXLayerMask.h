#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vexa/core/Geometry.h>

#include "Platform/Foundation/OperationQueue.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"

namespace vexa {
class BrushController;
class MaskImage;
}  // namespace vexa

class VXIPImage;

// Notification names and change keys of the mask editor.
extern const char* const kVXLayerMaskDidCreateBrushController;
extern const char* const kVXLayerMaskDidInvert;
extern const char* const kVXLayerMaskSettingsDidChange;  // defined with the processor, which reads it
extern const char* const kVXLayerMaskPaintingStarted;
extern const char* const kVXLayerMaskChangeType;
extern const char* const kVXLayerMaskStroke;
extern const char* const kVXLayerMaskEndStroke;
extern const char* const kVXLayerMaskApplyFeatherAndDensity;

// The mask editor of one layer: paints the library layer's mask through a brush controller that
// lives only while editing, records every edit as a brush stack that replays on restore, and
// renders previews of the visible region after each batch of points. Called on the main thread;
// everything that touches the engine or the library layer runs on the parent's processing queue,
// in call order. Always held by shared_ptr.
class VXLayerMask : public VXLayerMaskProtocol, public std::enable_shared_from_this<VXLayerMask> {
public:
    static std::shared_ptr<VXLayerMask> create(const std::weak_ptr<VXIPLayer>& parent);

    // Strokes.
    void updateAtRelativePoint(double x, double y, double relativeBrushRadius, double opacity,
                               double softness) override;
    void beginStroke() override { beginStrokeUpdatePreview(false); }
    void beginStrokeUpdatePreview(bool updatePreview) override;
    void endStroke() override;
    void endStrokeIfNeeded();
    void cancelStroke() override;
    void clearMaskWithNextDelete(bool deleteMask) override;
    void fillMask() override;
    void invertMask() override;
    void finishDrawing() override;

    // Gradients and polygons.
    void generateGradientWithBlend(double blend, ns::Point point, double rotation, bool applyToPreview,
                                   bool subtract) override;
    void generateRadialGradientWithPoint(ns::Point point, double rotation, double innerRadius, double outerRadius,
                                         double aspectRatio, bool invert, bool applyToPreview) override;
    void applyGradient() override;
    // Rasterises the path (in mask pixels, sampled at whole coordinates) into a plain mask; rows
    // run in parallel, the callback on the calling thread.
    void generatePolygon(const imageio::Path& path, ns::Size imageSize, ns::Rect polygonRect,
                         const PolygonCallback& callback) override;

    // Recorded stack.
    ns::Array brushStack() const override { return historyBrushStack_ ? *historyBrushStack_ : ns::Array{}; }
    void setBrushStack(const std::optional<ns::Array>& stack) override;
    ns::Array& historyBrushStack();
    // Replaces the stack and brings the mask to the state it describes by replaying it.
    void setHistoryBrushStack(std::optional<ns::Array> stack);
    void applyGradienFromDict(const ns::Dictionary& entry);
    void saveBrushAtRelativePoint(double x, double y, double relativeBrushRadius, double opacity, double softness);

    // Controller.
    void createBrushController() override;
    const std::shared_ptr<vexa::BrushController>& brushController() const { return brushController_; }
    void waitForPaintedStrokes() const override;
    void setBrushController(const std::shared_ptr<vexa::BrushController>& controller);

    void resetState() override;
    void applyFeatherAndDensity() override;
    void updateMaskSetting();

    // Modes and settings.
    bool eraseMode() const override { return brushMode_ == 1; }
    void setEraseMode(bool eraseMode) override;
    uint64_t brushMode() const override { return brushMode_; }
    void setBrushMode(uint64_t mode) override;
    double density() const override { return density_; }
    void setDensity(double density) override;
    double feather() const override { return feather_; }
    void setFeather(double feather) override;

    std::shared_ptr<VXIPLayer> parent() const override { return parent_.lock(); }
    void setParent(const std::weak_ptr<VXIPLayer>& parent) override { parent_ = parent; }

    // Change reports.
    void updateMask() override { updateMaskDeleted(false); }
    void updateMaskDeleted(bool deleted) override;
    void updateMaskWithInfo(const std::optional<ns::Dictionary>& info);

    // Points and batches.
    const std::deque<ns::Dictionary>& strokeStack() const { return strokeStack_; }
    void processStrokeStackIfNeeded();
    void processStrokeStack();
    void processStrokePoints(const std::vector<ns::Dictionary>& points, bool updatePreview);
    std::shared_ptr<ns::Operation> strokeOperationForProcessingStrokePoints(const std::vector<ns::Dictionary>& points,
                                                                            bool updatePreview);

    // Previews, on the processing queue except processPreviewIfNeeded.
    const PreviewCallback& updatePreviewCallback() const override { return updatePreviewCallback_; }
    void setUpdatePreviewCallback(PreviewCallback callback) override { updatePreviewCallback_ = std::move(callback); }
    const PreviewCallback& updateMaskPreviewCallback() const override { return updateMaskPreviewCallback_; }
    void setUpdateMaskPreviewCallback(PreviewCallback callback) override {
        updateMaskPreviewCallback_ = std::move(callback);
    }
    const PreviewCallback& updateLowResMaskPreviewCallback() const override { return updateLowResMaskPreviewCallback_; }
    void setUpdateLowResMaskPreviewCallback(PreviewCallback callback) override {
        updateLowResMaskPreviewCallback_ = std::move(callback);
    }
    ns::Rect roi() const override { return roi_; }
    void setRoi(ns::Rect roi) override { roi_ = roi; }
    ns::Size size() const override { return size_; }
    void setSize(ns::Size size) override { size_ = size; }
    void processPreviewIfNeeded();
    std::shared_ptr<VXIPImage> processImageForRoi(ns::Rect roi, ns::Size size, ns::Rect updateRect);
    std::shared_ptr<VXIPImage> obtainMaskPreviewForRoi(ns::Rect roi, ns::Size size, ns::Rect updateRect);
    std::shared_ptr<VXIPImage> obtainLowResMaskPreviewUpdate(ns::Rect* updateRect);
    vexa::RectF vexaRoiFromRoi(ns::Rect roi) const;
    static vexa::Size vexaSizeFromSize(ns::Size size);
    // Float equality of region values: exact, or both non-zero within a relative 1e-8.
    static bool valuesEqual(float a, float b);
    struct UpdateRects {
        ns::Rect preview;
        ns::Rect mask;
    };
    // The changed rectangles of the preview and the mask after a batch; none when nothing changed.
    std::optional<UpdateRects> updateRectsForRoi(ns::Rect roi, ns::Size size);

    // Stored mask files in the history resources. Nothing is written while the mask is being
    // edited or while a stored name already covers it; forced saves write before returning.
    void saveMask() { saveMaskForce(false, std::nullopt, false); }
    void saveMaskForce(bool force) { saveMaskForce(force, std::nullopt, false); }
    void saveMaskForce(bool force, const std::optional<std::string>& uuid) { saveMaskForce(force, uuid, false); }
    void saveMaskForceWithIgnoreHistoryMaskName() { saveMaskForce(true, std::nullopt, true); }
    void saveMaskForce(bool force, const std::optional<std::string>& uuid, bool ignoreHistoryMaskName);
    // Selects a stored mask: loads its file into the library layer at the canvas size, or removes
    // the library mask when there is no readable file.
    void setHistoryMaskName(const std::optional<std::string>& name);
    const std::optional<std::string>& historyMaskName() const override { return historyMaskName_; }
    void setHistoryMaskNameValue(std::optional<std::string> name) { historyMaskName_ = std::move(name); }
    const std::shared_ptr<const vexa::MaskImage>& historyMaskPtr() const { return historyMaskPtr_; }
    void setHistoryMaskPtr(std::shared_ptr<const vexa::MaskImage> mask) { historyMaskPtr_ = std::move(mask); }

    bool strokeInProgress() const override { return strokeInProgress_; }
    bool paintingStarted() const override { return paintingStarted_; }
    bool gradientStroke() const { return gradientStroke_; }
    const std::optional<ns::Dictionary>& gradientDict() const { return gradientDict_; }

    // The editor as its layer and observers know it.
    const void* selfObject() const { return static_cast<const VXLayerMaskProtocol*>(this); }

private:
    explicit VXLayerMask(const std::weak_ptr<VXIPLayer>& parent) : parent_(parent) {}

    std::shared_ptr<ns::OperationQueue> queue() const;
    // False when there is no queue to run it on.
    bool enqueue(const std::shared_ptr<ns::Operation>& operation) const;
    void enqueueAndWait(const std::shared_ptr<ns::Operation>& operation) const;
    void registerHistory(const std::string& action) const;
    void tellParent(const ns::Dictionary& info) const;
    void appendEntry(const char* identifier, ns::Dictionary values = {});
    // Queues work on the controller, holding the editor weakly; nothing runs without one.
    std::shared_ptr<ns::Operation> controllerOperation(std::function<void(VXLayerMask&, vexa::BrushController&)> work);

    std::weak_ptr<VXIPLayer> parent_;
    std::shared_ptr<vexa::BrushController> brushController_;
    uint64_t brushMode_ = 0;
    double density_ = 100.0;
    double feather_ = 0.0;
    bool strokeInProgress_ = false;
    bool paintingStarted_ = false;
    bool needUpdateEraseMode_ = false;
    bool gradientStroke_ = false;
    std::optional<ns::Dictionary> gradientDict_;
    std::optional<std::string> historyMaskName_;
    std::shared_ptr<const vexa::MaskImage> historyMaskPtr_;
    std::optional<ns::Array> historyBrushStack_;
    std::deque<ns::Dictionary> strokeStack_;
    ns::Rect roi_;
    ns::Size size_;
    PreviewCallback updatePreviewCallback_, updateMaskPreviewCallback_, updateLowResMaskPreviewCallback_;
    std::shared_ptr<ns::Operation> strokeOperation_;
    std::shared_ptr<ns::Operation> updateMaskSettingsOperation_;
    std::shared_ptr<ns::Operation> obtainPreviewOperation_;
    std::shared_ptr<ns::Operation> gradientOperation_;
    std::shared_ptr<ns::Operation> radialGradientOperation_;
};
