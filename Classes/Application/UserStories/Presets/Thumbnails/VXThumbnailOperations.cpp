/*
 * Does the two kinds of work that leave a picture for the manager's finishing step: a render on
 * the shared preset processor and a read from the cache. The render counts as running until
 * complete() is called, so the early exit and the callback both have to reach it.
 */
#include <algorithm>

#include "Classes/Application/UserStories/Presets/Thumbnails/VXThumbnailCacheFetchOperation.h"
#include "Classes/Application/UserStories/Presets/Thumbnails/VXThumbnailGeneratingOperation.h"
#include "Classes/Common/VXCanvasImage.h"
#include "Classes/Common/VXImageCache.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPProcessParams.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"

VXThumbnailGeneratingOperation::VXThumbnailGeneratingOperation(std::shared_ptr<VXImageProcessorProtocol> processor,
                                                               ns::Size fitSize,
                                                               std::vector<std::shared_ptr<VXIPLayer>> layers)
    : processor_(std::move(processor)), fitSize_(fitSize), layers_(std::move(layers)) {}

imageio::NSImage VXThumbnailGeneratingOperation::image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

// For a 6000 x 4000 area and a 200 x 150 request, the divisor is 4000 / (0.5 * 200) = 40, which
// gives 150 x 100. A zero or negative side on the deciding edge gives an empty size.
ns::Size VXThumbnailGeneratingOperation::renderSize(ns::Size area, ns::Size fitSize) {
    const double longest = std::max(fitSize.width, fitSize.height);
    const double shortest = std::min(area.width, area.height);
    if (!(longest > 0 && shortest > 0)) return {};
    const double e = shortest / (0.5 * longest);
    return {area.width / e, area.height / e};
}

void VXThumbnailGeneratingOperation::asyncMain() {
    const auto& p = processor_;
    if (!p || p->isInvalid()) {
        complete();
        return;
    }
    // This replaces the stack of a layer that all renders on this processor share, hence one
    // render at a time.
    if (auto active = p->activeLayer()) active->setLayers(layers_);
    ns::Size area = p->canvasSize();
    // Only the crop's size is used; the rect below starts at 0, 0 and applyCrop is set. An
    // identity crop counts as none.
    if (const auto& crop = p->cropDescription(); crop && !crop->isIdentity()) area = crop->cropRect().size;
    auto params = VXIPProcessParams::defaultParams();
    params.rect = {0, 0, area.width, area.height};
    params.fitSize = renderSize(area, fitSize_);
    params.applyCrop = true;
    params.isAsync = false;
    params.clampResult = true;
    std::weak_ptr<ns::Operation> weak = weak_from_this();
    p->processImageWithParams(params, [weak](std::shared_ptr<VXImageProtocol> result, auto, auto, auto, ns::Size, ns::Rect) {
        auto self = std::static_pointer_cast<VXThumbnailGeneratingOperation>(weak.lock());
        if (!self) return;
        if (!self->isCancelled() && result) {
            // The picture is in place before finishRendering(), because the finishing step may
            // read it as soon as the operation completes.
            std::lock_guard lock(self->mutex_);
            // Eight bits are all a thumbnail shows, and what the disk cache stores; the colours
            // are the canvas's.
            const auto shown = VXCanvasImage::shownOnScreen(result);
            self->image_ = imageio::NSImage::withCGImage(shown->CGImageWithColorspace(shown->colorspace(), 8));
        }
        // A cancelled render still ends the operation: the queue it sits on is being dropped
        // and would otherwise wait for it for ever.
        self->finishRendering();
    });
}

void VXThumbnailGeneratingOperation::finishRendering() {
    if (!isCancelled() && processor_)
        if (auto active = processor_->activeLayer()) active->resetState();
    complete();
}

VXThumbnailCacheFetchOperation::VXThumbnailCacheFetchOperation(std::string key, VXImageCache& imageCache)
    : key_(std::move(key)), imageCache_(imageCache) {}

imageio::NSImage VXThumbnailCacheFetchOperation::image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

void VXThumbnailCacheFetchOperation::main() {
    if (isCancelled()) return;
    // Looked up outside the lock, so a slow read does not block image().
    auto found = imageCache_.imageForKey(key_);
    std::lock_guard lock(mutex_);
    image_ = std::move(found);
}
