/*
 * Builds the special layers of a processor: a sharpening layer, a further layer of the original
 * picture, a denoised picture rendered by another processor, and an eraser that fills a painted
 * area. Denoise and erase share one route: a full-size render on a processing queue, a copy of its
 * pixels, then a new image layer put into the stack on the main queue. Weak references link the
 * steps, so the work ends quietly once a processor is gone. Erase works on the mask of the edited
 * layer, which makeNewEraseLayer sets up, and runs the inpainting itself on a global queue.
 */
#include <algorithm>
#include <mutex>

#include <vexa/brush/BrushController.h>
#include <vexa/inpainting/ImageInpainting.h>
#include <vexa/layers/BaseLayer.h>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"
#include "VXCore/ImageProcessing/VXNotificationQueue.h"
#include "VXCore/ImageProcessing/VXSharpenParameters.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace {

// Settings for a full-size render with the crop applied. The region starts at the origin and spans
// the whole size, so 4000 x 3000 gives {0, 0, 4000, 3000}. The pixels become the source of a new
// layer, hence no preview quality and no cache.
vexa::ImageProcessorSettings fullImageSettings(vexa::Size size) {
    vexa::ImageProcessorSettings s;
    s.processingROI = {0.f, 0.f, float(size.width), float(size.height)};
    s.finalRect = {};
    s.processingSize = size;
    s.applyCrop = true;
    s.previewQuality = false;
    s.useCache = false;
    s.exportMode = true;
    s.lensCorrectionPreview = false;
    return s;
}

// The inpainting engines keep their state process-wide.
std::mutex& inpaintingMutex() {
    static std::mutex m;
    return m;
}

// Wraps one position as a one-element list, the form posted under
// kVXImageProcessorAddedLayersIndexes: 3 becomes [3].
ns::Value indexSetValue(std::size_t index) { return ns::Array{ns::Value(uint64_t(index))}; }

}  // namespace

std::shared_ptr<VXIPLayer> VXVexaProcessor::createSharpenLayerWithLevel(uint64_t level, std::size_t index) {
    // Level 0 means no sharpening, so the stack is left as it is.
    if (level == 0) return nullptr;
    auto layer = createLayerAtIndex(index);
    if (!layer) return nullptr;
    layer->removeAllLayers();
    auto effect = VXIPEffectsProvider::createEffectWithIdentifier("VEXASharpenEffect");
    const auto exif = exifInfo();
    const auto p = VXSharpenParameters::sharpenParametersForLevel(level, exif && exif->isRaw);
    // Values are assigned by position, so the order amount, radius, masking, dehalo has to match
    // the effect's own parameter list. Without values for the level, or with fewer than four
    // parameters, the effect is still added with the settings it came with.
    if (effect && p && effect->parameters() && effect->parameters()->size() >= 4) {
        const auto& params = *effect->parameters();
        const double values[4] = {p->amount, p->radius, p->masking, p->dehalo};
        for (size_t i = 0; i < 4; ++i) params[i]->setValue(values[i]);
    }
    if (effect) layer->addEffect(effect);
    doVexaLayersValidation();
    return layer;
}

std::shared_ptr<VXIPLayer> VXVexaProcessor::createOriginalImageLayerAtIndex(std::size_t index, const std::string& imageName) {
    const std::string name = incrementedLayerName(imageName, 2);
    if (auto history = historyManager()) history->registerHistoryWithActionName("New Original Image Layer: " + name);
    auto layer = VXIPLayerFactory::layerWithLayerType(3);
    if (!layer) return nullptr;
    addLayer(layer, index);
    layer->setName(name);
    // The layer is tied to the original picture by sharing the initial layer's history texture
    // name.
    if (initialLayer_) layer->setHistoryTextureNameValue(initialLayer_->historyTextureName());
    return layer;
}

void VXVexaProcessor::applyDenoise(const std::shared_ptr<VXVexaProcessor>& source,
                                   std::function<void(std::shared_ptr<VXIPLayer>)> completion) {
    if (!source) return;
    std::weak_ptr<VXVexaProcessor> weakSource = source;
    auto weak = weakSelf();
    // The render belongs on the source's queue, because it is the source's library processor that
    // does the work. If either processor is gone by then, nothing is rendered and the completion
    // is not called.
    source->imageProcessingQueue()->addOperationWithBlock([weak, weakSource, completion] {
        auto q = weakSource.lock();
        if (!q || !weak.lock()) return;
        auto& lib = *q->cppProcessor_;
        lib.startProcessing(fullImageSettings(lib.canvasSize()));
        auto result = lib.getLastResult();
        // Taken before clearCache, so the layer built later on the main queue does not depend on
        // the source keeping its last result.
        auto copy = result ? result->copy() : nullptr;
        lib.clearCache();
        ns::MainQueue::async([weak, copy, completion] {
            auto p = weak.lock();
            if (!p || !copy) return;
            auto layer = VXIPLayerFactory::layerWithImageData(copy);
            if (!layer) return;
            layer->setName(vxLocalized("Denoise layer"));
            const auto& list = p->layers_;
            const auto it = std::find(list.begin(), list.end(), p->activeLayer_);
            // One above the active layer, or on top when the active layer is not in the list. With
            // layers A, B, C and A active the index is 1; with none active it is 3.
            const size_t at = it == list.end() ? list.size() : size_t(it - list.begin()) + 1;
            const bool notify = p->notify_;
            p->setNotify(false);
            p->addLayer(layer, at);
            p->setNotify(notify);
            p->notificationQueue()->queueNotificationWithInfo(VXChangeInfo(kVXImageProcessorLayersListDidChange), true);
            ns::MainQueue::postNotification(kVXImageProcessorLayersListDidChange, p.get(),
                                                        {{kVXImageProcessorAddedLayersIndexes, indexSetValue(at)}});
            p->activeLayer_ = layer;
            p->editedLayer_ = layer;
            layer->setActive(true);
            p->setNeedsDisplayWithInfo(VXChangeInfo(kVXImageProcessorActiveLayerDidChange));
            ns::MainQueue::postNotification(kVXImageProcessorActiveLayerDidChange, p.get());
            if (p->hasCrop()) layer->setTextureScaleMode(1);
            if (completion) completion(layer);
        });
    });
}

void VXVexaProcessor::makeNewEraseLayer() {
    auto layer = createLayer();
    if (!layer) return;
    // The mask has to exist before the later steps, which clear it, show it and attach a brush
    // controller to it.
    layer->createMask();
    layer->mask()->clearMaskWithNextDelete(false);
    layer->setName(vxLocalized("Erase"));
    eraseLayer_ = layer;
    setEditedLayer(layer);
    setShowMask(true);
    setActiveLayer(layer);
    layer->mask()->createBrushController();
}

void VXVexaProcessor::applyEraseCompletion(std::function<void(std::shared_ptr<VXIPLayer>)> completion, EraseErrorHandler error) {
    auto weak = weakSelf();
    // The layer and its mask are picked here, at the call, so a change of the edited layer while
    // the block waits in the queue does not change which mask is inpainted.
    auto edited = editedLayer_;
    auto editor = edited ? std::dynamic_pointer_cast<VXLayerMask>(edited->mask()) : nullptr;
    imageProcessingQueue()->addOperationWithBlock([weak, edited, editor, completion, error] {
        auto self = weak.lock();
        if (!self) return;
        // Each way out below that still has a processor lowers the counter again on the main
        // queue, after its callback. A new early return must do the same, or the processor stays
        // marked as processing.
        self->increaseProcessingCounter();
        const std::string title = vxLocalized("Erase can't be done");
        const std::string message =
            vxLocalized("Sorry, but selected area is too large to be removed. Please select smaller objects.");
        auto refuse = [weak, error, title, message] {
            ns::MainQueue::async([weak, error, title, message] {
                auto p = weak.lock();
                if (!p) return;
                if (error) error(title, message);
                p->decreaseProcessingCounter();
            });
        };
        // Strokes may still be on their way into the mask; counting before they arrive would judge
        // an outdated selection.
        if (editor) editor->waitForPaintedStrokes();
        auto cpp = edited ? edited->cppLayer() : nullptr;
        auto mask = cpp ? cpp->mask() : nullptr;
        const int64_t zeros = mask ? mask->zeroPixelsCount() : 0;
        const float area = mask ? float(mask->width()) * float(mask->height()) : 0.f;
        // Zero pixels are the unselected ones, and at least half of the mask must be zero. For
        // 10000 pixels, 6000 zeros give 1.67 and pass, 4000 give 2.5 and are refused. Testing
        // zeros first also keeps the division away from 0.
        if (!mask || zeros <= 0 || area / float(zeros) > 2.0f) {
            refuse();
            return;
        }
        auto& lib = *self->cppProcessor_;
        // The erase layer is left out of the render that serves as the inpainting source. It is
        // enabled again before the result is checked, so a refusal does not leave it switched off.
        cpp->setEnabled(false);
        const auto crop = lib.getCropDescription();
        const vexa::Size size = crop == vexa::CropDescriptionNone ? lib.canvasSize() : crop.rect.size();
        lib.startProcessing(fullImageSettings(size));
        auto result = lib.getLastResult();
        auto source = result ? result->copy() : nullptr;
        cpp->setEnabled(true);
        if (!source) {
            refuse();
            return;
        }
        vexa::ImageTransformSettings ts;
        ts.size = lib.canvasSize();
        ts.roi = {0.f, 0.f, float(size.width), float(size.height)};
        ts.finalSize = size;
        ts.mode = 0;
        ts.crop = crop;
        ts.orientation = 1;
        // The unit works on a copy of the mask, so fitting it to the crop and render size leaves
        // the layer's own mask untouched.
        vexa::MaskComputeUnit unit(std::make_shared<vexa::MaskImage>(*mask));
        unit.setTransform(ts);
        auto working = unit.workingImage();
        lib.clearCache();
        // Source and mask are matched pixel by pixel, so their dimensions must be equal.
        if (!working || working->width() != source->width() || working->height() != source->height()) {
            refuse();
            return;
        }
        auto inpaintMask = std::make_shared<const vexa::MaskImage>(working->data(), working->size());
        auto destination = std::make_shared<vexa::ImageData>(source->size(), source->colorProfileType());
        // Inpainting is slow, so it leaves the processing queue free for renders.
        ns::DispatchQueue::global().async([weak, source, destination, inpaintMask, completion, refuse] {
            auto self = weak.lock();
            if (!self) return;
            vexa::EImageInpaintStatus status;
            {
                // Blocks on the global queue can overlap, also between two processors, so a second
                // erase waits here for the first.
                std::lock_guard lock(inpaintingMutex());
                status = vexa::inpaint_image(
                    source, destination, inpaintMask, vexa::EImageInpaintMethodPatchMatch, 0.5f, self->cancelInpaintFlag(),
                    [](double progress, void* user) {
                        // The raw pointer is good only during the inpaint call, which self keeps
                        // alive. The main-queue block may run later and therefore takes a weak
                        // reference.
                        auto* p = static_cast<VXVexaProcessor*>(user);
                        std::weak_ptr<VXVexaProcessor> w = p->weak_from_this();
                        ns::MainQueue::async([w, progress] {
                            if (auto q = w.lock()) q->updateProgress(float(progress));
                        });
                    },
                    nullptr, self.get());
            }
            if (status == vexa::EImageInpaintStatusFailed) {
                refuse();
                return;
            }
            ns::MainQueue::async([weak, destination, completion, status] {
                auto p = weak.lock();
                if (!p) return;
                if (status != vexa::EImageInpaintStatusOk) {
                    // Cancelled: the destination was never written, so there is no layer to add.
                    if (completion) completion(nullptr);
                    p->decreaseProcessingCounter();
                    return;
                }
                auto erase = p->editedLayer_;
                auto layer = VXIPLayerFactory::layerWithImageData(destination);
                const auto& list = p->layers_;
                const auto it = std::find(list.begin(), list.end(), erase);
                if (!layer || it == list.end()) {
                    if (completion) completion(nullptr);
                    p->decreaseProcessingCounter();
                    return;
                }
                layer->setName(vxLocalized("Erased image layer"));
                // The result takes the edited layer's own index, which places it beneath that
                // layer: with the erase layer at 2, the picture goes in at 2 and the erase layer
                // moves to 3.
                const size_t at = size_t(it - list.begin());
                const bool notify = p->notify_;
                // Notifications are held back during the insertion, then a single list change
                // carrying the index is announced. A caller that had already switched them off
                // gets none.
                if (notify) p->setNotify(false);
                p->addLayer(layer, at);
                p->activeLayer_ = layer;
                p->editedLayer_ = layer;
                layer->setActive(true, true);
                if (notify) {
                    p->setNotify(true);
                    p->notificationQueue()->queueNotificationWithInfo(VXChangeInfo(kVXImageProcessorLayersListDidChange), true);
                    ns::MainQueue::postNotification(kVXImageProcessorLayersListDidChange, p.get(),
                                                                {{kVXImageProcessorAddedLayersIndexes, indexSetValue(at)}});
                }
                // The render had the crop applied, so this picture has the size of the crop and
                // not of the canvas.
                if (p->hasCrop()) layer->setTextureScaleMode(1);
                if (completion) completion(layer);
                p->decreaseProcessingCounter();
            });
        });
    });
}

void VXVexaProcessor::clearEraseLayer() {
    if (layers_.empty()) return;
    auto top = layers_.back();
    // Only the mask is emptied; the layer stays in the stack and becomes both the active and the
    // edited one, ready for new strokes.
    top->mask()->clearMaskWithNextDelete(false);
    top->markMaskDidChange();
    setShowMask(true);
    activeLayer_ = top;
    editedLayer_ = top;
}
