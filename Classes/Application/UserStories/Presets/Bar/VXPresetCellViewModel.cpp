/*
 * Supplies a preset cell with its name, flags and thumbnail, and hands file actions to the preset
 * service. A thumbnail takes two stages: renderThumbnail builds layers on the shared queue, then a
 * main-thread step asks the generator for an image, which setRenderedImage stores and announces.
 * Each stage keeps its operation in a field so that a newer render or the destructor can cancel
 * it.
 */
#include "Classes/Application/UserStories/Presets/Bar/VXPresetCellViewModel.h"

#include <sstream>

#include "Classes/Application/UserStories/Presets/Thumbnails/VXThumbnailGenerating.h"
#include "Classes/Application/UserStories/Presets/VXLayerManager.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/MainQueue.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Services/Presets/VXPresetService.h"

std::shared_ptr<VXPresetCellViewModel> VXPresetCellViewModel::initWithPreset(
    const std::shared_ptr<VXPreset>& preset, const std::string& imageKey, ns::Size imageSize,
    const std::shared_ptr<VXThumbnailGenerating>& generator) {
    // The private constructor rules out make_shared. The object must be owned by a shared_ptr,
    // because renderThumbnail relies on weak_from_this.
    std::shared_ptr<VXPresetCellViewModel> m(new VXPresetCellViewModel);
    m->preset_ = preset;
    m->thumbnailImageKey_ = imageKey;
    m->thumbnailSize_ = imageSize;
    m->thumnailManager_ = generator;
    return m;
}

VXPresetCellViewModel::~VXPresetCellViewModel() {
    if (buildOperation_) buildOperation_->cancel();
    if (renderOperation_) renderOperation_->cancel();
}

ns::OperationQueue& VXPresetCellViewModel::sharedQueue() {
    static ns::OperationQueue queue("PresetCellViewModelOperationQueue");
    return queue;
}

// Compares pointers only and starts no render, so a caller that wants a picture of the new preset
// must ask for one.
void VXPresetCellViewModel::setPreset(const std::shared_ptr<VXPreset>& preset) {
    if (preset == preset_) return;
    preset_ = preset;
    notifyObserversWithSelector(&VXPresetCellViewModelObservingProtocol::didChangePreset);
}

void VXPresetCellViewModel::setRenderedImage(const imageio::NSImage& image) {
    // The same underlying picture arriving again causes no notification, and so no redraw.
    if (image.cgImage == renderedImage_.cgImage) return;
    renderedImage_ = image;
    notifyObserversWithSelector(&VXPresetCellViewModelObservingProtocol::didUpdateThumbnailImage);
}

void VXPresetCellViewModel::setTemporaryImage(const imageio::NSImage& image) {
    // Stored without a notification, so a cell sees it only when it next reads renderedImage, as
    // setViewModel does. A picture already present is never replaced.
    if (!renderedImage_.cgImage) renderedImage_ = image;
}

std::string VXPresetCellViewModel::presetName() const { return preset_ ? preset_->name() : std::string(); }
bool VXPresetCellViewModel::isFavoritePreset() const { return preset_ && preset_->isFavorite(); }
bool VXPresetCellViewModel::isEditablePreset() const { return preset_ && preset_->isInContainersGroup(); }

void VXPresetCellViewModel::setRenderOperation(const std::shared_ptr<ns::Operation>& operation) {
    // Without this test, setting the current operation again would cancel it.
    if (operation == renderOperation_) return;
    if (renderOperation_) renderOperation_->cancel();
    renderOperation_ = operation;
}

void VXPresetCellViewModel::renderThumbnail() {
    auto processor = thumnailManager_ ? thumnailManager_->presetProcessor() : nullptr;
    auto layer = processor ? processor->activeLayer() : nullptr;
    auto preset = preset_;
    // Returns before anything is cancelled, so a call made without a layer or a preset leaves
    // running work alone.
    if (!layer || !preset) return;
    cancelThumbnailRender();
    if (buildOperation_) buildOperation_->cancel();
    // Shared by the background block, which fills it, and the main-thread step, which reads it
    // after the operation has finished.
    auto built = std::make_shared<VXLayerManager::Layers>();
    auto op = ns::BlockOperation::create([built, preset, layer] {
        *built = VXLayerManager::createLayersWithPreset(*preset, layer, true);
    });
    std::ostringstream name;
    name << "CreateLayersOperation_" << this;
    op->setName(name.str());
    std::weak_ptr<VXPresetCellViewModel> weak = weak_from_this();
    // The operation stores its completion block, so a strong reference to itself in there would
    // keep it alive for good.
    std::weak_ptr<ns::Operation> weakOp = op;
    op->setCompletionBlock([weak, weakOp, built] {
        ns::MainQueue::async([weak, weakOp, built] {
            auto self = weak.lock();
            auto o = weakOp.lock();
            // Checked on the main thread, where newer calls cancel older builds, so a build
            // replaced after it finished but before this step ran is still dropped.
            if (!self || !o || o->isCancelled() || built->empty() || !self->thumnailManager_) return;
            std::weak_ptr<VXPresetCellViewModel> again = self;
            self->setRenderOperation(self->thumnailManager_->createThumbnailFromLayers(
                *built, self->thumbnailSize_, self->thumbnailImageKey_, [again](const imageio::NSImage& image) {
                    if (auto s = again.lock()) s->setRenderedImage(image);
                }));
        });
    });
    // Besides allowing cancellation, this reference keeps the operation alive until the
    // main-thread step locks weakOp.
    buildOperation_ = op;
    sharedQueue().addOperation(op);
}

void VXPresetCellViewModel::resetThumbnail() {
    // The cached image goes first, so the new render cannot be answered with it. The old picture
    // stays on show until the new one arrives.
    if (thumnailManager_) thumnailManager_->resetCachedImageForKey(thumbnailImageKey_);
    renderThumbnail();
}

void VXPresetCellViewModel::setPresetName(const std::string& name) {
    if (!preset_ || name == presetName()) return;
    VXPresetService::updatePreset(preset_, name);
    // The preset object stays the same, so setPreset would see no change; observers have to be
    // told here.
    notifyObserversWithSelector(&VXPresetCellViewModelObservingProtocol::didChangePreset);
}

void VXPresetCellViewModel::showPresetInFinder() {
    if (preset_) VXPresetService::showInFinderPreset(preset_);
}

void VXPresetCellViewModel::deletePreset() {
    if (preset_) VXPresetService::deletePreset(preset_);
}

bool VXPresetCellViewModel::exportPresetToURL(const ns::URL& url, ns::Error* error) {
    if (!preset_) return false;
    return ns::FileManager::defaultManager().copyItemAtPath(preset_->path(), url.path(), error);
}
