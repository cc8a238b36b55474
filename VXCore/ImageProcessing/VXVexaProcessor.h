#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <vexa/processor/ImageProcessor.h>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/URL.h"
#include "Platform/VXClasses/VXComputeUnitsManager.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "Platform/VXClasses/VXObject.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPProcessOperation.h"
#include "VXCore/ImageProcessing/VXIPProcessParams.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"
#include "VXCore/ImageProcessing/VXVexaCache.h"
#include "VXCore/Services/VXExifInfo.h"
#include "VXCore/Settings/VXLayerSettings.h"

class VXCloneAndStampProcessor;
class VXIPEffectsProvider;
class VXIPLayer;
class VXIPMask;
class VXLayerState;
class VXLayerStateModelProtocol;
class VXNotificationQueue;

// Its notifications and keys are declared with the interface it implements
// (VXImageProcessorProtocol.h), where the controls that observe them find them.

// { kVXChangeTypeStateInfoKey: kind }
ns::Dictionary VXChangeInfo(const char* kind);

// The framework's image processor: a document's layer stack over the library's renderer. Every
// library call runs on its serial processing queue; renders answer from three small caches when
// the state, region and settings are unchanged, and each kind of render keeps one pending
// operation. Made through the static initialisers (blocks hold it weakly).
class VXVexaProcessor : public VXImageProcessorProtocol,
                        public VXComputeUnitProtocol,
                        public VXObject,
                        public VXHistoryManagerDelegate,
                        public std::enable_shared_from_this<VXVexaProcessor> {
public:
    using Layers = std::vector<std::shared_ptr<VXIPLayer>>;

    static std::shared_ptr<VXVexaProcessor> init();
    // Reads the file at once and installs it as the initial layer.
    static std::shared_ptr<VXVexaProcessor> initWithURL(const ns::URL& url);
    static std::shared_ptr<VXVexaProcessor> initWithVexaProcessor(std::shared_ptr<vexa::ImageProcessor> processor);
    static std::shared_ptr<VXVexaProcessor> initWithImageProcessor(const VXVexaProcessor& other);
    ~VXVexaProcessor() override;
    VXVexaProcessor(const VXVexaProcessor&) = delete;
    VXVexaProcessor& operator=(const VXVexaProcessor&) = delete;

    // ---- the object ----
    // The initial layer lives outside layers() here; product processors hold it first.
    virtual bool useInitialLayerAsFirst() const { return false; }
    uint64_t orientation() const override { return orientation_ == 0 ? 1 : orientation_; }
    void setOrientation(uint64_t orientation);
    // 0 rotate left, 1 rotate right, 2 flip horizontally, 3 flip vertically.
    void rotateFlip(uint64_t operation) override;
    ns::Size canvasSize() const override;
    void setCanvasSize(ns::Size size) { canvasSize_ = size; }
    ns::Size imageSize() const;
    int64_t imageWidth() const;
    int64_t imageHeight() const;
    virtual void update();
    virtual void setInitialLayer(const std::shared_ptr<VXIPLayer>& layer);
    std::shared_ptr<VXIPLayer> initialLayer() const override { return initialLayer_; }
    Layers layers() const override { return layers_; }
    std::shared_ptr<ns::OperationQueue> imageProcessingQueue() const;
    std::shared_ptr<vexa::ImageProcessor> cppProcessor() const { return cppProcessor_; }
    vexa::ImageDataPtr lastResult() const;
    vexa::ImageDataPtr lastResultThumbnail() const;
    std::shared_ptr<vexa::Image> originalImage() const;
    // Runs the block at once, or queues it and waits or not; inline when waiting on the queue.
    void performOnImageProcessingQueue(std::function<void()> block, bool sync) const;
    // The processor's own saved form; none here.
    virtual std::optional<ns::Data> vexaData() const { return std::nullopt; }
    VXIPEffectsProvider& effectsProvider() const;
    VXIPEffectsProvider* layerEffectsProvider() const override { return &effectsProvider(); }

    const std::shared_ptr<VXTCropDescription>& cropDescription() const override { return cropDescription_; }
    void setCropDescriptionValue(std::shared_ptr<VXTCropDescription> crop) { cropDescription_ = std::move(crop); }
    std::shared_ptr<VXIPLayer> activeLayer() const override { return activeLayer_; }
    void setActiveLayerValue(std::shared_ptr<VXIPLayer> layer) { activeLayer_ = std::move(layer); }
    std::shared_ptr<VXIPLayer> editedLayer() const { return editedLayer_; }
    void setEditedLayerValue(std::shared_ptr<VXIPLayer> layer) { editedLayer_ = std::move(layer); }
    bool showHotPixels() const { return showHotPixels_; }
    bool showColdPixels() const { return showColdPixels_; }
    uint64_t overlayPixelsType() const { return overlayPixelsType_; }

    // ---- active layer, edited layer, display ----
    void setActiveLayer(const std::shared_ptr<VXIPLayer>& layer) { setActiveLayer(layer, false); }
    void setActiveLayer(const std::shared_ptr<VXIPLayer>& layer, bool skipStateDidChangeNotification);
    // Layers at or below the active one are active, those above are not.
    void validateActiveLayerAndSkipStateDidChangeNotification(bool skip);
    virtual bool canEditLayer(const std::shared_ptr<VXIPLayer>& /*layer*/) const { return true; }
    // A layer the user names in a mask chooser may be edited where the processor's own rule is
    // narrower (the HDR document does not edit its active layer's filters by itself).
    virtual bool canEditChosenLayer(const std::shared_ptr<VXIPLayer>& layer) const { return canEditLayer(layer); }
    void setEditedLayer(const std::shared_ptr<VXIPLayer>& layer) override { setEditedLayer(layer, false); }
    // `chosen`: the layer comes from a mask chooser and is asked of `canEditChosenLayer`.
    void setEditedLayer(const std::shared_ptr<VXIPLayer>& layer, bool chosen) override;
    // Ends the edited layer's current mask stroke.
    void finishDrawing();
    bool showMask() const { return showMask_; }
    void setShowMask(bool show);
    void setShowHotPixels(bool show);
    void setShowColdPixels(bool show);
    void setOverlayPixelsType(uint64_t type);
    void setNeedsDisplay() override { setNeedsDisplayWithInfo(std::nullopt); }
    void forcePostStateNotifications();
    void setPostStateNotificationsSuspended(bool suspended) override;

    bool isInvalid() const override { return invalid_; }
    void setInvalid(bool invalid) { invalid_ = invalid; }
    bool loadRanOutOfMemory() const override { return loadRanOutOfMemory_; }
    // Set on the processing queue by a load whose picture did not fit in memory.
    void setLoadRanOutOfMemory(bool ran) { loadRanOutOfMemory_ = ran; }
    bool isLocalCacheDisabled() const { return localCacheDisabled_; }
    void setLocalCacheDisabled(bool disabled) { localCacheDisabled_ = disabled; }
    bool isLowResMode() const { return lowResMode_; }
    void setLowResMode(bool v) { lowResMode_ = v; }
    bool isQuickPreviewMode() const { return quickPreviewMode_; }
    void setQuickPreviewMode(bool v) { quickPreviewMode_ = v; }
    bool isProcessorCacheEnabled() const { return processorCacheEnabled_; }
    void setProcessorCacheEnabled(bool v) { processorCacheEnabled_ = v; }
    bool isExportMode() const { return exportMode_; }
    void setExportMode(bool v) { exportMode_ = v; }
    bool isWorkInBackground() const { return workInBackground_; }
    void setWorkInBackground(bool v) { workInBackground_ = v; }
    const std::optional<std::string>& uuid() const { return uuid_; }
    void setUuid(std::optional<std::string> uuid) { uuid_ = std::move(uuid); }
    // Held weakly; a new manager gets the processor as its delegate.
    void setHistoryManager(const std::shared_ptr<VXHistoryManagerProtocol>& manager) override;

    // ---- loading and originals ----
    // Synchronous: the layer read from the file, not yet installed.
    std::shared_ptr<VXIPLayer> loadImageFromURL(const ns::URL& url);
    void loadImageFromURL(const ns::URL& url, const VXImageProcessCompletion& completion);
    void loadImageFromURLs(const std::vector<ns::URL>& urls, const VXImageProcessCompletion& completion) override;
    void loadImageFromURLs(const std::vector<ns::URL>& urls, bool useFastRaw, const VXImageProcessCompletion& completion);
    // Replaces the picture under the layers; the completion learns whether it was installed.
    void applyNewCanvasImageFromURL(const ns::URL& url, std::function<void(bool)> completion);
    virtual bool configureInitialLayer(const std::shared_ptr<VXIPLayer>& layer, const std::vector<ns::URL>& urls,
                                       bool fastRawPreview);
    bool configureInitialLayer(const std::shared_ptr<VXIPLayer>& layer, const std::vector<ns::URL>& urls) {
        return configureInitialLayer(layer, urls, true);
    }
    virtual std::string initialLayerDefaultName() const;
    void updateLoadStateFromLayer(const std::shared_ptr<VXIPLayer>& layer);
    uint64_t loadedImageState() const { return loadedImageState_; }
    void setLoadedImageState(uint64_t state) { loadedImageState_ = state; }
    bool isLoaded() const { return initialLayer_ != nullptr; }
    std::shared_ptr<VXIPLayer> loadingLayer() const { return loadingLayer_; }
    virtual vexa::ImageDataPtr originalImageForPreview() const;
    std::shared_ptr<VXImageProtocol> originalLowResImage() override;
    void setOriginalLowResImage(std::shared_ptr<VXImageProtocol> image) { originalLowResImage_ = std::move(image); }
    std::shared_ptr<VXImageProtocol> getOriginalThumbnail() const;
    // The preview-size original, cut to the crop when there is one.
    std::shared_ptr<VXImageProtocol> originalCroppedLowResImage();
    virtual std::shared_ptr<VXImageProtocol> originalCroppedImageForCompare() { return originalCroppedLowResImage(); }
    std::shared_ptr<VXImageProtocol> originalTileForRect(ns::Rect, ns::Size) { return originalCroppedLowResImage(); }
    std::shared_ptr<VXImageProtocol> imageFittingSize(ns::Size size) const;
    static double lowResScale() { return 0.3; }
    ns::Size lowResSize() const;
    ns::Rect lowResRect() const;
    // The camera summary of the initial layer's picture; none without one.
    std::optional<VXExifInfo> exifInfo() const;
    // White balance of a picked colour or point; nothing is written when it cannot be computed.
    void getTemperature(float* temperature, float* tint, float red, float green, float blue) override;
    void getTemperature(float* temperature, float* tint, ns::Point point);
    std::optional<double> whiteBalancePositionForTemperature(double kelvin) override;

    // ---- renders ----
    void processImageWithParams(const VXIPProcessParams& params, const VXImageProcessCompletion& completion) override;
    void processImageRect(ns::Rect rect, ns::Size fitSize, int64_t colorspace, int64_t depth, bool obtainOriginalRoi,
                          bool async, const VXImageProcessCompletion& completion);
    void processImageRect(ns::Rect rect, ns::Size fitSize, bool obtainOriginalRoi, bool async,
                          const VXImageProcessCompletion& completion) {
        processImageRect(rect, fitSize, 0, 16, obtainOriginalRoi, async, completion);
    }
    void processImageRect(ns::Rect rect, ns::Size fitSize, bool async, const VXImageProcessCompletion& completion) {
        processImageRect(rect, fitSize, false, async, completion);
    }
    // sRGB, no library cache, completion on the processing queue.
    void processImageRect(ns::Rect rect, ns::Size fitSize, const VXImageProcessCompletion& completion);
    void processLowResAndClampResult(bool clamp, bool async, const VXImageProcessCompletion& completion);
    void processLowResWithCompletionHandler(const VXImageProcessCompletion& completion, bool async) {
        processLowResAndClampResult(false, async, completion);
    }
    void processLowResWithCompletionHandler(const VXImageProcessCompletion& completion) {
        processLowResAndClampResult(false, true, completion);
    }
    void processLowResAndClampResultWithCompletionHandler(const VXImageProcessCompletion& completion) {
        processLowResAndClampResult(true, true, completion);
    }
    void processOriginalLowResAndClampResultWithCompletionHandler(const VXImageProcessCompletion& completion);
    void processFullSizeImageWithColorspace(int64_t colorspace, ns::Size newSize, int64_t depth, bool disableShowMask,
                                            bool disableHotPixels, bool disableColdPixels, bool disableCache,
                                            bool async, const VXImageProcessCompletion& completion);
    void processFullSizeImageWithColorspace(int64_t colorspace, ns::Size newSize, int64_t depth,
                                            const VXImageProcessCompletion& completion) {
        processFullSizeImageWithColorspace(colorspace, newSize, depth, false, false, false, false, true, completion);
    }
    void processFullSizeImageWithColorspace(int64_t colorspace, int64_t depth, const VXImageProcessCompletion& completion) {
        processFullSizeImageWithColorspace(colorspace, imageSize(), depth, completion);
    }
    void processNotCroppedFullSizeImageWithColorspace(int64_t colorspace, ns::Size newSize, int64_t depth,
                                                      bool disableShowMask, bool disableHotPixels,
                                                      bool disableColdPixels, bool disableCache, bool async,
                                                      const VXImageProcessCompletion& completion);

    // The operation for a request, not queued; empty when the request was answered at once.
    std::shared_ptr<VXIPProcessOperation> operationForProcessImageWithParams(const VXIPProcessParams& params,
                                                                             const VXImageProcessCompletion& completion);
    std::string stateHashWithCropInfo(bool cropInfo) const;
    std::string stateIDWithCropInfo(bool cropInfo) const;
    virtual std::shared_ptr<VXImageProtocol> obtainOriginalRoiFromLayer(const std::shared_ptr<vexa::BaseLayer>& layer,
                                                                        bool quickPreviewMode, bool compare);
    // The size a low-resolution render of a W x H picture is fitted to.
    static ns::Size lowResFitSize(ns::Size size);

    bool isProcessing() const { return processing_.load(); }
    uint64_t processingCounter() const;
    void increaseProcessingCounter() override;
    void decreaseProcessingCounter() override;

    std::shared_ptr<VXIPProcessOperation> processImageRectOperation() const { return loadSlot(slotImageRect_); }
    std::shared_ptr<VXIPProcessOperation> processLowResOperation() const { return loadSlot(slotLowRes_); }
    std::shared_ptr<VXIPProcessOperation> processOriginalLowResOperation() const { return loadSlot(slotOriginalLowRes_); }
    std::shared_ptr<VXIPProcessOperation> processFullSizeOperaiton() const { return loadSlot(slotFullSize_); }
    std::shared_ptr<ns::Operation> obtainLuminosityMaskOperation() const { return obtainLuminosityMaskOperation_; }
    VXVexaCache& previewsCache() const;
    VXVexaCache& originalRoiCache() const;
    VXVexaCache& thumbnailsCache() const;

    // ---- cancellation and memory ----
    void cancelImageProcessingOperations();
    void cancelProcessingQueue() override;
    void cancelProcessingOperationsAndCompletions();
    void setSuspendProcessing(bool suspend) override;
    void cancelImageReader() override;
    void cancelWithCompletionHandler(std::function<void(VXComputeUnitProtocol&)> handler) override;
    void clearMemory();
    void clearVexaCache();
    void cleanMemory();

    // ---- the layer stack ----
    std::shared_ptr<VXIPLayer> createLayer() { return createLayerAtIndex(layers_.size()); }
    std::shared_ptr<VXIPLayer> createLayerAtIndex(std::size_t index) override { return createLayerAtIndex(index, 0); }
    std::shared_ptr<VXIPLayer> createImageLayerAtIndex(std::size_t index) override {
        return createLayerAtIndex(index, 0);
    }
    // Inserted when the index allows; returned either way.
    virtual std::shared_ptr<VXIPLayer> createLayerAtIndex(std::size_t index, uint64_t type);
    std::string incrementedLayerName(const std::string& base, uint64_t startIndex) const;
    std::string layerNameWithNumber(uint64_t number) const;
    bool canAddNewLayers() const override;
    bool canAddNewFilters() const override;
    void setLayerSettings(std::shared_ptr<const VXLayerSettingsProtocol> settings) {
        layerSettings_ = std::move(settings);
    }
    void addLayer(const std::shared_ptr<VXIPLayer>& layer) { addLayer(layer, layers_.size()); }
    void addLayer(const std::shared_ptr<VXIPLayer>& layer, std::size_t index);
    bool canDuplicateLayer(const std::shared_ptr<VXIPLayer>& layer) const override;
    void duplicateLayer(const std::shared_ptr<VXIPLayer>& layer) override;
    bool canRemoveLayer(const std::shared_ptr<VXIPLayer>& layer) const override;
    void removeLayer(const std::shared_ptr<VXIPLayer>& layer);
    void removeLastLayer();
    void forceRemoveLastLayer();
    void scheduleVexaLayersValidation();
    // How many times a failed validation asked to be tried again.
    uint64_t validationRetries() const { return validationRetries_; }
    // The new layer, or none when the render gave no image (every layer then stays).
    void mergeLayersWithIndexes(const std::vector<std::size_t>& indexes, uint64_t leaveState,
                                std::function<void(std::shared_ptr<VXIPLayer>)> completion) override;
    std::shared_ptr<VXIPLayer> getLastTextureLayer() const override;

    // ---- special layers ----
    std::shared_ptr<VXIPLayer> createSharpenLayerWithLevel(uint64_t level, std::size_t index);
    virtual std::shared_ptr<VXIPLayer> createOriginalImageLayerAtIndex(std::size_t index, const std::string& imageName);
    // The other processor's full render as a layer above the active one.
    void applyDenoise(const std::shared_ptr<VXVexaProcessor>& source, std::function<void(std::shared_ptr<VXIPLayer>)> completion);
    void makeNewEraseLayer() override;
    void applyEraseCompletion(std::function<void(std::shared_ptr<VXIPLayer>)> completion, EraseErrorHandler error) override;
    void clearEraseLayer() override;
    virtual void updateProgress(double /*progress*/) {}
    std::shared_ptr<VXIPLayer> eraseLayer() const { return eraseLayer_; }
    uint8_t* cancelInpaintFlag() { return &cancelInpaintFlag_; }

    // ---- parent of the top-level layers, change propagation ----
    void childWillChangeState(const void* child, const ns::Dictionary& info) override;
    void childDidChangeState(const void* child, const ns::Dictionary& info) override;
    void childInvalidated(const void* /*child*/) override { invalid_ = true; }
    bool needProgressForChangingState() const { return needProgressForChangingState_; }
    void setNeedProgressForChangingState(bool v) { needProgressForChangingState_ = v; }
    // A copy kept in step with a source through the source's notifications.
    std::shared_ptr<VXVexaProcessor> syncProcessor() const { return syncProcessor_.lock(); }
    void setSyncProcessor(const std::shared_ptr<VXVexaProcessor>& source) { syncProcessor_ = source; }
    void observeNotificationsFromImageProcessor(const std::shared_ptr<VXVexaProcessor>& source);
    void stopObservingNotificationsFromImageProcessor(const std::shared_ptr<VXVexaProcessor>& source);
    void imageOrientationDidChange();
    void activeLayerDidChange();
    void layersListDidChange(const ns::Notification& notification);
    void layerArrangementDidChange(const ns::Notification& notification);
    // The library ignores it; renders use the crop description.
    void updateCropRect(ns::Rect rect);
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override { return historyManager_.lock(); }
    std::string fullName() const override { return {}; }
    std::shared_ptr<ns::OperationQueue> parentProcessingQueue() const override { return imageProcessingQueue(); }
    void moveLayer(const std::shared_ptr<VXIPLayer>& layer, std::size_t index) override;
    // The funnel of re-render requests: coalesced, posted as kVXImageProcessorStateDidChange.
    void setNeedsDisplayWithInfo(const std::optional<ns::Dictionary>& info);
    std::shared_ptr<VXNotificationQueue> notificationQueue() const;
    bool notify() const { return notify_; }
    void setNotify(bool notify);

    // ---- presets, synchronisation, crop, masks ----
    // Replaces the target's (else the active layer's) sublayers; the caller registers the step.
    void applyPresetWithLayers(const Layers& layers, const std::optional<std::string>& presetUUID,
                               const std::shared_ptr<VXIPLayer>& onLayer) override;
    // The layers as a new adjustment layer on top.
    void applyLayers(const Layers& layers);
    // Mirrors the other processor's stack, layer by layer; false leaves the source as it was.
    bool syncWithProcessor(const std::shared_ptr<VXVexaProcessor>& processor);
    // The stack's crop (framework and library side); nil for none.
    void setCropDescription(const std::shared_ptr<VXTCropDescription>& crop) override;
    // Empties the processor (no step, no list notification), after the queued renders are dropped.
    void clearAndPrepareForReuse();
    // Stores every layer mask still kept as recorded strokes as pixels; true when any was.
    bool migrateBrushStackToLayerMask();
    // Reads one image as the initial layer and answers it fitted to the size, on the processing
    // queue; nil when it cannot be read.
    void loadImageAtURL(const ns::URL& url, ns::Size fitSize, std::function<void(std::shared_ptr<VXImageProtocol>)> completion);
    // The per-document mask clipboard, named after the history manager.
    void copyMask() { copyMaskFromLayer(nullptr); }
    void copyMaskFromLayer(const std::shared_ptr<VXIPLayer>& layer);
    void pasteMask() { pasteMaskToLayer(nullptr); }
    void pasteMaskToLayer(const std::shared_ptr<VXIPLayer>& layer);
    bool canReadMaskFromPasteboard() const;
    // The largest mask a paste accepts, in values.
    static constexpr uint64_t kMaxPastedMaskValues = uint64_t(1) << 28;

    // ---- copies and derived processors ----
    // Copies are made on the processing queue and handed over on the main queue; a processor
    // without an initial layer gives none (the completion is not called).
    using CopyCompletion = std::function<void(std::shared_ptr<VXVexaProcessor>)>;
    virtual void obtainCopyAndDisableShowMask(bool disableShowMask, bool useCache, bool workInBackground,
                                              CopyCompletion completion, bool sync);
    void obtainCopyAndDisableShowMask(bool disableShowMask, CopyCompletion completion, bool sync) {
        obtainCopyAndDisableShowMask(disableShowMask, true, true, std::move(completion), sync);
    }
    void obtainCopyAndDisableShowMask(bool disableShowMask, CopyCompletion completion) {
        obtainCopyAndDisableShowMask(disableShowMask, true, true, std::move(completion), false);
    }
    // A copy that follows this processor; nil when it cannot be brought in step.
    void obtainSyncronizedCopy(CopyCompletion completion, bool useCache, bool workInBackground);
    void obtainSyncronizedCopy(CopyCompletion completion, bool workInBackground) {
        obtainSyncronizedCopy(std::move(completion), true, workInBackground);
    }
    void obtainSyncronizedCopy(CopyCompletion completion) { obtainSyncronizedCopy(std::move(completion), true, false); }
    void obtainSyncronizedProcessorCopy(ProcessorCopyCompletion completion, bool workInBackground) override {
        obtainSyncronizedCopy([completion = std::move(completion)](std::shared_ptr<VXVexaProcessor> copy) {
            if (completion) completion(std::move(copy));
        }, workInBackground);
    }
    std::optional<std::string> exifExtension() const override {
        const auto info = exifInfo();
        if (!info) return std::nullopt;
        return info->extension;
    }
    // A copy of the whole document: its top layer is active, whichever layer the source has
    // selected, and it does not follow the source's selection afterwards.
    void obtainSyncronizedCopyForExport(CopyCompletion completion);
    void obtainProcessorCopyForExport(std::function<void(std::shared_ptr<VXImageProcessorProtocol>)> completion) override;
    void processFullSizeImageForExport(int64_t colorspace, ns::Size size, int64_t depth,
                                       std::function<void(std::shared_ptr<VXImageProtocol>)> completion) override;
    void processLowResForThumbnail(std::function<void(std::shared_ptr<VXImageProtocol>)> completion) override {
        processLowResWithCompletionHandler(
            [completion](std::shared_ptr<VXImageProtocol> image, std::shared_ptr<VXImageProtocol>,
                         std::shared_ptr<VXImageProtocol>, std::optional<std::string>, ns::Size, ns::Rect) {
                if (completion) completion(std::move(image));
            });
    }
    const void* stateNotificationSender() const override { return static_cast<const VXVexaProcessor*>(this); }
    // The image layer over what lies beneath it, as two low-resolution processors; nothing for
    // an adjustment layer.
    using ProcessorPairCompletion =
        std::function<void(std::shared_ptr<VXVexaProcessor> preview, std::shared_ptr<VXVexaProcessor> background)>;
    void obtainImageLayerPreviewAndBackgroundProcessors(ProcessorPairCompletion completion,
                                                        const std::shared_ptr<VXIPLayer>& layer);
    // A processor whose initial layer is the flattened picture, without clipping overlays; nil
    // when the render gives no picture.
    void obtainProcessorWithRasterizedImage(CopyCompletion completion);
    // The clone tool over the flattened picture, limited to the image layers' process masks.
    void obtainCloneAndStampProcessor(std::function<void(std::shared_ptr<VXCloneAndStampProcessor>)> completion);
    // The same three as the tools ask them through the interface.
    void obtainProcessorWithRasterizedImage(ProcessorCopyCompletion completion) override {
        obtainProcessorWithRasterizedImage(CopyCompletion([completion](std::shared_ptr<VXVexaProcessor> p) {
            if (completion) completion(std::move(p));
        }));
    }
    void obtainCloneAndStampProcessor(CloneProcessorCompletion completion) override;
    void obtainImageLayerPreviewAndBackgroundProcessors(ProcessorPairHandler completion,
                                                        const std::shared_ptr<VXIPLayer>& layer) override {
        obtainImageLayerPreviewAndBackgroundProcessors(
            ProcessorPairCompletion([completion](std::shared_ptr<VXVexaProcessor> p, std::shared_ptr<VXVexaProcessor> b) {
                if (completion) completion(std::move(p), std::move(b));
            }),
            layer);
    }
    // The luma of the current picture; a newer request suppresses the older one's delivery.
    void obtainLuminosityMask(std::function<void(std::shared_ptr<VXIPMask>)> completion);
    using VXImageProcessorProtocol::obtainProcessorCopyAndDisableShowMask;
    void obtainProcessorCopyAndDisableShowMask(bool disableShowMask, bool useCache, bool workInBackground,
                                               ProcessorCopyCompletion completion, bool sync) override;
    void obtainProcessorLuminosityMask(std::function<void(std::shared_ptr<VXMaskProtocol>)> completion) override;

    // ---- history state ----
    // One property list per step, "<historyPath>/<uuid>.state"; no pixels in it. Calls from a
    // manager other than the processor's own do nothing (a restore answers failure).
    void historyManagerSaveStateForHistoryWithUUID(VXHistoryManager& manager, const std::string& uuid,
                                                   const SaveHandler& handler) override;
    void historyManagerRestoreStateForUUID(VXHistoryManager& manager, const std::string& uuid,
                                           const RestoreHandler& handler) override;
    void historyManagerRemoveStateForUUID(VXHistoryManager& manager, const std::string& uuid) override;
    std::optional<std::vector<std::string>> historyManagerAllTexturesFromStateUUID(VXHistoryManager& manager,
                                                                                   const std::string& uuid) override;
    using StateHandler = std::function<void(const std::optional<ns::Dictionary>& state)>;
    // The save with the dictionary written (and "Hash"), nothing when the write failed.
    void saveStateForHistoryWithUUID(VXHistoryManagerProtocol& manager, const std::string& uuid, const StateHandler& handler);
    // The restore with the state as read; an empty dictionary after an unreadable file, which
    // brings the bare photo back.
    void restoreStateForUUID(VXHistoryManagerProtocol& manager, const std::string& uuid, const StateHandler& handler);
    // The resource files the state refers to; none for an unreadable state.
    virtual std::vector<std::string> allTexturesFromStateUUID(const std::string& uuid) const;
    // The first layer that is in exactly that state.
    static std::shared_ptr<VXIPLayer> findLayerWithState(const VXLayerStateModelProtocol& state, const Layers& layers);
    // Drops the library processors of the initial layer and every layer.
    void reset();
    // Empty for a name that is not a step's UUID.
    std::optional<std::string> stateFilePath(const std::string& uuid) const;

    // A new, set-up processor of this one's own class (copies are made of it).
    virtual std::shared_ptr<VXVexaProcessor> newProcessorOfSameClass() const { return init(); }

protected:
    VXVexaProcessor();
    // Steps of init that need the shared object.
    void setUp();
    // Takes the library processor over: its crop, and framework layers for its top-level layers.
    void adoptVexaProcessor(std::shared_ptr<vexa::ImageProcessor> library);
    void resetActiveLayerToDefaultWorkspace();
public:
    // The library layer list made equal to the framework's, one queue step later.
    virtual void doVexaLayersValidation();

protected:

    Layers layers_;
    std::shared_ptr<VXIPLayer> initialLayer_;
    std::shared_ptr<vexa::ImageProcessor> cppProcessor_;

private:
    struct Slot {
        mutable std::mutex mutex;
        std::shared_ptr<VXIPProcessOperation> operation;
    };
    static std::shared_ptr<VXIPProcessOperation> loadSlot(const Slot& slot);
    static void storeSlot(Slot& slot, std::shared_ptr<VXIPProcessOperation> op);
    static std::shared_ptr<VXIPProcessOperation> takeSlot(Slot& slot);
    // Empties the slot only while it still holds op.
    static void clearSlotIfHolding(Slot& slot, const VXIPProcessOperation* op);

    // Cancel the slot's operation, build, store and queue the new one, and wait when asked.
    void queueRequest(Slot& slot, const VXIPProcessParams& params, const VXImageProcessCompletion& completion,
                      bool wait);
    bool hasCrop() const { return cropDescription_ && !cropDescription_->isIdentity(); }
    std::string settingsKey(const VXIPProcessParams& params) const;
    std::string originalRoiKey(const std::string& requestKey) const;
    std::shared_ptr<VXImageProtocol> render(const VXIPProcessParams& params, const VXIPProcessOperation& op,
                                            bool exportMode, bool lowResMode, bool quickPreviewMode);
    void validateProcessingStatus();
    void setProcessing(bool processing);
    // Runs measure on the processing queue, and waits, with the source picture of the last
    // texture layer; not at all when that layer is no library image layer or has no picture.
    void withLastTextureSource(const std::function<void(const std::shared_ptr<vexa::Image>&)>& measure);
    // Runs work on the processing queue while the processor counts as processing; what work
    // returns runs on the main queue before the count drops. Nothing once the processor is gone.
    void countedOnProcessingQueue(
        std::function<std::function<void()>(VXVexaProcessor& self, vexa::ImageProcessor& library)> work);
    std::weak_ptr<VXVexaProcessor> weakSelf() const { return std::const_pointer_cast<VXVexaProcessor>(shared_from_this()); }

    uint8_t cancelInpaintFlag_ = 0;
    std::shared_ptr<VXIPLayer> eraseLayer_;
    bool showMask_ = false;
    bool notify_ = true;
    bool showHotPixels_ = false;
    bool showColdPixels_ = false;
    std::atomic<bool> processing_{false};
    std::atomic<bool> loadRanOutOfMemory_{false};
    bool invalid_ = false;
    // An export copy renders every layer; the layer the user works on cuts only the canvas off.
    bool followsActiveLayer_ = true;
    bool localCacheDisabled_ = false;
    bool lowResMode_ = false;
    bool quickPreviewMode_ = false;
    bool processorCacheEnabled_ = false;
    bool exportMode_ = false;
    bool workInBackground_ = false;
    std::shared_ptr<VXIPLayer> editedLayer_;
    std::shared_ptr<VXTCropDescription> cropDescription_;
    std::weak_ptr<VXHistoryManagerProtocol> historyManager_;
    std::shared_ptr<VXImageProtocol> originalLowResImage_;
    uint64_t overlayPixelsType_ = 0;
    std::shared_ptr<VXImageProtocol> originalCroppedLowResImage_;
    uint64_t orientation_ = 0;
    std::shared_ptr<VXIPLayer> activeLayer_;
    mutable std::shared_ptr<VXVexaCache> previewsCache_, originalRoiCache_, thumbnailsCache_;
    Slot slotLowRes_, slotOriginalLowRes_, slotImageRect_, slotFullSize_;
    std::shared_ptr<ns::Operation> obtainLuminosityMaskOperation_;
    // Made on first use, which may come from the main thread (a quit cancelling every queue) and
    // from a copy's own layers on the queue that made the copy at once.
    mutable std::once_flag imageProcessingQueueOnce_;
    mutable std::shared_ptr<ns::OperationQueue> imageProcessingQueue_;
    mutable std::recursive_mutex counterMutex_;
    uint64_t processingCounter_ = 0;
    mutable std::shared_ptr<VXNotificationQueue> notificationQueue_;
    std::optional<std::string> uuid_;
    std::shared_ptr<VXIPLayer> loadingLayer_;
    std::shared_ptr<const VXLayerSettingsProtocol> layerSettings_;
    uint64_t pendingValidation_ = 0;
    uint64_t validationRetries_ = 0;
    bool needProgressForChangingState_ = false;
    std::weak_ptr<VXVexaProcessor> syncProcessor_;
    const void* observedSource_ = nullptr;
    std::vector<ns::Observation> syncObservations_;
    mutable ns::Size canvasSize_;
    uint64_t loadedImageState_ = 0;
    ns::Observation terminateObserver_;
};
