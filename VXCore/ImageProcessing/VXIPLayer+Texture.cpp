// An image layer's picture: its copy in the history resources, loading it from a file or by its
// saved name, and turning the layer back into an adjustment layer.
#include <vexa/image/ImageCompression.h>
#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/ImageLayer.h>
#include <vexa/processor/ImageProcessor.h>
#include <vexa/utils/Files.h>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXVexaHelper.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageReader.h"

const char* const VXLayerDidAddTextureNotification = "VXLayerDidAddTextureNotification";
const char* const VXLayerDidDeleteTextureNotification = "VXLayerDidDeleteTextureNotification";
const char* const VXLayerDidChangeStateNotification = "VXLayerDidChangeStateNotification";
const char* const VXLayerDidChangeStateNeedProgress = "VXLayerDidChangeStateNeedProgress";

namespace {

constexpr int kMinimumTextureSide = 50;

// A library layer of the other kind carrying the same layer settings, for a layer that no
// library processor holds.
template <class T, class... Args>
std::shared_ptr<T> takingOver(const std::shared_ptr<vexa::BaseLayer>& old, Args&&... args) {
    auto fresh = std::make_shared<T>(std::forward<Args>(args)...);
    if (old) static_cast<vexa::BaseLayer&>(*fresh) = *old;
    return fresh;
}

vexa::ImageDataPtrConst decodeLegacyTexture(const ns::Data& bytes) {
    return VXVexaHelper::imageDataFromVexaimagedata(bytes);
}

// The history's own copies of layer pictures, coded as only the library reads them.
bool isStoredTexture(const std::string& name) {
    const std::string extension = ns::path::pathExtension(name);
    return extension == "vexacompressedimagedata" || extension == "vexaimagedata";
}

vexa::ImageDataPtrConst decodeStoredTexture(const std::string& name, const ns::Data& bytes) {
    vexa::ImageDataPtrConst pixels;
    if (ns::path::pathExtension(name) == "vexacompressedimagedata")
        vexa::ImageCompressorProxy::uncompress(vexa::ImageCompressorProxy::TArray(bytes.begin(), bytes.end()), pixels);
    else
        pixels = decodeLegacyTexture(bytes);
    return pixels;
}

}  // namespace

void VXIPLayer::saveImageOrTexture() {
    const auto manager = historyManager();
    if (!manager || !manager->keepsPictureCopies() || isAdjustmentLayer_ || !historyTextureName_.empty()) return;
    if (textureURL_ && manager->updateCacheTextureWithPath(textureURL_->path())) return;
    std::shared_ptr<vexa::Image> picture;
    performOnParentProcessingQueueBlock(
        [&] {
            picture = vexa::sourceImageOf(cppLayer_);
        },
        true);
    const vexa::ImageDataPtrConst pixels = picture ? picture->imageData(vexa::SizeZero, vexa::RectZero, false) : nullptr;
    if (!pixels) return;
    const std::string name = VXStringAdditions::stringWithUUID() + ".vexacompressedimagedata";
    const std::string path = ns::path::appendingPathComponent(manager->resourcesPath(), name);
    // A merged picture takes a second or more to compress: the step names the file at once, and
    // every read of the history's files waits until it is written. The coded picture goes to the
    // file as it is made: held whole, it would be a few hundred megabytes more beside whatever the
    // document renders meanwhile (the export, above all, which does not wait for it).
    std::weak_ptr<VXIPLayer> weak = weak_from_this();
    ns::FileManager::defaultManager().writeFileInBackground(
        [pixels](const std::string& temporary) { return vexa::ImageCompressorProxy::compressToFile(*pixels, temporary); },
        path,
        [weak, name, path](bool written) {
            if (written) return;
            VXSLOG("Cannot write the layer's picture to %s", path.c_str());
            // Nothing may go on naming a file that never came.
            ns::MainQueue::async([weak, name, path] {
                const auto self = weak.lock();
                if (!self || self->historyTextureName_ != name) return;
                self->historyTextureName_.clear();
                if (self->textureURL_ && self->textureURL_->path() == path) self->textureURL_.reset();
            }, ns::MainQueue::RunInline);
        });
    historyTextureName_ = name;
    if (!textureURL_) textureURL_ = ns::URL::fileURLWithPath(path);
}

void VXIPLayer::setTextureURL(const ns::URL& url) {
    if (textureURL_ && *textureURL_ == url) return;
    setTextureFromURL(url, true, true, nullptr);
}

void VXIPLayer::setTextureFromURL(const ns::URL& url, bool adjustTransform, bool applyOriginalOrientation,
                                  const TextureCompletion& completion) {
    const std::string path = url.path();
    const std::string fileName =
        VXStringAdditions::isWinPath(path) ? VXStringAdditions::lastWinPathComponent(path) : ns::path::lastPathComponent(path);
    registerHistory("Add texture " + fileName);
    setState(nullptr);

    const auto manager = historyManager();
    std::string chosen = path;
    if (!textureURL_) {
        textureURL_ = url;
        isAdjustmentLayer_ = false;
        if (parent()) {
            auto cached = manager ? manager->cachedPathForTextureWithPath(path) : std::nullopt;
            if (!cached) {
                saveImageOrTexture();
                cached = manager ? manager->cachedPathForTextureWithPath(path) : std::nullopt;
            }
            if (cached) chosen = *cached;
        }
    }
    ns::FileManager::defaultManager().waitForBackgroundWrites(chosen);
    if (!vexa::fileExists(chosen)) {
        restoreKindAfterFailedLoad();
        if (completion) completion(false, 0);
        return;
    }

    const bool applying = manager && manager->applyingHistoryLevel();
    if (const auto p = parent())
        p->childWillChangeState(this, {{kVXChangeTypeStateInfoKey, VXLayerDidChangeStateNotification},
                                       {VXLayerDidChangeStateNeedProgress, true}});
    const auto processor = VXIPLayerAdditional::currentProcessor(*this);
    if (processor) processor->setPostStateNotificationsSuspended(true);

    std::weak_ptr<VXIPLayer> weak = weak_from_this();
    std::weak_ptr<VXImageProcessorProtocol> weakProcessor = processor;
    performOnParentProcessingQueueBlock(
        [weak, weakProcessor, chosen, adjustTransform, applyOriginalOrientation, completion] {
            if (const auto p = weakProcessor.lock()) p->increaseProcessingCounter();
            bool loaded = false;
            uint64_t code = 0;
            std::optional<ns::AffineTransform> fitted;
            bool picture = false;
            if (const auto self = weak.lock()) {
                std::shared_ptr<vexa::Image> image;
                if (isStoredTexture(chosen)) {
                    // A layer's picture in the history (a clone's result, restored by Redo) is
                    // coded data that no image reader knows: read as image files, it came back
                    // empty and the layer showed nothing.
                    const auto bytes = ns::FileManager::defaultManager().contentsAtPath(chosen);
                    const auto pixels = bytes ? decodeStoredTexture(chosen, *bytes) : nullptr;
                    if (pixels) image = imageOverData(pixels);
                } else {
                    auto& reader = VXImageReader::sharedReader();
                    self->imageReader_ = &reader;
                    image = reader.readImageWithPath(chosen, false);
                    self->imageReader_ = nullptr;
                }
                if (!image) {
                    code = 1;
                } else if (image->width() < kMinimumTextureSide || image->height() < kMinimumTextureSide) {
                    code = 2;
                } else {
                    self->loadVexaTexture(image);
                    loaded = true;
                }
                if (adjustTransform) {
                    self->adjustTransformForScaleMode(1, applyOriginalOrientation);
                    fitted = self->getAffineTransformFromCppLayer();
                }
                picture = bool(vexa::asImageLayer(self->cppLayer_));
            }
            // Also for a layer gone meanwhile: the processor must not stay suspended or busy.
            ns::MainQueue::async([weak, weakProcessor, loaded, code, fitted, picture, completion] {
                const auto p = weakProcessor.lock();
                if (p) p->setPostStateNotificationsSuspended(false);
                if (const auto self = weak.lock()) {
                    // A layer that got no picture stays what its library layer is.
                    if (!loaded && !picture) self->isAdjustmentLayer_ = true;
                    self->textureScaleMode_ = 1;
                    if (fitted) self->affineTransform_ = fitted;
                    self->setState(nullptr);
                    if (completion) completion(loaded, code);
                    if (loaded) {
                        self->post(VXLayerDidAddTextureNotification);
                        self->tellParent({});
                    }
                }
                if (p) p->decreaseProcessingCounter();
            }, ns::MainQueue::RunInline);
        },
        applying);
}

void VXIPLayer::restoreKindAfterFailedLoad() {
    // A layer that got no picture stays what its library layer is.
    bool picture = false;
    performOnParentProcessingQueueBlock([&] { picture = bool(vexa::asImageLayer(cppLayer_)); }, true);
    if (!picture) isAdjustmentLayer_ = true;
}

void VXIPLayer::loadVexaTexture(const std::shared_ptr<vexa::Image>& image) {
    if (!image) return;
    const int at = processor_ && cppLayer_ ? processor_->layerIndex(cppLayer_) : -1;
    if (at >= 0) {
        if (vexa::asImageLayer(cppLayer_))
            if (auto adjustment = processor_->convertLayerAtIndexToAdjustmentLayer(std::size_t(at))) cppLayer_ = adjustment;
        if (auto replaced = processor_->convertLayerAtIndexToImageLayer(std::size_t(at), image)) cppLayer_ = replaced;
    } else {
        // No processor holds the layer: the node's own library layer is all there is to replace.
        cppLayer_ = takingOver<vexa::ImageLayer>(cppLayer_, image);
    }
    post(VXLayerDidAddTextureNotification);
}

void VXIPLayer::loadTexture(const std::shared_ptr<vexa::Image>& image, bool sync) {
    isAdjustmentLayer_ = false;
    std::weak_ptr<VXIPLayer> weak = weak_from_this();
    performOnParentProcessingQueueBlock(
        [weak, image] {
            if (const auto self = weak.lock()) {
                self->loadVexaTexture(image);
                self->post(VXLayerDidAddTextureNotification);
            }
        },
        sync);
}

void VXIPLayer::setHistoryTextureName(const std::optional<std::string>& requested) {
    const std::string name = requested.value_or("");
    const auto manager = historyManager();
    bool acts = name != historyTextureName_;
    if (textureURL_) {
        const auto cached = manager ? manager->cachedPathForTextureWithPath(textureURL_->path()) : std::nullopt;
        acts = acts || cached != requested;
    }
    // Names come from stored states: one that is not a plain file name could reach outside.
    // The call is dropped whole: the layer keeps what it shows.
    if (acts && !name.empty() && !ns::path::isPlainFileName(name)) {
        VXSLOG("Skipped the texture name %s: not a file name", name.c_str());
        return;
    }
    if (acts) {
        historyTextureName_ = name;
        textureURL_.reset();
        if (!name.empty() && !loadCppImageFromVexa()) {
            const auto bytes = manager ? ns::FileManager::defaultManager().contentsAtPath(
                                             ns::path::appendingPathComponent(manager->resourcesPath(), name))
                                       : std::nullopt;
            vexa::ImageDataPtrConst pixels;
            if (bytes) {
                if (const auto p = parent())
                    p->childWillChangeState(this, {{kVXChangeTypeStateInfoKey, VXLayerDidChangeStateNotification},
                                                   {VXLayerDidChangeStateNeedProgress, true}});
                pixels = decodeStoredTexture(name, *bytes);
            }
            if (pixels)
                loadTexture(imageOverData(pixels), true);
            else
                historyTextureName_.clear();
        }
    }
    if (historyTextureName_.empty() && !textureURL_) deleteTextureSync(true);
}

void VXIPLayer::deleteTextureSync(bool sync) {
    if (isAdjustmentLayer_) return;
    registerHistory(name_ + ": Delete texture");
    setState(nullptr);
    isAdjustmentLayer_ = true;
    std::weak_ptr<VXIPLayer> weak = weak_from_this();
    performOnParentProcessingQueueBlock(
        [weak] {
            const auto self = weak.lock();
            if (!self) return;
            const int at = self->processor_ && self->cppLayer_ ? self->processor_->layerIndex(self->cppLayer_) : -1;
            if (at >= 0) {
                if (auto adjustment = self->processor_->convertLayerAtIndexToAdjustmentLayer(std::size_t(at)))
                    self->cppLayer_ = adjustment;
            } else if (vexa::asImageLayer(self->cppLayer_)) {
                self->cppLayer_ = takingOver<vexa::AdjustmentLayer>(self->cppLayer_);
            }
        },
        sync);
    setAffineTransform(std::nullopt);
    tellParent({});
    post(VXLayerDidDeleteTextureNotification);
}
