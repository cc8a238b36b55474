/*
 * Manages a layer's mask and makes the pictures shown of it. The values live in the library layer
 * behind cppLayer_, while the wrapper keeps the switches hasMask_ and maskEnabled_ and a mask
 * editor with the brush strokes. Work on the library layer is sent to the parent's processing
 * queue, either awaited or as an operation that holds the layer weakly, and the operations here
 * report back on the main queue. hasMask_ is set by the caller before the queued work runs, so it
 * can be ahead of the library layer.
 */
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

#include <vexa/layers/BaseLayer.h>
#include <vexa/layers/ImageLayer.h>
#include <vexa/core/PlatformGeometry.h>
#include <vexa/processor/ImageProcessor.h>

#include <Platform/ImageIO/BitmapContext.h>
#include <Platform/ImageIO/ColorSync.h>
#include <Platform/ImageIO/NSImage.h>

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "Platform/VXServices/VXCalibratedColor.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXDodgeBurnDispatchGroup.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXIPMask.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageReader.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"

const char* const VXLayerMaskDidChangeEnabledStateNotification = "VXLayerMaskDidChangeEnabledStateNotification";

namespace {

// What a preview fits into the fit size: the crop rectangle when there is a crop, else the canvas.
vexa::Size viewExtent(const vexa::CropDescription& crop, vexa::Size canvas) {
    return crop == vexa::CropDescriptionNone ? canvas : vexa::Size{crop.rect.width, crop.rect.height};
}

// The mask as an 8-bit RGBA picture: white everywhere, the mask value (truncated) as alpha.
imageio::ImageRef maskAlphaBitmap(const vexa::_ImageData<float>& mask) {
    // Negative extents are raised to 0 before the cast, since as size_t they would turn into huge
    // sizes.
    const size_t w = size_t(std::max(mask.width(), 0)), h = size_t(std::max(mask.height(), 0));
    if (w == 0 || h == 0) return nullptr;
    auto bitmap = std::make_shared<imageio::Image>();
    bitmap->width = w, bitmap->height = h;
    bitmap->bitsPerComponent = 8;
    bitmap->bitsPerPixel = 32;
    bitmap->bytesPerRow = w * 4;
    bitmap->alphaInfo = imageio::AlphaInfo::PremultipliedLast;
    bitmap->iccProfile = imageio::sRGBProfile();
    bitmap->pixels.assign(w * h * 4, 255);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            // A mask value of 0.5 gives 127.5 and is stored as 127; 1.2 gives 306 and is capped at
            // 255; negative values give 0.
            const float v = mask.at(int(x), int(y)) * 255.0f;
            // NaN counts as nothing masked in.
            bitmap->pixels[(y * w + x) * 4 + 3] = uint8_t(v > 0.0f ? std::min(v, 255.0f) : 0.0f);
        }
    return bitmap;
}

}  // namespace

// The editor is made on first use, even from a const layer, so its presence does not mean that the
// layer has a mask; hasMask_ tells that.
std::shared_ptr<VXLayerMaskProtocol> VXIPLayer::mask() const {
    if (!mask_) {
        // lock() gives null where shared_from_this() would throw, should no shared pointer own the
        // layer.
        const std::shared_ptr<VXIPLayer> self = std::const_pointer_cast<VXIPLayer>(weak_from_this().lock());
        mask_ = VXLayerMask::create(self);
    }
    return mask_;
}

// ---- switches and marks ----

void VXIPLayer::setMaskEnabled(bool enabled) {
    // Setting the same value again must not leave an empty step in the history.
    if (enabled == maskEnabled_) return;
    // Registered while maskEnabled_ still holds the old value.
    registerHistory(name_ + (enabled ? ": Mask Enabled" : ": Mask Disabled"));
    setState(nullptr);
    maskEnabled_ = enabled;
    performWithSelf([enabled](VXIPLayer& self) {
        if (self.cppLayer_) self.cppLayer_->setUseMask(enabled);
        // Held weakly, so the notice waiting on the main queue does not keep a discarded layer
        // alive. It is sent from inside this block, after the library layer has its new switch.
        std::weak_ptr<VXIPLayer> weak = self.weak_from_this();
        ns::MainQueue::async([weak] {
            const auto layer = weak.lock();
            if (!layer) return;
            layer->tellParent({});
            ns::NotificationCenter::defaultCenter().post(VXLayerMaskDidChangeEnabledStateNotification, layer.get(), {});
        }, ns::MainQueue::RunInline);
    });
}

// Also switches the library layer's use of the mask on, without writing maskEnabled_.
void VXIPLayer::markMaskDidChange() {
    performWithSelf([](VXIPLayer& self) {
        if (!self.cppLayer_) return;
        self.cppLayer_->setNeedReblend(true);
        self.cppLayer_->setUseMask(true);
        self.cppLayer_->resetMaskCache();
    });
}

// Empty means no value above 0. A missing library mask or one without extent also counts as empty,
// and so does a mask of NaN only, since the comparison fails for it.
bool VXIPLayer::isMaskEmpty() {
    if (!hasMask_) return true;
    bool empty = true;
    const auto editor = mask_;  // taken here: the block runs on the processing queue
    performOnParentProcessingQueueBlock(
        [this, &editor, &empty] {
            // Strokes still being painted have to land first, or a freshly painted mask could be
            // read as empty.
            if (editor) editor->waitForPaintedStrokes();
            const auto mask = cppLayer_ ? cppLayer_->mask() : nullptr;
            if (!mask || mask->width() <= 0 || mask->height() <= 0) return;
            const float* values = mask->data();
            // Widened before multiplying: 50000 x 50000 is 2.5 billion, more than a 32-bit int
            // holds.
            const size_t count = size_t(mask->width()) * size_t(mask->height());
            empty = std::none_of(values, values + count, [](float v) { return v > 0.0f; });
        },
        true);
    return empty;
}

// ---- fitted masks ----

vexa::ImageTransformSettings VXIPLayer::transformSettinsForFitSize(ns::Size fitSize,
                                                                  const std::shared_ptr<vexa::ImageProcessor>& processor) {
    // A call from another thread logs a warning and repeats itself on the queue, waiting for the
    // result. There isCurrent() is true, so the repetition goes one level deep.
    const auto queue = parentProcessingQueue();
    if (queue && !queue->isCurrent()) {
        VXSLOG("Warning: the fitted transform settings were asked for off the parent's processing queue");
        vexa::ImageTransformSettings out;
        performOnParentProcessingQueueBlock([&] { out = transformSettinsForFitSize(fitSize, processor); }, true);
        return out;
    }
    vexa::ImageTransformSettings settings;
    // Without a processor there is no crop to fit, and the default settings go back.
    if (!processor) return settings;
    if (cppLayer_) settings = cppLayer_->transformSettings();
    const vexa::CropDescription crop = processor->getCropDescription();
    const vexa::Size extent = viewExtent(crop, settings.size);
    // The region starts at 0, 0 of the visible part, so with a crop it is measured from the crop's
    // corner and not from the canvas.
    settings.roi = {0.0f, 0.0f, float(extent.width), float(extent.height)};
    settings.mode = 0;
    settings.crop = crop;
    // Nothing to fit on an empty canvas; the quotients would not be numbers.
    settings.finalSize = {};
    if (extent.width > 0 && extent.height > 0) {
        // The smaller quotient keeps the whole view inside the fit size. A 4000 x 3000 view in 500
        // x 500 has 0.125 and about 0.167, takes 0.125 and becomes 500 x 375.
        const float scale = std::min(float(fitSize.width / double(extent.width)), float(fitSize.height / double(extent.height)));
        // At least one pixel per side: a 10000 x 4 strip at scale 0.05 would round to a height of
        // 0.
        settings.finalSize = {std::max(1, int32_t(std::lround(double(extent.width) * scale))),
                              std::max(1, int32_t(std::lround(double(extent.height) * scale)))};
    }
    return settings;
}

ns::Size VXIPLayer::maskFittedSize(ns::Size size) {
    // An empty canvas comes back as 0 x 0, so callers should be ready for a size they cannot
    // divide by.
    const vexa::Size fitted = transformSettinsForFitSize(size, processor_).finalSize;
    return {double(fitted.width), double(fitted.height)};
}

std::shared_ptr<const vexa::_ImageData<float>> VXIPLayer::maskPreviewFittedToSize(
    ns::Size size, const std::shared_ptr<vexa::ImageProcessor>& processor) {
    if (!cppLayer_) return nullptr;
    // The settings are passed along with the call; setTransform() is not used here, unlike in
    // obtainMaskPreviewAtRoi().
    return cppLayer_->maskPreviewForTransform(transformSettinsForFitSize(size, processor));
}

void VXIPLayer::getMaskFittedToSize(ns::Size /*size*/, std::function<void()> completion) {
    performOnParentProcessingQueueBlock(
        [completion = std::move(completion)] {
            if (completion) completion();
        },
        false);
}

// Uses the mask as a stencil: the foreground colour is cut to the mask's alpha and then laid over
// the background. With white on black, a mask value of 0.5 comes out as a middle grey. Null when
// the fit size has a zero side, there is no mask, or a bitmap cannot be made.
std::shared_ptr<VXIPImage> VXIPLayer::getMaskImageWithBackgroundColor(const VXCalibratedColor& background,
                                                                      const VXCalibratedColor& foreground,
                                                                      ns::Size fitSize) {
    if (fitSize.width == 0 || fitSize.height == 0) return nullptr;
    std::shared_ptr<const vexa::_ImageData<float>> mask;
    std::weak_ptr<VXIPLayer> weak = weak_from_this();
    // Inline without a queue or on it: queued there and awaited, it would never run.
    performOnParentProcessingQueueBlock(
        [weak, fitSize, &mask] {
            // The mask variable may be captured by reference because the call waits for the block.
            const auto self = weak.lock();
            if (self && self->processor_) mask = self->maskPreviewFittedToSize(fitSize, self->processor_);
        },
        true);
    if (!mask) return nullptr;
    const imageio::ImageRef bitmap = maskAlphaBitmap(*mask);
    if (!bitmap) return nullptr;
    const size_t w = bitmap->width, h = bitmap->height;
    imageio::BitmapContext tinted(w, h, imageio::sRGBProfile());
    imageio::BitmapContext composed(w, h, imageio::sRGBProfile());
    if (!tinted.valid() || !composed.valid()) return nullptr;
    tinted.drawImageInRect(*bitmap, 0, 0, double(w), double(h), imageio::CompositingOperation::Copy);
    // SourceIn keeps the colour only in proportion to the alpha already drawn, so the mask has to
    // be in the context before this fill.
    tinted.fill(foreground.red, foreground.green, foreground.blue, foreground.alpha,
                imageio::CompositingOperation::SourceIn);
    const imageio::ImageRef tint = tinted.image(8);
    if (!tint) return nullptr;
    // Copy replaces the whole context, so a translucent background keeps its own alpha.
    composed.fill(background.red, background.green, background.blue, background.alpha,
                  imageio::CompositingOperation::Copy);
    composed.drawImageInRect(*tint, 0, 0, double(w), double(h), imageio::CompositingOperation::SourceOver);
    const imageio::ImageRef picture = composed.image(8);
    if (!picture) return nullptr;
    return VXIPImage::initWithNSImage(imageio::NSImage::withCGImage(picture));
}

imageio::NSImage VXIPLayer::debugQuickLookObject() {
    const auto image = getMaskImageWithBackgroundColor({0, 0, 0, 1}, {1, 1, 1, 1}, {64, 40});
    // A layer without a mask or a processor gives an empty picture rather than a null access.
    return image ? imageio::NSImage::withCGImage(image->CGImage()) : imageio::NSImage{};
}

// ---- the picture of an image layer ----

std::shared_ptr<ns::Operation> VXIPLayer::imageLayerPreviewFitToSize(ns::Size size, ImagePreviewCompletion completion) {
    // Canvas, crop and the reader's setting are read now, on the caller's thread, and captured by
    // value, so a later change of the crop does not affect a request already made.
    const auto processor = parentProcessor();
    const ns::Size canvasValue = processor ? processor->canvasSize() : ns::Size{};
    const vexa::Size canvas{int32_t(canvasValue.width), int32_t(canvasValue.height)};
    vexa::CropDescription crop = vexa::CropDescriptionNone;
    if (processor) {
        const auto& description = processor->cropDescription();
        // An identity crop is treated as no crop, which makes viewExtent() use the canvas.
        if (description && !description->isIdentity()) {
            const ns::Rect r = description->cropRect();
            const vexa::RectF converted = vexa::rectRoiFromCGRect(
                {r.origin.x, r.origin.y, r.size.width, r.size.height}, {canvasValue.width, canvasValue.height});
            crop.angle = float(description->rotation());
            crop.rect = {int32_t(converted.x), int32_t(converted.y), int32_t(converted.width), int32_t(converted.height)};
        }
    }
    const bool readerDevelops = VXImageReader::sharedReader().isApplyRawDevelop();
    std::weak_ptr<VXIPLayer> weak = weak_from_this();
    auto operation = ns::BlockOperation::create([weak, size, canvas, crop, readerDevelops, completion] {
        std::shared_ptr<VXIPImage> image;
        const auto self = weak.lock();
        const auto source = self ? vexa::asImageLayer(self->cppLayer_) : nullptr;
        // Anything but an image layer with a processor skips the work, and the completion gets a
        // null image.
        if (source && self->processor_) {
            vexa::ImageTransformSettings settings = source->transformSettings();
            settings.size = canvas;
            settings.crop = crop;
            const vexa::Size extent = viewExtent(crop, canvas);
            if (extent.width > 0 && extent.height > 0) {
                // A 6000 x 4000 canvas in 300 x 300 has 0.05 and 0.075, takes 0.05 and gives 300 x
                // 200.
                const double scale = std::min(size.width / double(extent.width), size.height / double(extent.height));
                settings.finalSize = {int32_t(std::lround(double(extent.width) * scale)),
                                      int32_t(std::lround(double(extent.height) * scale))};
                settings.roi = {0.0f, 0.0f, float(extent.width), float(extent.height)};
                // An uncropped picture keeps transform mode 0: fitted down, it is scaled straight
                // from the picture. The identity in mode 1 gave the same geometry through the
                // library's affine road, which reads the whole picture and says so on every call
                // ("Bad vexa using #10" on every merge).
                const auto copy = vexa::asImageLayer(source->copy());
                // The fitted transform goes onto a copy, so the layer in the document keeps its
                // own.
                if (copy) {
                    copy->setTransform(settings);
                    // The raw develop is asked for here only when the reader does not apply it
                    // itself.
                    const auto picture = readerDevelops ? copy->getWorkingImage() : copy->getWorkingImageWithRawDevelop();
                    if (picture) image = VXIPImage::initWithImageData(picture, true);
                }
            }
        }
        if (completion) ns::MainQueue::async([completion, image] { completion(image); }, ns::MainQueue::RunInline);
    });
    const auto queue = parentProcessingQueue();
    // With a queue the operation runs later; without one it runs right here, before the operation
    // is returned.
    if (queue) queue->addOperation(operation);
    else operation->start();
    return operation;
}

// ---- layer-level mask operations ----

void VXIPLayer::createMaskAndFillWith(double value, bool sync) {
    // Set at once, so the layer reports a mask even while the fill is still waiting on the queue.
    hasMask_ = true;
    std::weak_ptr<VXIPLayer> weak = weak_from_this();
    // The layer is held weakly because, when sync is false, the block can run after the layer is
    // gone.
    performOnParentProcessingQueueBlock(
        [weak, value] {
            const auto self = weak.lock();
            if (!self || !self->processor_ || !self->cppLayer_) return;
            self->cppLayer_->createMaskWithSize(self->processor_->canvasSize(), float(value));
        },
        sync);
}

// Replaces the library layer's mask with the given values, or removes it when the argument is null
// or has no buffer. The library work and the save, notice and callback follow in an operation and
// its completion block.
void VXIPLayer::applyMask(const std::shared_ptr<VXMaskProtocol>& plain, std::function<void()> callback) {
    const VXMaskProtocol::Buffer buffer = plain ? plain->buffer() : nullptr;
    vexa::Size size;
    if (buffer) {
        const ns::Size given = plain->size();
        // A 100 x 100 mask needs 10000 values; with 9999 it is refused. The limits on the sides
        // keep the casts to int32_t below within range.
        const uint64_t count = VXIPMask::valueCount(given);
        // A buffer shorter than its size would be read past its end; the layer keeps its mask.
        if (count == 0 || buffer->size() < count || given.width > double(INT32_MAX) || given.height > double(INT32_MAX)) {
            VXSLOG("A mask of %g x %g with %zu values cannot be applied; the layer keeps its mask.", given.width,
                   given.height, buffer->size());
            // A refused mask still answers, directly on the caller's thread and before the group
            // is entered, so there is nothing to leave.
            if (callback) callback();
            return;
        }
        size = {int32_t(given.width), int32_t(given.height)};
    }
    const auto editor = mask();
    // Strokes in progress are ended and the old mask's history dropped before the new mask takes
    // over.
    editor->finishDrawing();
    resetHistoryForMask();
    hasMask_ = bool(buffer);
    // Entered before the operation is started, so that the leave() in the completion block cannot
    // come first.
    VXDodgeBurnDispatchGroup::shared().enter();
    std::weak_ptr<VXIPLayer> weak = weak_from_this();
    auto operation = ns::BlockOperation::create([weak, buffer, size] {
        const auto self = weak.lock();
        if (!self || !self->cppLayer_) return;
        // The captured buffer keeps the values alive until the operation has built the mask image
        // from them.
        if (buffer) self->cppLayer_->setMask(std::make_shared<vexa::MaskImage>(buffer->data(), size));
        else self->cppLayer_->removeMask();
    });
    // Also after a cancelled run, so that the group is left whatever happens.
    operation->setCompletionBlock([weak, callback] {
        ns::MainQueue::async([weak, callback] {
            if (const auto self = weak.lock()) {
                const auto layerMask = self->mask();
                // Saved before updateMask() or the notification goes out.
                if (const auto concrete = std::dynamic_pointer_cast<VXLayerMask>(layerMask)) concrete->saveMask();
                // Read when the completion runs, so a later request that changed hasMask_ decides
                // which notice is sent.
                if (self->hasMask_) {
                    layerMask->updateMask();
                } else {
                    self->tellParent({{kVXLayerMaskDidChangeNotification, true}});
                    ns::NotificationCenter::defaultCenter().post(kVXLayerMaskDidChangeNotification, layerMask.get(), {});
                }
            }
            if (callback) callback();
            // Outside the check for the layer, so the group is left even when the layer has gone,
            // and after the callback, so a waiter finds the callback's work done.
            VXDodgeBurnDispatchGroup::shared().leave();
        }, ns::MainQueue::RunInline);
    });
    const auto queue = parentProcessingQueue();
    // On the processing queue already, the operation is started directly, so the mask is in place
    // before this call returns.
    if (queue && !queue->isCurrent()) queue->addOperation(operation);
    else operation->start();
}

// Gives a copy that later painting does not change. Null means no mask; a mask object without a
// buffer means that the library layer had none to copy.
std::shared_ptr<VXMaskProtocol> VXIPLayer::getMask() {
    if (!hasMask_) return nullptr;
    auto plain = VXIPMask::make();
    const auto editor = mask_;  // taken here: the block runs on the processing queue
    performOnParentProcessingQueueBlock(
        [this, &editor, &plain] {
            // Waits for strokes still being painted, so that the copy includes them.
            if (editor) editor->waitForPaintedStrokes();
            const auto library = cppLayer_ ? cppLayer_->mask() : nullptr;
            if (!library) return;
            const int32_t w = std::max(library->width(), 0), h = std::max(library->height(), 0);
            plain->setSize({double(w), double(h)});
            plain->setBuffer(std::make_shared<const std::vector<float>>(library->data(),
                                                                        library->data() + size_t(w) * size_t(h)));
        },
        true);
    return plain;
}

void VXIPLayer::resetHistoryForMask() {
    // Both holders of mask state are cleared, the layer here and its editor in the next line;
    // mask() makes the editor if there was none.
    setState(nullptr);
    mask()->resetState();
}

// Writes the masks that still have brush strokes to file, for this layer and those below it. True
// when at least one layer was migrated.
bool VXIPLayer::migrateBrushStackToMask() {
    bool migrated = false;
    // hasMask_ is tested first, so that mask() does not create editors for layers without a mask.
    if (hasMask_ && !mask()->brushStack().empty()) {
        mask()->finishDrawing();
        if (const auto concrete = std::dynamic_pointer_cast<VXLayerMask>(mask()))
            concrete->saveMaskForceWithIgnoreHistoryMaskName();
        resetStateAscending();
        migrated = true;
    }
    // Walks over a copy of the list, so a change to the children during the recursion cannot
    // invalidate the loop. A true result does not end the loop, as the remaining children need
    // their turn.
    for (const auto& sub : Layers(mutableSubLayers()))
        if (sub->migrateBrushStackToMask()) migrated = true;
    return migrated;
}

// Produces two pictures: the mask for the requested region at the requested size, and the whole
// mask fitted into 500 x 500. A new request cancels the one before it, so only the latest is worth
// finishing.
void VXIPLayer::obtainMaskPreviewAtRoi(ns::Rect roi, ns::Size size, MaskPreviewHandler handler,
                                       bool /*returnFilledIfMaskAbsent*/) {
    if (obtainMaskPreviewOperation_) obtainMaskPreviewOperation_->cancel();
    const bool hadMask = hasMask_;
    std::weak_ptr<VXIPLayer> weak = weak_from_this();
    // Every request answers once: with images, or without when it was overtaken or could not run.
    const auto answered = std::make_shared<std::atomic<bool>>(false);
    auto answer = [answered, handler, roi, size](std::shared_ptr<VXIPImage> maskImage, std::shared_ptr<VXIPImage> preview) {
        // exchange() lets only the first answer through; the completion block's empty answer after
        // a normal run finds the flag set and does nothing.
        if (answered->exchange(true) || !handler) return;
        ns::MainQueue::async([=] { handler(maskImage, preview, roi, size); }, ns::MainQueue::RunInline);
    };
    // Created empty, because the block needs a pointer to its own operation to see a cancellation.
    // That pointer is weak: a strong one would make the operation own itself and never be freed.
    auto operation = ns::BlockOperation::create({});
    std::weak_ptr<ns::Operation> weakOperation = operation;
    operation->addExecutionBlock([weak, weakOperation, hadMask, roi, size, answer] {
        const auto self = weak.lock();
        const auto op = weakOperation.lock();
        if (!self || !self->processor_ || !self->cppLayer_ || !op) return answer(nullptr, nullptr);
        // Asked again between the costly steps, so an overtaken request gives up the queue early.
        auto stopped = [&op] { return op->isCancelled(); };
        if (stopped()) return answer(nullptr, nullptr);
        const auto& processor = self->processor_;
        const auto& layer = self->cppLayer_;
        vexa::ImageTransformSettings settings = layer->transformSettings();
        const vexa::Size canvas = processor->canvasSize();
        const vexa::CropDescription crop = processor->getCropDescription();
        const vexa::Size working = viewExtent(crop, canvas);
        const vexa::RectF region = vexa::rectRoiFromCGRect({roi.origin.x, roi.origin.y, roi.size.width, roi.size.height},
                                                           {double(working.width), double(working.height)});
        // Clips the region to the canvas: a region from x = -10 with width 50 starts at 0, ends at
        // 40 and keeps a width of 40.
        const float x0 = std::max(0.0f, region.x), y0 = std::max(0.0f, region.y);
        const float x1 = std::min(region.x + region.width, float(canvas.width));
        const float y1 = std::min(region.y + region.height, float(canvas.height));
        // A region wholly outside leaves nothing rather than a negative extent.
        settings.roi = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
        settings.finalSize = {int32_t(size.width), int32_t(size.height)};
        settings.crop = crop;
        // This sets the transform on the layer itself, not on a copy, and has to precede
        // workingMask(), which is made for that region and size.
        layer->setTransform(settings);
        if (stopped()) return answer(nullptr, nullptr);
        // Both sides must agree that there is a mask: the library layer now, and hasMask_ as it
        // was when the request was made.
        const std::shared_ptr<const vexa::_ImageData<float>> workingMask =
            layer->hasMask() && hadMask ? layer->workingMask() : nullptr;
        layer->getWorkingMaskUpdateRect();
        if (stopped()) return answer(nullptr, nullptr);
        const auto preview = workingMask ? self->maskPreviewFittedToSize({500, 500}, processor) : nullptr;
        if (stopped()) return answer(nullptr, nullptr);
        // Copies are handed out, so the pictures do not depend on buffers the library layer goes
        // on working with.
        auto maskImage = VXIPImage::initWithMaskData(workingMask ? workingMask->copy() : nullptr, size);
        layer->getMaskPreviewUpdateRect();
        if (stopped()) return answer(nullptr, nullptr);
        answer(std::move(maskImage), VXIPImage::initWithMaskData(preview ? preview->copy() : nullptr, {500, 500}));
    });
    // A request cancelled before it ran still answers.
    operation->setCompletionBlock([answer] { answer(nullptr, nullptr); });
    // Kept so that the next request can cancel this one; stored before the start, since the
    // operation may run inline below.
    obtainMaskPreviewOperation_ = operation;
    const auto queue = parentProcessingQueue();
    if (queue && !queue->isCurrent()) queue->addOperation(operation);
    else operation->start();
}
