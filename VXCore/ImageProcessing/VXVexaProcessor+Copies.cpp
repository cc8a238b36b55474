/*
 * Derives other processors and pictures from this one: plain and synchronised copies, preview and
 * background of an image layer, a flattened picture, a clone-and-stamp processor and a luminosity
 * mask. Library work runs on the image processing queue and results are handed over on the main
 * queue. The derived pictures come from a full render whose result is read back with
 * getLastResult, so render and read must stay together in one block. The later methods adapt the
 * typed ones to the protocol's types, some answering null where the typed one would stay silent.
 */
#include <algorithm>
#include <vector>

#include <vexa/layers/ImageLayer.h>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Parallel/ParallelLoops.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessor.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXIPMask.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace {

// A full render of the whole picture at size s, for export-quality derived pictures.
vexa::ImageProcessorSettings fullRenderSettings(vexa::Size s, bool applyCrop) {
    vexa::ImageProcessorSettings settings;
    settings.processingROI = vexa::RectF(0.0f, 0.0f, float(s.width), float(s.height));
    settings.finalRect = vexa::RectZero;
    settings.processingSize = s;
    settings.applyCrop = applyCrop;
    // Preview quality and the cache are both off, so the picture is computed at full quality
    // instead of being taken from an earlier render for the screen.
    settings.previewQuality = false;
    settings.useCache = false;
    settings.exportMode = true;
    settings.lensCorrectionPreview = false;
    return settings;
}

// The cropped picture's size, or the canvas without a crop.
vexa::Size croppedSizeOf(const vexa::ImageProcessor& lib) {
    const auto crop = lib.getCropDescription();
    // Goes together with applyCrop: a 6000 by 4000 canvas cropped to 3000 by 2000 is rendered at
    // 3000 by 2000. The luminosity mask uses the canvas size and no crop instead.
    return crop == vexa::CropDescriptionNone ? lib.canvasSize() : vexa::Size(crop.rect.width, crop.rect.height);
}

}  // namespace

// ---- copies ----

void VXVexaProcessor::obtainCopyAndDisableShowMask(bool disableShowMask, bool useCache, bool workInBackground,
                                                   CopyCompletion completion, bool sync) {
    if (!initialLayer_) return;
    auto weak = weakSelf();
    // A shared slot between the queue block, which fills it, and handOver, which reads it. It
    // stays null if the source has gone by then, and the completion receives that null.
    auto result = std::make_shared<std::shared_ptr<VXVexaProcessor>>();
    // On the main queue, after the copy was made (or the source went away).
    auto handOver = [weak, result, completion] {
        auto copy = *result;
        if (auto self = weak.lock(); copy && self) {
            copy->setOrientation(self->orientation());
            copy->canvasSize_ = self->canvasSize();
            // The copy has layer objects of its own, so the active layer is carried over by its
            // index, and only if the copy's list is long enough.
            const auto it = std::find(self->layers_.begin(), self->layers_.end(), self->activeLayer_);
            const auto index = size_t(it - self->layers_.begin());
            if (self->activeLayer_ && it != self->layers_.end() && index < copy->layers_.size())
                copy->setActiveLayer(copy->layers_[index]);
        }
        if (completion) completion(copy);
    };
    auto op = imageProcessingQueue()->addOperationWithBlock([weak, result, disableShowMask, useCache, workInBackground,
                                                             handOver] {
        if (auto self = weak.lock()) {
            // The library processor is copied on the processing queue, where the setters queued by
            // this class change it, and not on the calling thread.
            auto library = std::make_shared<vexa::ImageProcessor>(*self->cppProcessor_);
            // Only the copy loses its mask display; the source's library processor is left as it
            // was.
            if (disableShowMask) library->setShowMaskLayer(nullptr);
            auto copy = self->newProcessorOfSameClass();
            copy->adoptVexaProcessor(std::move(library));
            copy->setProcessorCacheEnabled(useCache);
            copy->setOriginalLowResImage(self->originalLowResImage());
            copy->setWorkInBackground(workInBackground);
            *result = std::move(copy);
        }
        // Posted without a copy too, so that the completion hears of the failure.
        ns::MainQueue::async(handOver);
    });
    // Waits until the copy is made, not until the completion has run. For a caller on the main
    // queue the completion comes only after it has returned, because handOver is queued behind it.
    if (sync) op->waitUntilFinished();
}

void VXVexaProcessor::obtainSyncronizedCopy(CopyCompletion completion, bool useCache, bool workInBackground) {
    auto weak = weakSelf();
    obtainCopyAndDisableShowMask(
        false, useCache, workInBackground,
        [weak, completion](std::shared_ptr<VXVexaProcessor> copy) {
            auto source = weak.lock();
            // The source may have gone while the copy was under way, and there would be nothing
            // left to follow.
            if (!source || !copy) {
                if (completion) completion(nullptr);
                return;
            }
            copy->setLocalCacheDisabled(true);
            const bool synchronised = copy->syncWithProcessor(source);
            // A copy that could not be brought in step is dropped and answered as null, so callers
            // receive only copies that were synchronised.
            if (completion) completion(synchronised ? copy : nullptr);
        },
        false);
}

// Selecting a lower layer to work on it hides the layers above it on the canvas; the file keeps
// them, as the stored document does.
void VXVexaProcessor::obtainSyncronizedCopyForExport(CopyCompletion completion) {
    obtainSyncronizedCopy(
        [completion](std::shared_ptr<VXVexaProcessor> copy) {
            if (copy && !copy->layers_.empty()) {
                // Following is switched off first, so a later activation in the source cannot pull
                // the copy down to a lower layer. Activating the last layer then switches on all
                // layers, since validateActiveLayerAndSkipStateDidChangeNotification enables
                // everything up to the active one.
                copy->followsActiveLayer_ = false;
                copy->setActiveLayer(copy->layers_.back());
            }
            if (completion) completion(std::move(copy));
        },
        false, false);
}

// ---- derived processors ----

void VXVexaProcessor::obtainImageLayerPreviewAndBackgroundProcessors(ProcessorPairCompletion completion,
                                                                     const std::shared_ptr<VXIPLayer>& layer) {
    // An adjustment layer, a null layer or an empty completion ends the call without an answer.
    if (!completion || !layer || layer->isAdjustmentLayer()) return;
    auto weak = weakSelf();
    // Fetched on the calling thread, so that the block works with the library layer and does not
    // need the VXIPLayer.
    auto cppLayer = layer->cppLayer();
    imageProcessingQueue()->addOperationWithBlock([weak, cppLayer, completion] {
        auto self = weak.lock();
        if (!self) return;
        auto [previewLibrary, backgroundLibrary] = self->cppProcessor_->getImageLayerPreviewAndBackgroundProcessors(cppLayer);
        // Always the base class: these serve one layer's preview, not a document.
        auto preview = VXVexaProcessor::initWithVexaProcessor(previewLibrary);
        auto background = VXVexaProcessor::initWithVexaProcessor(backgroundLibrary);
        preview->setLowResMode(true);
        background->setLowResMode(true);
        ns::MainQueue::async([preview, background, completion] { completion(preview, background); });
    });
}

// Runs the work on the processing queue and the function it returns on the main queue, with the
// processing counter raised from before the work until after the delivery. The work must return a
// callable function even on failure, because deliver is called without a test and an empty
// std::function throws.
void VXVexaProcessor::countedOnProcessingQueue(
    std::function<std::function<void()>(VXVexaProcessor& self, vexa::ImageProcessor& library)> work) {
    auto weak = weakSelf();
    performOnImageProcessingQueue(
        [weak, work] {
            auto self = weak.lock();
            if (!self) return;
            self->increaseProcessingCounter();
            auto deliver = work(*self, *self->cppProcessor_);
            ns::MainQueue::async([weak, deliver] {
                deliver();
                // The counter goes down after the delivery, so the processor still counts as busy
                // while the completion runs. The delivery itself does not depend on the processor
                // being alive.
                if (auto p = weak.lock()) p->decreaseProcessingCounter();
            });
        },
        false);
}

void VXVexaProcessor::obtainProcessorWithRasterizedImage(CopyCompletion completion) {
    countedOnProcessingQueue([completion](VXVexaProcessor& self, vexa::ImageProcessor& lib) -> std::function<void()> {
        // The clipping marks are switched off for the render so that they do not end up in the
        // flattened picture. The old settings are put back on the failing path as well, since this
        // is the library processor in use and not a copy.
        const bool hot = lib.showHotPixels, cold = lib.showColdPixels;
        lib.setShowHotPixels(false);
        lib.setShowColdPixels(false);
        lib.startProcessing(fullRenderSettings(croppedSizeOf(lib), true));
        std::shared_ptr<VXVexaProcessor> rasterized;
        if (auto picture = lib.getLastResult()) {
            if (auto layer = VXIPLayerFactory::layerWithImageData(picture)) {
                rasterized = self.newProcessorOfSameClass();
                // The flattened picture becomes the initial layer of a fresh processor, which
                // starts without the source's layers, crop or history.
                rasterized->setInitialLayer(layer);
                // Keeps the orientation within 1 to 8, so a 0 becomes 1 and a 9 becomes 8.
                rasterized->setOrientation(uint64_t(std::clamp(lib.orientation, 1, 8)));
            }
        } else {
            VXSLOG("The flattened render gave no picture");
        }
        lib.setShowHotPixels(hot);
        lib.setShowColdPixels(cold);
        return [rasterized, completion] {
            if (completion) completion(rasterized);
        };
    });
}

void VXVexaProcessor::obtainCloneAndStampProcessor(
    std::function<void(std::shared_ptr<VXCloneAndStampProcessor>)> completion) {
    countedOnProcessingQueue([completion](VXVexaProcessor&, vexa::ImageProcessor& lib) -> std::function<void()> {
        lib.startProcessing(fullRenderSettings(croppedSizeOf(lib), true));
        // Collects the union of the working masks of the image layers. It stays null if no layer
        // has one with a size above zero, and is passed on like that.
        std::shared_ptr<vexa::MaskImage> processMask;
        for (size_t i = 0; i < lib.getLayersCount(); ++i) {
            const auto image = vexa::asImageLayer(lib.layerAtIndex(i));
            if (!image) continue;
            const auto working = image->processWorkingMask();
            if (!working || working->width() <= 0 || working->height() <= 0) continue;
            const vexa::MaskImage mask(working->data(), working->size());
            if (!processMask)
                processMask = std::make_shared<vexa::MaskImage>(mask);
            else
                processMask->unionWithMask(mask);
        }
        // getLastResult still refers to the render at the top of this block; another render in
        // between would replace the picture.
        auto clone = VXCloneAndStampProcessor::initWithImageData(lib.getLastResult(), processMask);
        return [clone, completion] {
            if (completion) completion(clone);
        };
    });
}

// ---- luminosity mask ----

void VXVexaProcessor::obtainLuminosityMask(std::function<void(std::shared_ptr<VXIPMask>)> completion) {
    // A new request replaces the one before. The cancelled request does not call its completion,
    // because both hand-overs below test for cancellation on the main queue.
    if (auto pending = std::exchange(obtainLuminosityMaskOperation_, nullptr)) pending->cancel();
    auto weak = weakSelf();
    // Created empty and given its block afterwards, because the block needs a pointer to its own
    // operation. That pointer is weak: a strong one would make operation and block keep each other
    // alive.
    auto operation = ns::BlockOperation::create(nullptr);
    std::weak_ptr<ns::Operation> weakOperation = operation;
    operation->addExecutionBlock([weak, weakOperation, completion] {
        auto self = weak.lock();
        if (!self) return;
        auto& lib = *self->cppProcessor_;
        const vexa::Size canvas = lib.canvasSize();
        // Rendered over the whole canvas without the crop, so that the mask has one value for each
        // canvas pixel.
        lib.startProcessing(fullRenderSettings(canvas, false));
        const auto picture = lib.getLastResult();
        // The loop below indexes the picture by canvas width times height, so a smaller picture
        // would be read past its end.
        if (!picture || picture->size() != canvas) {
            VXSLOG("The luminosity render gave no picture of the canvas size");
            // The caller hears of the failure as it would of a mask, so that it can end its wait.
            ns::MainQueue::async([weakOperation, completion] {
                auto op = weakOperation.lock();
                if (op && !op->isCancelled() && completion) completion(nullptr);
            });
            return;
        }
        auto values = std::make_shared<std::vector<float>>(size_t(canvas.width) * size_t(canvas.height));
        const auto* pixels = picture->data();
        float* out = values->data();
        loops::parallelFor(size_t(0), values->size(), [&](size_t k) {
            const auto& p = pixels[k];
            // Rec. 709 luminance weights, which add up to 1: mid grey of 0.5 in each channel stays
            // 0.5 and pure green gives 0.7152. Values brighter than white are cut to 1. Each index
            // writes only its own element, so the parallel loop needs no lock.
            out[k] = std::clamp(0.2126f * p.r + 0.7152f * p.g + 0.0722f * p.b, 0.0f, 1.0f);
        });
        auto mask = VXIPMask::make();
        mask->setBuffer(std::move(values));
        mask->setSize({double(canvas.width), double(canvas.height)});
        ns::MainQueue::async([weakOperation, mask, completion] {
            auto op = weakOperation.lock();
            if (op && !op->isCancelled() && completion) completion(mask);
        });
    });
    // The field keeps the operation alive after it has run. Without it the weak pointer could
    // already be empty on the main queue, and the completion would not be called.
    obtainLuminosityMaskOperation_ = operation;
    imageProcessingQueue()->addOperation(operation);
}

void VXVexaProcessor::obtainProcessorCopyAndDisableShowMask(bool disableShowMask, bool useCache, bool workInBackground,
                                                            ProcessorCopyCompletion completion, bool sync) {
    // Without an initial layer no copy is made and the copy's own completion never comes.
    if (!initialLayer_) {
        if (completion) completion(nullptr);
        return;
    }
    obtainCopyAndDisableShowMask(
        disableShowMask, useCache, workInBackground,
        [completion](std::shared_ptr<VXVexaProcessor> copy) {
            if (completion) completion(std::move(copy));
        },
        sync);
}

void VXVexaProcessor::obtainProcessorLuminosityMask(std::function<void(std::shared_ptr<VXMaskProtocol>)> completion) {
    // A failed render comes through as a null mask, while a request replaced by a newer one stays
    // silent, as in the typed method.
    obtainLuminosityMask([completion](std::shared_ptr<VXIPMask> mask) {
        if (completion) completion(std::move(mask));
    });
}

void VXVexaProcessor::obtainProcessorCopyForExport(
    std::function<void(std::shared_ptr<VXImageProcessorProtocol>)> completion) {
    // A processor without an initial layer gives no copy and never calls back; answer none.
    if (!initialLayer()) {
        if (completion) completion(nullptr);
        return;
    }
    obtainSyncronizedCopyForExport([completion](std::shared_ptr<VXVexaProcessor> copy) {
        if (completion) completion(std::move(copy));
    });
}

void VXVexaProcessor::processFullSizeImageForExport(int64_t colorspace, ns::Size size, int64_t depth,
                                                    std::function<void(std::shared_ptr<VXImageProtocol>)> completion) {
    processFullSizeImageWithColorspace(
        colorspace, size, depth, true, true, true, true, true,
        [completion](std::shared_ptr<VXImageProtocol> image, std::shared_ptr<VXImageProtocol>,
                     std::shared_ptr<VXImageProtocol>, std::optional<std::string>, ns::Size, ns::Rect) {
            // Only the first picture is passed on. The other pictures, the error text, the size
            // and the rectangle are dropped, so the caller can judge the outcome only by the
            // picture it receives.
            if (completion) completion(std::move(image));
        });
}

void VXVexaProcessor::obtainCloneAndStampProcessor(CloneProcessorCompletion completion) {
    // The std::function type is spelled out to select the overload above, which takes the concrete
    // class and does the work.
    obtainCloneAndStampProcessor(
        std::function<void(std::shared_ptr<VXCloneAndStampProcessor>)>([completion](std::shared_ptr<VXCloneAndStampProcessor> c) {
            if (completion) completion(std::move(c));
        }));
}
