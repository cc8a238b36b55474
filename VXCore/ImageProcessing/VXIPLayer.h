#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/AffineTransform.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/Value.h"
#include "VXCore/ImageProcessing/VXLayerProtocol.h"
#include "Platform/VXClasses/VXObject.h"

namespace vexa {
class BaseLayer;
class Image;
class ImageProcessor;
struct ImageTransformSettings;
template <typename T>
class _ImageData;
template <typename T>
struct PixelRGB;
}  // namespace vexa

class VXImageReader;
class VXTCropDescription;
class VXIPImage;
class VXMaskProtocol;
struct VXCalibratedColor;

namespace imageio {
struct NSImage;
}

namespace ns {
class Operation;
}

class VXLayerMaskProtocol;
class VXImageProcessorProtocol;
class VXLensCorrectionSettingsProtocol;

// Notifications a layer posts (object: the layer unless said otherwise).
extern const char* const VXLayerDidChangeSublayersNotification;  // hiding and showing: object the parent
extern const char* const VXEffectListDidChangeSublayersNotification;
extern const char* const kVXImageLayerPositionDidChange;
extern const char* const kVXImageLayerEnableStateDidChange;
extern const char* const kVXImageLayerAmountDidChange;
extern const char* const kVXImageLayerEffectsAmountDidChange;
extern const char* const kVXImageLayerBlendModeDidChange;
extern const char* const kVXLayerDidChangeNameNotification;
extern const char* const VXLayerWorkspaceDidChangeNotification;
extern const char* const VXLayerPresetDidSet;
extern const char* const VXLayerPresetDidReset;
extern const char* const kVXLayerEffectDidChanged;  // posted on the main thread
extern const char* const kVXLayerMaskDidChangeNotification;
extern const char* const VXLayerMaskDidChangeEnabledStateNotification;
extern const char* const kVXLayerDidConfigureWithImageNotification;
extern const char* const kVXLayerDidChangeTransformNotification;
// Posted by a layer whose lens-correction settings changed; mirroring layers follow it.
extern const char* const kVXLayerDidChangeLensCorrectionSettingsNotification;
extern const char* const kVXLayerDidChangeScaleTextureNotification;
extern const char* const VXLayerDidAddTextureNotification;
extern const char* const VXLayerDidDeleteTextureNotification;
extern const char* const VXLayerDidChangeStateNotification;
extern const char* const VXLayerDidChangeStateNeedProgress;

// Keys of user info and change information.
extern const char* const VXAddedSublayersIndexes;
extern const char* const VXSublayersIndexes;
extern const char* const kVXSublayerRemoveKey;         // "Remove"
extern const char* const kVXModifyedLayer;
extern const char* const kVXModifyedLayers;
extern const char* const kVXBlendModeUserInfoKey;      // "blend"
extern const char* const kVXAdjustmentLayerUserInfoKey;  // "adjustment layer"
extern const char* const kVXLayerMaskDeleted;
extern const char* const kVXLensTransformDidChanged;

// The kind identifiers of the special layers.
extern const char* const kVXDevelopAdjustmentLayerIdentifier;    // "DevelopAdjustmentLayer"
extern const char* const kVXDodgeBurnAdjustmentLayerIdentifier;  // "DodgeBurnAdjustmentLayer"
extern const char* const kVXDodgeBurnOverlayLayerIdentifier;     // "DodgeBurnOverlayLayer"

// Serialisation option: false leaves the camera profile of the raw develop effect out.
extern const char* const kVXSerializationOptionsSaveDCPKey;
// The library's raw develop effect.
extern const char* const kVXRawDevelopEffectIdentifier;  // "VEXARawDevelopCommonEffectID"

// One layer of a document's tree over one library layer: its user-visible settings, its
// sublayers and effects. Every user-visible change registers its history step before the field
// changes, then reaches the library on the processing queue (in call order), its parent and the
// observers. Fields and lists are used from one thread (the main thread in the application); the
// library layer only from the processing queue. Always held by shared_ptr.
class VXIPLayer : public VXLayerProtocol, public VXObject, public std::enable_shared_from_this<VXIPLayer> {
public:
    // A new library adjustment layer, enabled, active, opacity and effects amount 1.
    static std::shared_ptr<VXIPLayer> initWithDefaultSettings();
    ~VXIPLayer() override;
    VXIPLayer(const VXIPLayer&) = delete;
    VXIPLayer& operator=(const VXIPLayer&) = delete;

    uint64_t layerType() const override { return 0; }

    // Creation. Wraps a library layer of a library processor, with its effects and, from the
    // processor's flat list, its sublayers (through the layer factory).
    static std::shared_ptr<VXIPLayer> initWithCPPLayer(std::shared_ptr<vexa::BaseLayer> cppLayer,
                                                       const std::shared_ptr<VXParentLayerProtocol>& parent,
                                                       std::shared_ptr<vexa::ImageProcessor> cppProcessor);
    // An image layer over the picture; null for none or when configuring fails. No UUID.
    static std::shared_ptr<VXIPLayer> initWithImage(const std::shared_ptr<vexa::Image>& image);
    static std::shared_ptr<VXIPLayer> initWithImageData(
        const std::shared_ptr<const vexa::_ImageData<vexa::PixelRGB<float>>>& imageData);
    // Null when the file is missing or unreadable.
    static std::shared_ptr<VXIPLayer> initWithURL(const ns::URL& url);
    // A new layer of this layer's own class, with default settings.
    virtual std::shared_ptr<VXIPLayer> newLayerOfSameClass() const;
    // Replaces the library layer by an image layer over the picture (in the library processor too).
    bool configureWithImage(const std::shared_ptr<vexa::Image>& image);
    bool configureWithImageAtURL(const ns::URL& url);
    bool configureWithImageAtURL(const ns::URL& url, bool fastRawPreview);
    // Whether the picture comes from a camera raw file.
    virtual bool isRaw() const { return false; }
    bool containsDevelop();
    virtual std::shared_ptr<VXIPLayer> developLayer();
    // The library image layer's source picture; empty for any other layer.
    std::shared_ptr<vexa::Image> cppSourceImage() const;
    // Shares the picture of another layer of the processor saved under the same history name.
    bool loadCppImageFromVexa();

    // Transform. The node keeps it bottom-left based (picture of height h onto the canvas of
    // height H); the library top-left based, in its transform settings.
    const std::optional<ns::AffineTransform>& affineTransform() const { return affineTransform_; }
    void setAffineTransform(const std::optional<ns::AffineTransform>& transform);
    // Reads the library layer: run on the processing queue.
    ns::AffineTransform getAffineTransformFromCppLayer() const;
    uint64_t textureScaleMode() const { return textureScaleMode_; }
    void setTextureScaleMode(uint64_t mode, bool adjustTransform, bool applyOriginalOrientation);
    void setTextureScaleMode(uint64_t mode, bool adjustTransform) { setTextureScaleMode(mode, adjustTransform, true); }
    void setTextureScaleMode(uint64_t mode) { setTextureScaleMode(mode, true, true); }
    // Fits the picture onto the processor's canvas (0 and 1 stretch, 2 cover, 3 fit); run on the
    // processing queue.
    void adjustTransformForScaleMode(uint64_t mode, bool applyOriginalOrientation);
    void adjustTransformForScaleMode(uint64_t mode) { adjustTransformForScaleMode(mode, true); }
    const std::shared_ptr<VXTCropDescription>& cropDescription() const { return cropDescription_; }
    void setCropDescription(const std::shared_ptr<VXTCropDescription>& crop);
    uint64_t imageOrientation() const { return imageOrientation_; }
    void setImageOrientation(uint64_t orientation);
    ns::Size canvasSize() const;
    ns::Size imageSize() const;
    // Between the two forms of a transform (the conversion is its own inverse).
    static ns::AffineTransform convertedTransform(const ns::AffineTransform& transform, double canvasHeight,
                                                  double pictureHeight);

    // Textures.
    using TextureCompletion = std::function<void(bool loaded, uint64_t resultCode)>;
    const std::optional<ns::URL>& textureURL() const { return textureURL_; }
    void setTextureURL(const ns::URL& url);
    const std::optional<ns::URL>& sourceTextureURL() const { return sourceTextureURL_; }
    void setSourceTextureURL(const std::optional<ns::URL>& url) { sourceTextureURL_ = url; }
    // The field alone, without loading the file.
    void setTextureURLValue(std::optional<ns::URL> url) { textureURL_ = std::move(url); }
    void saveImageOrTexture();
    // Result codes: 0 loaded (or no such file), 1 unreadable, 2 smaller than 50 pixels a side.
    void setTextureFromURL(const ns::URL& url, bool adjustTransform, bool applyOriginalOrientation,
                           const TextureCompletion& completion);
    void setTextureFromURL(const ns::URL& url, const TextureCompletion& completion) {
        setTextureFromURL(url, true, true, completion);
    }
    // Loads the texture saved under the name in the history resources.
    void setHistoryTextureName(const std::optional<std::string>& name);
    void loadVexaTexture(const std::shared_ptr<vexa::Image>& image);
    void loadTexture(const std::shared_ptr<vexa::Image>& image, bool sync);
    void deleteTextureSync(bool sync);
    void deleteTexture() { deleteTextureSync(false); }

    // Tree.
    std::shared_ptr<VXParentLayerProtocol> parent() const override { return parent_.lock(); }
    void setParent(const std::weak_ptr<VXParentLayerProtocol>& parent) override;
    // The parent when it is the image processor; null for every sublayer.
    std::shared_ptr<VXImageProcessorProtocol> parentProcessor() const;
    const std::shared_ptr<vexa::ImageProcessor>& processor() const { return processor_; }
    void setProcessor(std::shared_ptr<vexa::ImageProcessor> processor) { processor_ = std::move(processor); }
    std::shared_ptr<vexa::BaseLayer> cppLayer() const { return cppLayer_; }
    bool isEqualToLayerOrItsAncestors(const VXIPLayer& layer) const override;
    // The layer, then each sublayer's list in order: how the library's flat list is laid out.
    Layers vexaWaySublayers();
    std::size_t cppSublayersCount() const;
    // Drops the library processor of the layer and its descendants.
    virtual void reset();
    ns::Rect layerRect() const;
    std::size_t level() const { return level_; }
    // Also handed to the library layer, on the queue.
    void setLevel(std::size_t level);

    // Queue.
    void performOnParentProcessingQueueBlock(std::function<void()> block, bool sync) override;

    // The parent side of a layer.
    void childWillChangeState(const void* child, const ns::Dictionary& info) override;
    void childDidChangeState(const void* child, const ns::Dictionary& info) override;
    void childInvalidated(const void* child) override;
    std::shared_ptr<ns::OperationQueue> parentProcessingQueue() const override;
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override;
    // Empty while the layer has never had an effect.
    std::string fullName() const override;

    // Cached state.
    // Made from the layer when there is none.
    std::shared_ptr<VXLayerStateModelProtocol> state() override;
    void setState(const std::shared_ptr<VXLayerStateModelProtocol>& state) override;
    void setTextureState(const std::shared_ptr<VXLayerStateModelProtocol>& state);
    void resetState() override { resetState(true); }
    void resetState(bool resetPreset);
    void resetStateAscending();

    // Preset and workspace.
    const std::optional<std::string>& presetUUID() const override { return presetUUID_; }
    void setPresetUUID(const std::optional<std::string>& uuid) override;
    std::shared_ptr<VXWorkspaceModelProtocol> workspace() const override { return workspace_; }
    void setWorkspace(const std::shared_ptr<VXWorkspaceModelProtocol>& workspace) override;

    // Naming.
    std::string identifier() const override { return identifier_; }
    void setIdentifier(const std::string& identifier) override { identifier_ = identifier; }
    std::string name() const override { return name_; }
    void setName(const std::string& name) override;
    void updateNameWithPrefix(const std::string& prefix) override;
    const std::string& layerUUID() const override { return layerUUID_; }
    void setLayerUUID(std::string uuid) { layerUUID_ = std::move(uuid); }

    // Summary values.
    uint64_t effectsHash() const override;
    bool hasChanges() const override;

    // Switches, opacity and blending.
    bool isEnabled() const override { return isEnabled_; }
    void setEnabled(bool enabled) override;
    bool isActive() const override { return isActive_; }
    void setActive(bool active) { setActive(active, false); }
    void setActive(bool active, bool skipStateDidChangeNotification) override;
    // False keeps the library layer's enabled flag out of the layer's hands.
    virtual bool shouldUpdateCppLayerEnabledState() const { return true; }
    void updateCppLayerEnabledState();
    bool hidden() const override { return hidden_; }
    void setHidden(bool hidden) override;
    Layers visibleLayers() override;
    double amount() const override { return amount_; }
    void setAmount(double amount) override;
    double effectsAmount() const override { return effectsAmount_; }
    void setEffectsAmount(double amount) override;
    // Created as the plain mode on first use.
    std::shared_ptr<VXBlendMode> blendMode() override;
    void setBlendMode(const std::shared_ptr<VXBlendMode>& mode) override;
    std::shared_ptr<VXBlendMode> defaultBlendMode() const override { return defaultBlendMode_; }
    void setDefaultBlendMode(const std::shared_ptr<VXBlendMode>& mode) override { defaultBlendMode_ = mode; }
    bool blendModeModified() const override { return blendModeModified_; }
    void setBlendModeModified(bool modified) override;

    // Sublayers.
    Layers subLayers() override { return mutableSubLayers(); }
    Layers& mutableSubLayers();
    void addLayer(const std::shared_ptr<VXIPLayer>& layer) override;
    void addLayer(const std::shared_ptr<VXIPLayer>& layer, const std::shared_ptr<VXIPLayer>& afterLayer) override;
    void addLayer(const std::shared_ptr<VXIPLayer>& layer, const std::shared_ptr<VXIPLayer>& afterLayer,
                  bool postDidChangeNotification);
    void addLayers(const Layers& layers) override;
    void insertLayer(const std::shared_ptr<VXIPLayer>& layer, std::size_t index) override {
        insertLayer(layer, index, true);
    }
    void insertLayer(const std::shared_ptr<VXIPLayer>& layer, std::size_t index, bool postDidChangeNotification);
    void validateSublayersForLayer(const std::shared_ptr<VXIPLayer>& layer);
    void setLayers(const Layers& layers) override;
    void removeLayer(const std::shared_ptr<VXIPLayer>& layer) override;
    void removeLastLayer() override;
    void removeAllLayers() { removeAllLayersExceptDevelop(false); }
    void removeAllLayersExceptDevelop(bool keepDevelop);
    void moveLayer(const std::shared_ptr<VXIPLayer>& layer, std::size_t index) override;

    // Effects.
    const std::optional<Effects>& effects() const override { return effects_; }
    void addEffect(const std::shared_ptr<VXIPEffect>& effect) override;
    // An index past the end appends.
    void addEffect(const std::shared_ptr<VXIPEffect>& effect, std::size_t index) override;
    void removeEffect(const std::shared_ptr<VXIPEffect>& effect) override;
    void removeAllEffects();

    // Resets.
    void resetAdjustmentLayers() override;
    void resetEffects() override;
    void resetEffectsAndBlendMode() override;
    void resetAll() override;

    // Plain fields.
    bool hasMask() const { return hasMask_; }
    bool maskEnabled() const override { return maskEnabled_; }
    bool deleteMaskOnReset() const override { return deleteMaskOnReset_; }
    void setDeleteMaskOnReset(bool v) override { deleteMaskOnReset_ = v; }
    bool isAdjustmentLayer() const override { return isAdjustmentLayer_; }
    void setIsAdjustmentLayer(bool v) { isAdjustmentLayer_ = v; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool readImageCanceled() const { return readImageCanceled_; }
    // A change cancels the running read, from any thread.
    void setReadImageCanceled(bool canceled);
    // The mask editor, made on first access with the layer as its parent.
    std::shared_ptr<VXLayerMaskProtocol> mask() const;

    // Mask switches and pictures.
    void setMaskEnabled(bool enabled);
    // Has the library blend the layer again with its changed mask.
    void markMaskDidChange();
    // True without a mask or with no value above 0; waits for the processing queue.
    bool isMaskEmpty();
    // The layer's settings fitting the (cropped) canvas into the size; belongs on the processing
    // queue. Empty settings without a processor.
    vexa::ImageTransformSettings transformSettinsForFitSize(ns::Size fitSize,
                                                           const std::shared_ptr<vexa::ImageProcessor>& processor);
    ns::Size maskFittedSize(ns::Size size);
    // On the processing queue.
    std::shared_ptr<const vexa::_ImageData<float>> maskPreviewFittedToSize(
        ns::Size size, const std::shared_ptr<vexa::ImageProcessor>& processor);
    // The completion runs on the processing queue after everything queued before it.
    void getMaskFittedToSize(ns::Size size, std::function<void()> completion);
    // The mask as the foreground colour over the background; null for a zero size or no mask.
    // Must not be called from the processing queue's own operations other than inline.
    std::shared_ptr<VXIPImage> getMaskImageWithBackgroundColor(const VXCalibratedColor& background,
                                                               const VXCalibratedColor& foreground,
                                                               ns::Size fitSize);
    imageio::NSImage debugQuickLookObject();
    using ImagePreviewCompletion = std::function<void(const std::shared_ptr<VXIPImage>& image)>;
    // An image layer's picture fitted into the size, delivered on the main thread (null for any
    // other layer).
    std::shared_ptr<ns::Operation> imageLayerPreviewFitToSize(ns::Size size, ImagePreviewCompletion completion);

    // Layer-level mask operations.
    void createMask() { createMaskAndFillWith(0.0, true); }
    void createMaskAndFillWith(double value, bool sync);
    // Null removes the mask. The callback runs on the main thread once the library has it.
    void applyMask(const std::shared_ptr<VXMaskProtocol>& mask, std::function<void()> callback);
    // Null without a mask; an empty mask when the library side has none.
    std::shared_ptr<VXMaskProtocol> getMask();
    void resetHistoryForMask();
    // Stores recorded strokes as mask files, through the subtree; true when any was stored.
    bool migrateBrushStackToMask();
    // (mask image, whole-mask preview, region, size); both images null when the request was
    // overtaken or the layer is not under a processor.
    using MaskPreviewHandler = std::function<void(const std::shared_ptr<VXIPImage>& mask,
                                                  const std::shared_ptr<VXIPImage>& preview, ns::Rect roi, ns::Size size)>;
    void obtainMaskPreviewAtRoi(ns::Rect roi, ns::Size size, MaskPreviewHandler handler) {
        obtainMaskPreviewAtRoi(roi, size, std::move(handler), true);
    }
    // The flag is not read: without a mask both forms answer images without mask data.
    void obtainMaskPreviewAtRoi(ns::Rect roi, ns::Size size, MaskPreviewHandler handler, bool returnFilledIfMaskAbsent);
    // The file name of the layer's texture in the history resources; empty for none.
    const std::string& historyTextureName() const { return historyTextureName_; }
    // The field alone, without loading anything.
    void setHistoryTextureNameValue(std::string name) { historyTextureName_ = std::move(name); }
    std::shared_ptr<VXIPLayer> syncLayer() const { return syncLayer_.lock(); }
    // Carried and handed on; the layer does not look inside. A change is announced with
    // kVXLayerDidChangeLensCorrectionSettingsNotification, at once, so that mirrors follow.
    const std::shared_ptr<VXLensCorrectionSettingsProtocol>& lensCorrectionSettings() const { return lensCorrectionSettings_; }
    void setLensCorrectionSettings(std::shared_ptr<VXLensCorrectionSettingsProtocol> settings);

    // The preset form of the layer's visible sublayers (the layer dictionary). An empty
    // dictionary is no result. Files that parameters name go into the cached resources.
    ns::Dictionary serialize() { return serializeWithOptions(std::nullopt); }
    ns::Dictionary serializeWithOptions(const std::optional<ns::Dictionary>& options);
    ns::Dictionary serializeWithOptions(const std::optional<ns::Dictionary>& options, ns::Dictionary& cacheResources);
    // One "Serialize" entry per visible sublayer, nested like the sublayers.
    ns::Dictionary defaultSerializationOptions();

    // Making this layer look like another without replacing it: every setting, the texture,
    // the mask's saved form and, recursively, the children and effect parameters. The
    // duplicate-from layer goes to the catalogue when children are made.
    void copyParamsFromLayer(const std::shared_ptr<VXIPLayer>& source, const std::shared_ptr<VXIPLayer>& duplicateFromLayer,
                             bool adjustTransform, bool overrideNonDefault);
    void copyParamsFromLayer(const std::shared_ptr<VXIPLayer>& source) { copyParamsFromLayer(source, nullptr, true, true); }
    void copyParamsFromLayer(const std::shared_ptr<VXIPLayer>& source, const std::shared_ptr<VXIPLayer>& duplicateFromLayer) {
        copyParamsFromLayer(source, duplicateFromLayer, true, true);
    }
    void copyParamsFromLayerAdjustTransform(const std::shared_ptr<VXIPLayer>& source, bool adjustTransform) {
        copyParamsFromLayer(source, nullptr, adjustTransform, true);
    }
    void copyParamsFromLayer(const std::shared_ptr<VXIPLayer>& source, const std::shared_ptr<VXIPLayer>& duplicateFromLayer,
                             bool adjustTransform) {
        copyParamsFromLayer(source, duplicateFromLayer, adjustTransform, true);
    }
    void copyParamsFromLayerOverrideNonDefault(const std::shared_ptr<VXIPLayer>& source, bool overrideNonDefault) {
        copyParamsFromLayer(source, nullptr, true, overrideNonDefault);
    }
    // Effect parameters and the amount only, between trees of the same shape; no history.
    void applyParamsFromLayer(const std::shared_ptr<VXIPLayer>& source);
    // Hands the unedited source picture to every effect below the layer, depth first.
    void updateEffectParametersContextWithOriginalImage(const std::shared_ptr<vexa::Image>& image);

    // Mirroring another layer of the same shape: its settings now, its changes from then on.
    // Sublayers and effects pair by position.
    bool syncWithLayer(const std::shared_ptr<VXIPLayer>& layer);
    void observeNotificationsFromLayer(const std::shared_ptr<VXIPLayer>& layer);
    void stopObservingNotificationsFromLayer(const std::shared_ptr<VXIPLayer>& layer);

protected:
    explicit VXIPLayer(std::shared_ptr<vexa::BaseLayer> cppLayer);
    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        return std::shared_ptr<T>(new T(std::forward<Args>(args)...));
    }
    template <class T>
    static std::shared_ptr<T> makeWrapping(std::shared_ptr<vexa::BaseLayer> cppLayer,
                                           const std::shared_ptr<VXParentLayerProtocol>& parent,
                                           std::shared_ptr<vexa::ImageProcessor> cppProcessor) {
        auto made = make<T>(nullptr);
        made->wrapLibraryLayer(std::move(cppLayer), parent, std::move(cppProcessor));
        return made;
    }
    template <class T>
    static std::shared_ptr<T> makeWithImage(const std::shared_ptr<vexa::Image>& image) {
        if (!image) return nullptr;
        auto made = make<T>(nullptr);
        made->setLayerUUID({});
        return made->configureWithImage(image) ? made : nullptr;
    }
    template <class T>
    static std::shared_ptr<T> makeWithURL(const ns::URL& url) {
        auto made = make<T>(nullptr);
        made->setLayerUUID({});
        return made->configureWithImageAtURL(url) ? made : nullptr;
    }
    static std::shared_ptr<vexa::Image> imageOverData(
        const std::shared_ptr<const vexa::_ImageData<vexa::PixelRGB<float>>>& imageData);
    void wrapLibraryLayer(std::shared_ptr<vexa::BaseLayer> cppLayer, const std::shared_ptr<VXParentLayerProtocol>& parent,
                          std::shared_ptr<vexa::ImageProcessor> cppProcessor);
    void setCppLayer(std::shared_ptr<vexa::BaseLayer> layer) { cppLayer_ = std::move(layer); }
    void restoreKindAfterFailedLoad();

    // Runs the job with the layer on the processing queue, without waiting; nothing once the
    // layer is gone.
    void performWithSelf(std::function<void(VXIPLayer&)> job);
    // One user-visible change of the layer: every setter takes the same steps through change(),
    // in this order: the history step (none when action is empty), the cached state let go, the
    // new value stored, the library's layer updated on the processing queue, then the notice
    // under key (this layer its object) and the parent told the change type key, with value
    // under key when given; the parent hears first when parentFirst is set.
    struct Change {
        std::string action{};
        std::optional<ns::Value> actionInfo{};
        enum class Cache { Keep, Drop, DropWithPreset } cache = Cache::Drop;
        const char* key = nullptr;
        std::optional<ns::Value> value{};
        ns::Dictionary noticeInfo{};
        bool tellParent = true;
        bool parentFirst = false;
    };
    void change(const Change& c, const std::function<void()>& store, std::function<void(VXIPLayer&)> library = {});
    void registerHistory(const std::string& actionName, const std::optional<ns::Value>& additionalInfo = std::nullopt);
    void tellParent(const ns::Dictionary& info);
    void post(const char* name, const ns::Dictionary& userInfo = {}) const;
    ns::Value selfValue() const;

    void setWidth(int32_t v) { width_ = v; }
    void setHeight(int32_t v) { height_ = v; }
    void setHasMask(bool v) { hasMask_ = v; }
    void setMaskEnabledField(bool v) { maskEnabled_ = v; }

private:
    // Mirrors a sublayer change of the synchronised layer.
    void layerDidChangeSublayers(const ns::Notification& notification);
    bool canAdopt(const std::shared_ptr<VXIPLayer>& layer) const;
    void insertSublayer(const std::shared_ptr<VXIPLayer>& layer, std::size_t index, bool postDidChangeNotification);

    std::shared_ptr<vexa::BaseLayer> cppLayer_;
    std::optional<Layers> subLayers_;
    std::optional<Effects> effects_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    // Set on the processing queue when the mask editor reports a change, read on the main thread.
    std::atomic<bool> hasMask_ = false;
    bool isEnabled_ = true;
    bool isActive_ = true;
    bool blendModeModified_ = false;
    bool deleteMaskOnReset_ = false;
    bool maskEnabled_ = true;
    bool isAdjustmentLayer_ = true;
    bool hidden_ = false;
    std::atomic<bool> readImageCanceled_{false};
    bool changingWorkspace_ = false;
    std::string identifier_;
    std::string layerUUID_;
    std::string name_;
    std::weak_ptr<VXParentLayerProtocol> parent_;
    std::shared_ptr<VXLayerStateModelProtocol> state_;
    std::shared_ptr<VXWorkspaceModelProtocol> workspace_;
    double amount_ = 1.0;
    double effectsAmount_ = 1.0;
    std::shared_ptr<VXBlendMode> blendMode_;
    std::shared_ptr<VXBlendMode> defaultBlendMode_;
    mutable std::shared_ptr<VXLayerMaskProtocol> mask_;
    std::string historyTextureName_;
    std::optional<std::string> presetUUID_;
    std::size_t level_ = 0;
    std::weak_ptr<VXIPLayer> syncLayer_;
    std::shared_ptr<VXLensCorrectionSettingsProtocol> lensCorrectionSettings_;
    // Observations of the mirrored layer, by that layer.
    std::vector<std::pair<const void*, ns::Observation>> syncObservations_;
    std::shared_ptr<vexa::ImageProcessor> processor_;
    std::shared_ptr<ns::Operation> obtainMaskPreviewOperation_;
    std::optional<ns::AffineTransform> affineTransform_;
    uint64_t textureScaleMode_ = 0;
    std::shared_ptr<VXTCropDescription> cropDescription_;
    uint64_t imageOrientation_ = 0;
    std::optional<ns::URL> textureURL_;
    std::optional<ns::URL> sourceTextureURL_;
    // Set only while a file is read; the cancel flag comes from another thread.
    std::atomic<VXImageReader*> imageReader_{nullptr};
};
