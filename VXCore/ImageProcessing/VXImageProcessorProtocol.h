#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/URL.h"
#include "VXCore/ImageProcessing/VXParentLayerProtocol.h"

class VXIPLayer;
struct VXIPProcessParams;
class VXTCropDescription;
class VXImageProtocol;
class VXMaskProtocol;
class VXHistoryManagerProtocol;
class VXCloneAndStampProcessorProtocol;
class VXIPEffectsProvider;

// Posted with the processor as object when its orientation changes.
extern const char* const kVXImageProcessorImageOrientationDidChange;
// A render is due (coalesced; object: the processor's notification sender).
extern const char* const kVXImageProcessorStateDidChange;
extern const char* const kVXImageProcessorHardStateStartChangeNotification;
// What the engine posts as its layers, masks, crop and history change (object: the processor).
extern const char* const kVXImageProcessorDidUpdate;
extern const char* const kVXImageProcessorLoadStateDidChangeNotification;
extern const char* const kVXImageProcessorIninitialLayerUpdated;
extern const char* const kVXImageProcessorActiveLayerDidChange;
extern const char* const kVXImageProcessorEditedLayerWillChange;
extern const char* const kVXImageProcessorEditedLayerDidChange;
extern const char* const kVXImageProcessorMaskVisibilityDidChange;
extern const char* const kVXImageProcessorShowClippingDidChange;
extern const char* const kVXImageProcessorLayersListDidChange;
extern const char* const kVXImageProcessorLayersArrangementDidChange;
extern const char* const kVXImageProcessorAddedLayersIndexes;
extern const char* const kVXRemovedLayersIndexes;
extern const char* const kVXImageProcessorFiltersArrangementDidChange;
extern const char* const kVXImageProcessorImageDidLoad;
// Present in change information when a layer mask's settings changed.
extern const char* const kVXLayerMaskSettingsDidChange;
extern const char* const VXImageProcessorDidStartProcessingNotification;
extern const char* const VXImageProcessorDidEndProcessingNotification;
// History restores: object the processor; the did-restore user info holds the state applied to
// the layer that became active under kVXHistoryStateKey.
extern const char* const VXHistoryStateWillRestoreNotification;
extern const char* const VXHistoryStateDidRestoreNotification;
extern const char* const kVXHistoryStateKey;
extern const char* const kVXImageProcessorBottomLayersDidChange;
extern const char* const kVXImageProcessorHardStateFinishChangeNotification;
// The history dictionary's orientation, written only when it is not 1.
extern const char* const kVXHistoryDictionaryOrientationKey;
// Crop changes: object the processor, no user info.
extern const char* const kVXImageProcessorCropDescriptionWillChange;
extern const char* const kVXImageProcessorWillRestoreFromCropState;
extern const char* const kVXImageProcessorCropDescriptionDidChange;
// The mask pasteboard's data type.
extern const char* const VXPasteboardTypeImageAlphaData;

// (preview, thumbnail, original region, state hash, size, rectangle); the empty result is
// three empty images, no hash, a zero size and a zero rectangle.
using VXImageProcessCompletion =
    std::function<void(std::shared_ptr<VXImageProtocol>, std::shared_ptr<VXImageProtocol>,
                       std::shared_ptr<VXImageProtocol>, std::optional<std::string>, ns::Size, ns::Rect)>;

// A document's image processor as its layers see it: the parent of the top-level layers, the
// owner of the serial processing queue and the history (through VXParentProtocol), and the
// holder of the layer list. The processor itself completes this interface.
class VXImageProcessorProtocol : public VXParentLayerProtocol {
public:
    static constexpr const char* protocolName = "VXImageProcessorProtocol";
    // The top-level layers, in order.
    virtual std::vector<std::shared_ptr<VXIPLayer>> layers() const = 0;
    // The layer holding the document's picture; null before one is loaded.
    virtual std::shared_ptr<VXIPLayer> initialLayer() const = 0;
    // The working canvas; zero while there is none.
    virtual ns::Size canvasSize() const { return {}; }
    // The document's crop; null for none.
    virtual const std::shared_ptr<VXTCropDescription>& cropDescription() const {
        static const std::shared_ptr<VXTCropDescription> none;
        return none;
    }
    // Held off while a texture loads, so that observers see one change at the end.
    virtual void setPostStateNotificationsSuspended(bool /*suspended*/) {}
    // Counts running work (renders, texture loads).
    virtual void increaseProcessingCounter() {}
    virtual void decreaseProcessingCounter() {}

    // What a document asks of its processor. A processor that cannot load answers the empty
    // result at once.
    virtual void loadImageFromURLs(const std::vector<ns::URL>& /*urls*/, const VXImageProcessCompletion& completion) {
        if (completion) completion(nullptr, nullptr, nullptr, std::nullopt, ns::Size{}, ns::Rect{});
    }
    virtual bool isInvalid() const { return false; }
    // Whether the last load ended empty because the memory ran out (the document says so).
    virtual bool loadRanOutOfMemory() const { return false; }
    virtual void cancelProcessingQueue() {}
    // Holds the queued renders back (a running one ends) until resumed.
    virtual void setSuspendProcessing(bool /*suspend*/) {}
    virtual void cancelImageReader() {}
    virtual void setHistoryManager(const std::shared_ptr<VXHistoryManagerProtocol>& /*manager*/) {}
    // ---- export ----
    // The picture's size inside the crop.
    virtual ns::Size imageSize() const { return {}; }
    virtual void setNotify(bool /*notify*/) {}
    virtual void setExportMode(bool /*exportMode*/) {}
    // What a batch asks: a load with the raw road chosen, a new layer on top, the whole cropped
    // picture at a size (completion on the main thread; the empty result when nothing renders)
    // and the scratch memory handed back.
    virtual void loadImageFromURLs(const std::vector<ns::URL>& urls, bool /*useFastRaw*/,
                                   const VXImageProcessCompletion& completion) {
        loadImageFromURLs(urls, completion);
    }
    virtual std::shared_ptr<VXIPLayer> createLayer() { return createLayerAtIndex(layers().size()); }
    virtual void processFullSizeImageWithColorspace(int64_t /*colorspace*/, ns::Size /*newSize*/, int64_t /*depth*/,
                                                    bool /*disableShowMask*/, bool /*disableHotPixels*/,
                                                    bool /*disableColdPixels*/, bool /*disableCache*/, bool /*async*/,
                                                    const VXImageProcessCompletion& completion) {
        if (completion) completion(nullptr, nullptr, nullptr, std::nullopt, ns::Size{}, ns::Rect{});
    }
    virtual void cleanMemory() {}
    virtual void setActiveLayer(const std::shared_ptr<VXIPLayer>& /*layer*/) {}
    virtual void removeLayer(const std::shared_ptr<VXIPLayer>& /*layer*/) {}
    // The output-sharpening layer at the index, or none.
    virtual std::shared_ptr<VXIPLayer> createSharpenLayerWithLevel(uint64_t /*level*/, std::size_t /*index*/) {
        return nullptr;
    }
    // A copy in step with this processor for export, on the main thread; none when it cannot
    // be made.
    virtual void obtainProcessorCopyForExport(std::function<void(std::shared_ptr<VXImageProcessorProtocol>)> completion) {
        if (completion) completion(nullptr);
    }
    // The whole picture inside the crop at the size, without mask overlay, clipping display or
    // render cache, on the main thread; none when the render gives none.
    virtual void processFullSizeImageForExport(int64_t /*colorspace*/, ns::Size /*size*/, int64_t /*depth*/,
                                               std::function<void(std::shared_ptr<VXImageProtocol>)> completion) {
        if (completion) completion(nullptr);
    }
    // A low-resolution render of the current picture for thumbnails, on the main thread; none
    // when the render gives none.
    virtual void processLowResForThumbnail(std::function<void(std::shared_ptr<VXImageProtocol>)> completion) {
        if (completion) completion(nullptr);
    }
    // A copy that is not used again lets go of what it holds.
    virtual void freeMemoryForExport() {}
    // The object that kVXImageProcessorStateDidChange is posted with.
    virtual const void* stateNotificationSender() const { return this; }

    // Turns brush stacks into layer masks for readers without brush stacks; true when it did.
    virtual bool migrateBrushStackToLayerMask() { return false; }
    // 1 to 8 as in EXIF.
    virtual uint64_t orientation() const { return 1; }
    virtual std::shared_ptr<VXIPLayer> activeLayer() const { return nullptr; }
    virtual void setEditedLayer(const std::shared_ptr<VXIPLayer>& /*layer*/) {}
    // Ends the mask drawing under way.
    virtual void finishDrawing() {}
    // Inserts a top-level layer at the index; nothing beyond the end.
    virtual void addLayer(const std::shared_ptr<VXIPLayer>& /*layer*/, std::size_t /*index*/) {}
    // The merged layer, or none.
    virtual void mergeLayersWithIndexes(const std::vector<std::size_t>& /*indexes*/, uint64_t /*leaveState*/,
                                        std::function<void(std::shared_ptr<VXIPLayer>)> completion) {
        if (completion) completion(nullptr);
    }

    // What a canvas asks of its processor. Renders run on the processor's queue; completions
    // come on the main thread (at once from a render cache). The defaults render nothing and
    // never call the completion.
    virtual bool isLoaded() const { return false; }
    virtual bool isProcessing() const { return false; }
    // 0 without a picture, else the picture's load state + 1; 4 is fully loaded.
    virtual uint64_t loadedImageState() const { return 0; }
    virtual void processImageRect(ns::Rect /*rect*/, ns::Size /*fitSize*/, bool /*obtainOriginalRoi*/, bool /*async*/,
                                  const VXImageProcessCompletion& /*completion*/) {}
    // One render of the active layer's stack as the parameters ask; a processor that cannot
    // render answers the empty result at once, so that a caller waiting on it goes on.
    virtual void processImageWithParams(const VXIPProcessParams& /*params*/, const VXImageProcessCompletion& completion) {
        if (completion) completion(nullptr, nullptr, nullptr, std::nullopt, ns::Size{}, ns::Rect{});
    }
    // The whole cropped picture, longer side at most 1700 pixels.
    virtual void processLowResAndClampResultWithCompletionHandler(const VXImageProcessCompletion& /*completion*/) {}
    // The whole uncropped canvas, longer side at most 1700 pixels.
    virtual void processOriginalLowResAndClampResultWithCompletionHandler(const VXImageProcessCompletion& /*completion*/) {}
    // A copy kept in step with this processor, or nil when it cannot be brought in step.
    using ProcessorCopyCompletion = std::function<void(std::shared_ptr<VXImageProcessorProtocol>)>;
    virtual void obtainSyncronizedProcessorCopy(ProcessorCopyCompletion completion, bool /*workInBackground*/) {
        if (completion) completion(nullptr);
    }
    // The extension and camera of the picture's source file; none before one is loaded.
    virtual std::optional<std::string> exifExtension() const { return std::nullopt; }
    virtual void setLowResMode(bool /*lowResMode*/) {}
    virtual void setQuickPreviewMode(bool /*quickPreviewMode*/) {}
    virtual void cancelImageProcessingOperations() {}
    virtual void cancelProcessingOperationsAndCompletions() {}
    virtual void clearMemory() {}
    virtual void clearVexaCache() {}
    virtual bool showHotPixels() const { return false; }
    virtual void setShowHotPixels(bool /*show*/) {}
    virtual bool showColdPixels() const { return false; }
    virtual void setShowColdPixels(bool /*show*/) {}
    virtual uint64_t overlayPixelsType() const { return 0; }
    virtual void setOverlayPixelsType(uint64_t /*type*/) {}
    virtual bool showMask() const { return false; }
    virtual void setShowMask(bool /*show*/) {}
    virtual std::shared_ptr<VXIPLayer> editedLayer() const { return nullptr; }

    // What the document's mask commands ask of its processor.
    virtual bool canEditLayer(const std::shared_ptr<VXIPLayer>& /*layer*/) const { return true; }
    virtual void copyMaskFromLayer(const std::shared_ptr<VXIPLayer>& /*layer*/) {}
    virtual void pasteMaskToLayer(const std::shared_ptr<VXIPLayer>& /*layer*/) {}
    virtual bool canReadMaskFromPasteboard() const { return false; }
    // A copy of the processor, its mask display off when asked; the completion always comes on
    // the main thread, with none when no copy can be made.
    virtual void obtainProcessorCopyAndDisableShowMask(bool /*disableShowMask*/, bool /*useCache*/,
                                                       bool /*workInBackground*/, ProcessorCopyCompletion completion,
                                                       bool /*sync*/) {
        if (completion) completion(nullptr);
    }
    // The same copy with the cache on, made in the background, not waited for.
    void obtainProcessorCopyAndDisableShowMask(bool disableShowMask, ProcessorCopyCompletion completion) {
        obtainProcessorCopyAndDisableShowMask(disableShowMask, true, true, std::move(completion), false);
    }
    // The luma of the current picture as a mask; none when it cannot be rendered. A newer request
    // may suppress the delivery of an older one.
    virtual void obtainProcessorLuminosityMask(std::function<void(std::shared_ptr<VXMaskProtocol>)> completion) {
        if (completion) completion(nullptr);
    }
    virtual std::shared_ptr<VXImageProtocol> originalCroppedLowResImage() { return nullptr; }
    virtual std::shared_ptr<VXImageProtocol> originalCroppedImageForCompare() { return nullptr; }

    // What the editing tools ask when they are entered. Answers come on the main thread; a
    // processor that cannot make one answers none at once.
    // A processor whose initial layer is the flattened picture.
    virtual void obtainProcessorWithRasterizedImage(ProcessorCopyCompletion completion) {
        if (completion) completion(nullptr);
    }
    using CloneProcessorCompletion = std::function<void(std::shared_ptr<VXCloneAndStampProcessorProtocol>)>;
    virtual void obtainCloneAndStampProcessor(CloneProcessorCompletion completion) {
        if (completion) completion(nullptr);
    }
    // An image layer alone and what lies beneath it, as two low-resolution processors. Only an
    // image layer is answered; anything else never is.
    using ProcessorPairHandler =
        std::function<void(std::shared_ptr<VXImageProcessorProtocol> preview, std::shared_ptr<VXImageProcessorProtocol> background)>;
    virtual void obtainImageLayerPreviewAndBackgroundProcessors(ProcessorPairHandler /*completion*/,
                                                                const std::shared_ptr<VXIPLayer>& /*layer*/) {}
    // The nearest enabled image layer at or below the active layer, or none.
    virtual std::shared_ptr<VXIPLayer> getLastTextureLayer() const { return nullptr; }
    // The temperature (kelvin) and tint that make a picked colour neutral; nothing is written
    // without an image layer to sample.
    virtual void getTemperature(float* /*temperature*/, float* /*tint*/, float /*red*/, float /*green*/, float /*blue*/) {}
    // The white-balance effect's "Temperature" that renders `kelvin` on this picture (about the
    // white it was shot under); none without an image layer.
    virtual std::optional<double> whiteBalancePositionForTemperature(double /*kelvin*/) { return std::nullopt; }
    // A new, empty erase layer above the others, made active and edited.
    virtual void makeNewEraseLayer() {}
    using EraseErrorHandler = std::function<void(const std::string& title, const std::string& message)>;
    // Object removal on the erase layer's marks. The completion gets the erased image layer, put
    // just below the erase layer and made active, or none when the run was cancelled; a refusal
    // (nothing to fill from, too large an area) comes as the error's title and message instead.
    virtual void applyEraseCompletion(std::function<void(std::shared_ptr<VXIPLayer>)> completion, EraseErrorHandler /*error*/) {
        if (completion) completion(nullptr);
    }
    // The marks of the erase layer (the top one) removed; that layer active and edited again.
    virtual void clearEraseLayer() {}
    // A new adjustment layer at the index; none where the processor makes none.
    virtual std::shared_ptr<VXIPLayer> createLayerAtIndex(std::size_t /*index*/) { return nullptr; }

    // What the editor's layer, filter and preset controls ask, so that they work through this
    // interface alone. A processor without a layer stack of its own answers no and does nothing.
    virtual bool canAddNewLayers() const { return false; }
    virtual bool canAddNewFilters() const { return false; }
    virtual bool canDuplicateLayer(const std::shared_ptr<VXIPLayer>& /*layer*/) const { return false; }
    virtual void duplicateLayer(const std::shared_ptr<VXIPLayer>& /*layer*/) {}
    virtual bool canRemoveLayer(const std::shared_ptr<VXIPLayer>& /*layer*/) const { return false; }
    // A new image layer at the index; none where the processor makes none.
    virtual std::shared_ptr<VXIPLayer> createImageLayerAtIndex(std::size_t /*index*/) { return nullptr; }
    // `chosen`: the layer comes from a mask chooser, where the processor's rule may be wider;
    // one without a rule of its own edits it as any other.
    virtual void setEditedLayer(const std::shared_ptr<VXIPLayer>& layer, bool /*chosen*/) { setEditedLayer(layer); }
    // Replaces the target's (else the active layer's) sublayers; the caller registers the step.
    virtual void applyPresetWithLayers(const std::vector<std::shared_ptr<VXIPLayer>>& /*layers*/,
                                       const std::optional<std::string>& /*presetUUID*/,
                                       const std::shared_ptr<VXIPLayer>& /*onLayer*/) {}
    // The catalogue this processor makes adjustment layers from; none for one that makes none.
    virtual VXIPEffectsProvider* layerEffectsProvider() const { return nullptr; }
    // 0 rotate left, 1 rotate right, 2 flip horizontally, 3 flip vertically.
    virtual void rotateFlip(uint64_t /*operation*/) {}
    // Asks for a render of the current state.
    virtual void setNeedsDisplay() {}
    virtual void setCropDescription(const std::shared_ptr<VXTCropDescription>& /*crop*/) {}
    // The preview-size original, uncropped; none before a picture is loaded.
    virtual std::shared_ptr<VXImageProtocol> originalLowResImage() { return nullptr; }
};
