/*
 * Applies sets of layers, ties one processor to another, sets the crop, loads and clears the
 * picture, and carries masks between layers through a pasteboard. Changes to the library's
 * processor are made in blocks on the image processing queue; the blocks that are not waited for
 * hold the processor or layer weakly and do nothing once it is gone. A mask travels as one block
 * of bytes, so the copying and pasting methods must agree on its layout and on the pasteboard
 * type.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include <vexa/core/PlatformGeometry.h>
#include <vexa/layers/ImageLayer.h>

#include "Platform/AppKit/Pasteboard.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

// The first two are alternatives, sent before a crop change: this one when a crop is being set,
// the next when it is taken away. The third follows in both cases.
const char* const kVXImageProcessorCropDescriptionWillChange = "kVXImageProcessorCropDescriptionWillChange";
const char* const kVXImageProcessorWillRestoreFromCropState = "kVXImageProcessorWillRestoreFromCropState";
const char* const kVXImageProcessorCropDescriptionDidChange = "kVXImageProcessorCropDescriptionDidChange";
const char* const VXPasteboardTypeImageAlphaData = "VXPasteboardTypeImageAlphaData";

// ---- presets ----

void VXVexaProcessor::applyPresetWithLayers(const Layers& layers, const std::optional<std::string>& presetUUID,
                                            const std::shared_ptr<VXIPLayer>& onLayer) {
    // Without onLayer the active layer is used; with neither, the call does nothing.
    const auto target = onLayer ? onLayer : activeLayer_;
    if (!target) return;
    target->setLayers(layers);
    target->setPresetUUID(presetUUID);
}

void VXVexaProcessor::applyLayers(const Layers& layers) {
    // The whole set goes inside one new layer, so the active layer keeps its own sublayers, unlike
    // in applyPresetWithLayers.
    auto layer = VXIPLayerFactory::layer();
    if (!layer) return;
    layer->setLayers(layers);
    addLayer(layer);
}

// ---- synchronisation ----

bool VXVexaProcessor::syncWithProcessor(const std::shared_ptr<VXVexaProcessor>& other) {
    // Layers are paired by index, so the counts must match before the loop reads other->layers_.
    if (!other || other->layers_.size() != layers_.size()) return false;
    if (!initialLayer_ || !initialLayer_->syncWithLayer(other->initialLayer_)) return false;
    for (size_t i = 0; i < layers_.size(); ++i)
        if (!layers_[i]->syncWithLayer(other->layers_[i])) return false;
    cancelProcessingQueue();
    // Must come before setSyncProcessor, after which syncProcessor() would no longer name the
    // processor observed until now.
    stopObservingNotificationsFromImageProcessor(syncProcessor());
    setSyncProcessor(other);
    observeNotificationsFromImageProcessor(other);
    return true;
}

// ---- crop ----

void VXVexaProcessor::setCropDescription(const std::shared_ptr<VXTCropDescription>& crop) {
    // Setting the same crop again, by pointer or by content, leaves no history entry and sends no
    // notification. Two null crops are equal by pointer.
    if (crop == cropDescription_ || (crop && cropDescription_ && cropDescription_->isEqual(*crop))) return;
    originalCroppedLowResImage_.reset();
    if (auto history = historyManager()) history->registerHistoryWithActionName("Crop: Apply");
    ns::MainQueue::postNotification(
        crop ? kVXImageProcessorCropDescriptionWillChange : kVXImageProcessorWillRestoreFromCropState, this);
    cropDescription_ = crop;
    if (initialLayer_) initialLayer_->setCropDescription(crop);
    for (const auto& layer : layers_) layer->setCropDescription(crop);

    // The crop as it stands now, so that the queue never reads the main thread's field.
    vexa::CropDescription library = vexa::CropDescriptionNone;
    // A null or identity crop stays CropDescriptionNone, the value render() tests for to fall back
    // to the canvas size.
    if (crop && !crop->isIdentity()) {
        const ns::Size canvas = canvasSize();
        const ns::Rect r = crop->cropRect();
        const auto roi = vexa::rectRoiFromCGRect({r.origin.x, r.origin.y, r.size.width, r.size.height},
                                                 {canvas.width, canvas.height});
        library.angle = float(crop->rotation());
        // Whole pixels are needed here, and trunc drops the fraction towards zero: 10.9 becomes
        // 10.
        library.rect = vexa::Rect(int(std::trunc(roi.x)), int(std::trunc(roi.y)), int(std::trunc(roi.width)),
                                  int(std::trunc(roi.height)));
    }
    auto weak = weakSelf();
    imageProcessingQueue()->addOperationWithBlock([weak, library] {
        if (auto self = weak.lock()) self->cppProcessor_->setCropDescription(library);
    });
    // The fields of this class hold the new crop by now, but the block queued above may not have
    // run yet.
    ns::MainQueue::postNotification(kVXImageProcessorCropDescriptionDidChange, this);
    setNeedsDisplayWithInfo(std::nullopt);
}

// ---- brush stacks ----

bool VXVexaProcessor::migrateBrushStackToLayerMask() {
    bool migrated = false;
    // Walks a copy of the list, so a migration that alters layers_ cannot upset the loop. One
    // migrated layer is enough for true, and the rest are still tried.
    for (const auto& layer : Layers(layers_))
        if (layer && layer->migrateBrushStackToMask()) migrated = true;
    return migrated;
}

// ---- reuse ----

void VXVexaProcessor::clearAndPrepareForReuse() {
    cancelProcessingQueue();
    auto weak = weakSelf();
    performOnImageProcessingQueue(
        [weak] {
            // The call does not wait for this block, so the old layers may still be there when it
            // returns. The loop below ends only because forceRemoveLastLayer shortens layers_ each
            // time.
            auto self = weak.lock();
            if (!self) return;
            while (!self->layers_.empty()) self->forceRemoveLastLayer();
            self->canvasSize_ = {};
            self->cppProcessor_->setCanvasSize({});
            self->loadingLayer_.reset();
            self->setInitialLayer(nullptr);
        },
        false);
}

void VXVexaProcessor::loadImageAtURL(const ns::URL& url, ns::Size fitSize,
                                     std::function<void(std::shared_ptr<VXImageProtocol>)> completion) {
    auto weak = weakSelf();
    performOnImageProcessingQueue(
        [weak, url, fitSize, completion] {
            auto self = weak.lock();
            if (!self) return;
            auto layer = VXIPLayerFactory::imageLayer();
            self->loadingLayer_ = layer;
            std::shared_ptr<VXImageProtocol> image;
            // A failed load, or a layer without a source image, leaves the canvas and the initial
            // layer as they were, and the completion gets a null image.
            if (layer && layer->configureWithImageAtURL(url)) {
                if (auto source = layer->cppSourceImage()) {
                    const vexa::Size size = source->size();
                    self->canvasSize_ = {double(size.width), double(size.height)};
                    self->cppProcessor_->setCanvasSize(size);
                }
                self->setInitialLayer(layer);
                // Index 0 is where the render operation later looks for the original picture.
                self->cppProcessor_->addLayer(layer->cppLayer(), 0);
                image = self->imageFittingSize(fitSize);
            }
            // Called from inside the queued block; a caller that needs the main thread has to
            // switch to it.
            if (completion) completion(image);
        },
        false);
}

// ---- mask exchange ----

namespace {

std::shared_ptr<ns::Pasteboard> maskPasteboard(const std::shared_ptr<VXHistoryManagerProtocol>& manager) {
    if (!manager) return nullptr;
    // The name comes from the history manager, so processors whose managers share an identificator
    // can exchange masks.
    return ns::Pasteboard::pasteboardWithName(manager->identificator());
}

}  // namespace

void VXVexaProcessor::copyMaskFromLayer(const std::shared_ptr<VXIPLayer>& given) {
    // The given layer wins, then the edited one, then the active one. Pasting chooses in the same
    // order.
    const auto layer = given ? given : editedLayer_ ? editedLayer_ : activeLayer_;
    if (!layer || !layer->cppLayer()) return;
    std::vector<uint8_t> block;
    // The call waits for the block (the last argument is true), which is what allows it to capture
    // locals by reference.
    performOnImageProcessingQueue(
        [&] {
            const auto mask = layer->cppLayer()->mask();
            if (!mask) return;
            const vexa::MaskImage copy(*mask);
            const int32_t w = copy.width(), h = copy.height();
            // Layout: 4 bytes of width, 4 bytes of height, then one 4-byte value per pixel, row by
            // row. A 3 x 2 mask takes 8 + 3 * 2 * 4 = 32 bytes.
            block.resize(8 + size_t(w) * size_t(h) * 4);
            std::memcpy(block.data(), &w, 4);
            std::memcpy(block.data() + 4, &h, 4);
            uint8_t* out = block.data() + 8;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x, out += 4) std::memcpy(out, &copy.at(x, y), 4);
        },
        true);
    // Without a mask the pasteboard keeps what it held.
    if (block.empty()) return;
    const auto board = maskPasteboard(historyManager());
    if (!board) {
        VXSLOG("Can't copy the mask: the processor has no history manager to name its pasteboard");
        return;
    }
    board->clearContents();
    if (!board->setData(block, VXPasteboardTypeImageAlphaData))
        VXSLOG("the pasteboard %s refused the mask data (%zu bytes)", board->name().c_str(), block.size());
}

bool VXVexaProcessor::canReadMaskFromPasteboard() const {
    const auto board = maskPasteboard(historyManager());
    // Tells only that data of this type is present; its size is checked when pasting.
    return board && board->dataForType(VXPasteboardTypeImageAlphaData).has_value();
}

void VXVexaProcessor::pasteMaskToLayer(const std::shared_ptr<VXIPLayer>& given) {
    const auto layer = given ? given : editedLayer_ ? editedLayer_ : activeLayer_;
    if (!layer) return;
    const auto manager = historyManager();
    if (manager) manager->registerHistoryWithActionName(layer->name() + ": Mask Pasted");
    layer->setState(nullptr);
    const auto board = maskPasteboard(manager);
    const auto block = board ? board->dataForType(VXPasteboardTypeImageAlphaData) : std::nullopt;
    // The two sizes take 8 bytes, so a shorter block has no complete header to read.
    if (!block || block->size() < 8) return;
    int32_t w = 0, h = 0;
    std::memcpy(&w, block->data(), 4);
    std::memcpy(&h, block->data() + 4, 4);
    // The size comes from the pasteboard as it stands: nothing is allocated for one no mask has.
    if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > kMaxPastedMaskValues) {
        VXSLOG("Ignored a pasted mask of %d x %d", int(w), int(h));
        return;
    }
    const auto mask = std::dynamic_pointer_cast<VXLayerMask>(layer->mask());
    // A mask of another class skips these steps, but its library layer still receives the pasted
    // values.
    if (mask) {
        mask->setBrushStack(std::nullopt);
        mask->setHistoryMaskName(std::nullopt);
    }
    const size_t count = size_t(w) * size_t(h);
    std::vector<float> values(count, 0.0f);
    // A short block is padded with zeros and extra bytes are ignored. For a 3 x 2 mask in a block
    // of 20 bytes, (20 - 8) / 4 = 3 values are copied and the other 3 stay 0.
    const size_t available = std::min(count, (block->size() - 8) / 4);
    if (available) std::memcpy(values.data(), block->data() + 8, available * 4);
    auto image = std::make_shared<vexa::MaskImage>(values.data(), vexa::Size(w, h));
    if (mask) mask->finishDrawing();
    auto weakLayer = std::weak_ptr<VXIPLayer>(layer);
    performOnImageProcessingQueue(
        [weakLayer, image] {
            auto l = weakLayer.lock();
            if (!l || !l->cppLayer()) return;
            l->cppLayer()->setMask(image);
            // Saving and updating are posted from here so that they run after the library layer
            // has received the new mask.
            ns::MainQueue::async([weakLayer] {
                auto l = weakLayer.lock();
                if (!l) return;
                if (auto m = std::dynamic_pointer_cast<VXLayerMask>(l->mask())) {
                    m->saveMaskForce(true);
                    m->updateMask();
                }
            });
        },
        false);
}
