#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vexa/core/Geometry.h>

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/Value.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

namespace vexa {
class CloneAndStampController;
class MaskImage;
template <typename T>
class _ImageData;
template <typename T>
struct PixelRGB;
template <typename In, typename Out>
class ImageDataComputeUnit;
}  // namespace vexa

class VXIPImage;

// Notifications of the processor (object: the processor, no user info).
extern const char* const VXCloneAndStampClonePointUpdated;
extern const char* const VXCloneAndStampStampPointUpdated;
extern const char* const VXCloneAndStampBeginDraw;
extern const char* const VXCloneAndStampHistoryUpdated;

// The clone tool over one rendered picture: turns the tool's coordinates into the engine's, runs
// every engine call on a serial queue of its own, batches stroke points, hands result, original
// and preview images to the callbacks on the main thread, and records every action so that its
// own history can rebuild any state from the untouched original. Public calls on the main
// thread. Always held by shared_ptr.
class VXCloneAndStampProcessor : public VXCloneAndStampProcessorProtocol,
                                 public VXHistoryManagerDelegate,
                                 public std::enable_shared_from_this<VXCloneAndStampProcessor> {
public:
    using ImageData = vexa::_ImageData<vexa::PixelRGB<float>>;
    using OriginalComputeUnit = vexa::ImageDataComputeUnit<const ImageData, ImageData>;

    // Null without a picture. The picture is copied and limited to [0, 1].
    static std::shared_ptr<VXCloneAndStampProcessor> initWithImageData(
        const std::shared_ptr<const ImageData>& image, std::shared_ptr<const vexa::MaskImage> processMask);
    ~VXCloneAndStampProcessor() override;
    VXCloneAndStampProcessor(const VXCloneAndStampProcessor&) = delete;
    VXCloneAndStampProcessor& operator=(const VXCloneAndStampProcessor&) = delete;

    // A new engine over the original; pending engine work is dropped, the record kept.
    void configureCloneAndStamp();

    bool enoughChangesForApply() override;
    void beginStroke() override;
    void endStroke() override;
    void updateAtRelativePoint(double x, double y, double relativeBrushRadius, double opacity, double softness) override;
    void previewAtRelativePoint(double x, double y, double relativeBrushRadius, double opacity, double softness) override;
    void cancelPreview() override;
    void updateResult() override;
    void createResultingLayerWithCompletion(LayerCompletion completion) override;

    ns::Point clonePoint() const override { return clonePoint_; }
    void setClonePoint(ns::Point point) override;
    ns::Point stampPoint() const override { return stampPoint_; }
    void setStampPoint(ns::Point point) override;
    ns::Size canvasSize() const override { return canvasSize_; }
    // The region the clone may write to; none for the whole picture.
    const std::shared_ptr<const vexa::MaskImage>& processMask() const { return processMask_; }
    bool isEraseMode() const override { return eraseMode_; }
    void setEraseMode(bool eraseMode) override { eraseMode_ = eraseMode; }
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override { return historyManager_; }
    void setHistoryManager(std::shared_ptr<VXHistoryManagerProtocol> manager) override {
        historyManager_ = std::move(manager);
    }

    const ResultCallback& resultCallback() const override { return resultCallback_; }
    void setResultCallback(ResultCallback callback) override { resultCallback_ = std::move(callback); }
    const PreviewCallback& previewCallback() const override { return previewCallback_; }
    void setPreviewCallback(PreviewCallback callback) override { previewCallback_ = std::move(callback); }
    const OriginalCallback& originalCallback() const override { return originalCallback_; }
    void setOriginalCallback(OriginalCallback callback) override { originalCallback_ = std::move(callback); }
    ns::Rect roi() const override { return roi_; }
    void setRoi(ns::Rect roi) override { roi_ = roi; }
    ns::Size size() const override { return size_; }
    void setSize(ns::Size size) override { size_ = size; }

    // The stroke record.
    ns::Array& historyBrushStack();
    // Installs a record and rebuilds the result by replaying it on a new engine; blocks until
    // the replay has reached the engine. Nothing for a record equal to the current one.
    void setHistoryBrushStack(std::optional<ns::Array> stack);

    // History delegate: only for the processor's own manager.
    void historyManagerSaveStateForHistoryWithUUID(VXHistoryManager& manager, const std::string& uuid,
                                                   const SaveHandler& handler) override;
    void historyManagerRestoreStateForUUID(VXHistoryManager& manager, const std::string& uuid,
                                           const RestoreHandler& handler) override;
    // Snapshots stay until the history folder goes with its manager.
    void historyManagerRemoveStateForUUID(VXHistoryManager&, const std::string&) override {}

    // Points and batches.
    std::deque<ns::Dictionary>& strokeStack() { return strokeStack_; }
    static ns::Dictionary strokePointInfoForRelativePoint(double x, double y, double relativeBrushRadius, double opacity,
                                                          double softness);
    void processStrokeStackIfNeeded();
    void processStrokeStack();
    void processStrokePoints(const std::vector<ns::Dictionary>& points, bool updatePreview);
    std::shared_ptr<ns::Operation> strokeOperationForProcessStrokePoints(const std::vector<ns::Dictionary>& points,
                                                                         bool updatePreview);

    // On the queue.
    std::shared_ptr<VXIPImage> obtainUpdateForRoi(ns::Rect roi, ns::Size size, ns::Rect updateRect);
    std::shared_ptr<VXIPImage> obtainOriginalForRoi(ns::Rect roi, ns::Size size);

    // Between the two coordinate systems (the canvas height is the processor's).
    vexa::RectF vexaRoiFromRoi(ns::Rect roi) const;
    ns::Rect roiFromVexaRoi(vexa::RectF roi) const;
    static vexa::Point engineClonePoint(ns::Point point, double canvasHeight);
    static vexa::Point engineStampPoint(ns::Point point, double canvasHeight);
    // An engine changed rectangle of an output image as the callbacks get it.
    static ns::Rect updateRectFromEngine(const vexa::Rect& rect, vexa::Size output);
    static vexa::Rect engineUpdateRect(ns::Rect rect, ns::Size size);

    const std::shared_ptr<ns::OperationQueue>& queue();
    // The engine; touch it only from the queue.
    const std::shared_ptr<vexa::CloneAndStampController>& controller() const { return controller_; }
    const std::shared_ptr<ns::Operation>& previewOperation() const { return previewOperation_; }
    const std::shared_ptr<ns::Operation>& strokeOperation() const { return strokeOperation_; }
    const std::shared_ptr<ns::Operation>& getFullLowResOperation() const { return getFullLowResOperation_; }
    const std::shared_ptr<ns::Operation>& resultOperation() const { return resultOperation_; }

private:
    VXCloneAndStampProcessor() = default;

    void registerHistory(const std::string& action) const;
    void post(const char* name) const;
    void append(ns::Dictionary entry);
    // Queues engine work holding the processor weakly; nothing runs once it is gone.
    std::shared_ptr<ns::Operation> engineOperation(std::function<void(VXCloneAndStampProcessor&)> work);
    // On the queue: the result image for the view and its changed part since the last read.
    std::pair<std::shared_ptr<VXIPImage>, ns::Rect> changedResult(ns::Rect roi, ns::Size size);
    bool isOwnManager(const VXHistoryManager& manager) const;

    std::shared_ptr<vexa::CloneAndStampController> controller_;
    std::shared_ptr<const ImageData> originalImageData_;
    std::shared_ptr<const vexa::MaskImage> processMask_;
    std::shared_ptr<OriginalComputeUnit> originalImageComputeUnit_;
    bool eraseMode_ = false;
    std::shared_ptr<VXHistoryManagerProtocol> historyManager_;
    std::optional<ns::Array> historyBrushStack_;
    ResultCallback resultCallback_;
    PreviewCallback previewCallback_;
    OriginalCallback originalCallback_;
    std::deque<ns::Dictionary> strokeStack_;
    std::shared_ptr<ns::OperationQueue> queue_;
    std::shared_ptr<ns::Operation> previewOperation_, strokeOperation_, getFullLowResOperation_, resultOperation_;
    ns::Point clonePoint_;
    ns::Point stampPoint_;
    ns::Size canvasSize_;
    ns::Size size_;
    ns::Rect roi_;
};
