/*
 * Turns update requests into a delayed refresh that obtains a private processor copy, then answers
 * each thumbnail request with two queued operations: one reads or renders the picture, the next
 * stores, turns and delivers it. Requests depend on presetProcessor_ and get null until the copy
 * has arrived; reset() drops that processor together with the queue. Delayed blocks hold the
 * manager weakly, so an answer that comes after its destruction does nothing.
 */
#include "Classes/Application/UserStories/Presets/Thumbnails/VXThumbnailManager.h"

#include <deque>

#include "Classes/Common/CGRectFit.h"
#include "Classes/Application/UserStories/Presets/Thumbnails/VXThumbnailCacheFetchOperation.h"
#include "Classes/Application/UserStories/Presets/Thumbnails/VXThumbnailGeneratingOperation.h"
#include "Classes/Common/VXImageCache.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"
#include "VXCore/Services/VXCoreInjectorService.h"
#include "VXCore/Utils/VXImageEffectID.h"

// The private constructor rules out make_shared. The manager must be owned by a shared_ptr, since
// its callbacks rely on weak_from_this().
std::shared_ptr<VXThumbnailManager> VXThumbnailManager::initWithDelegate(const std::shared_ptr<VXThumbnailManagerDelegate>& delegate) {
    std::shared_ptr<VXThumbnailManager> manager(new VXThumbnailManager);
    manager->delegate_ = delegate;
    return manager;
}

VXThumbnailManager::~VXThumbnailManager() {
    cancelThumbnails();
    reset();
    VXImageCache::globalCache().clearCache();
}

void VXThumbnailManager::updateThumbnails(bool discard) {
    std::weak_ptr<VXThumbnailManager> weak = weak_from_this();
    // Both paths go through the main queue, so scheduleRefresh() runs there whichever thread the
    // cache calls back on.
    auto next = [weak] {
        ns::MainQueue::async([weak] {
            if (auto self = weak.lock()) self->scheduleRefresh();
        });
    };
    if (!discard) {
        next();
        return;
    }
    // Pending work goes before the cache is emptied; a finishing step still waiting in the queue
    // could otherwise put an old picture back.
    cancelThumbnails();
    reset();
    VXImageCache::globalCache().clearCacheWithCompletion(next);
}

void VXThumbnailManager::scheduleRefresh() {
    auto d = delegate();
    // Without a delegate the refresh is still scheduled, but refreshThumbnails() then finds no
    // source processor and stops after its reset().
    if (d && !d->thumbnailManagerShouldDiscardPreviousUpdate(*this)) {
        // An earlier timer that was not cancelled still fires.
        refreshThumbnailsTimer_.reset();
        return;
    }
    // Each request restarts the delay: requests at 0, 0.1 and 0.25 s lead to one refresh at 0.45
    // s.
    if (refreshThumbnailsTimer_) refreshThumbnailsTimer_->invalidate();
    std::weak_ptr<VXThumbnailManager> weak = weak_from_this();
    refreshThumbnailsTimer_ = ns::Timer::scheduledTimer(kRefreshDelay, false, [weak](ns::Timer&) {
        if (auto self = weak.lock()) self->refreshThumbnailsTimerFunction();
    });
}

// Stops only the waiting timer; renders already queued go on until reset() drops them.
void VXThumbnailManager::cancelThumbnails() {
    if (refreshThumbnailsTimer_) refreshThumbnailsTimer_->invalidate();
    refreshThumbnailsTimer_.reset();
}

void VXThumbnailManager::refreshThumbnailsTimerFunction() {
    if (auto d = delegate()) d->thumbnailManagerWillBeginUpdate(*this);
    refreshThumbnails();
    // Cleared last, so isAboutToUpdate() stays true during the delegate calls. An update requested
    // from one of those calls is not lost, because its timer is set in a later main-queue turn.
    cancelThumbnails();
}

void VXThumbnailManager::refreshThumbnails() {
    auto d = delegate();
    // A refusal leaves the present queue and processor in use. Past this point the old processor
    // is gone, even if the delegate then offers no source.
    if (d && !d->thumbnailManagerShouldBeginUpdate(*this)) return;
    reset();
    auto source = d ? d->thumbnailManagerWantsImageProcessor(*this) : nullptr;
    if (!source) return;
    std::weak_ptr<VXThumbnailManager> weak = weak_from_this();
    source->obtainProcessorCopyAndDisableShowMask(true, [weak](std::shared_ptr<VXImageProcessorProtocol> copy) {
        auto self = weak.lock();
        if (!self || !copy) return;
        const auto layers = copy->layers();
        if (!layers.empty()) restrictEffectsIn(layers.front());
        // Each preset's layers are later stacked inside this active layer, so a mask, a reduced
        // amount or a disabled state copied from the document would weaken or hide every
        // thumbnail.
        if (auto active = copy->activeLayer()) {
            active->setMaskEnabled(false);
            active->setAmount(1);
            active->setEnabled(true);
        }
        // Set before the delegate hears of the update, so it can request thumbnails from within
        // that call.
        self->setPresetProcessor(copy);
        copy->setLowResMode(true);
        if (auto d = self->delegate()) d->thumbnailManagerDidUpdate(*self);
    });
}

void VXThumbnailManager::reset() {
    // Moving the queue out leaves the member null, so the next request starts on a fresh queue
    // while this one winds down.
    if (auto queue = std::move(thumbGenerationQueue_)) {
        // Suspended while the operations are cancelled, so that ending one does not start the
        // next.
        queue->setSuspended(true);
        for (const auto& op : queue->operations()) {
            op->cancel();
            // A render waiting for its answer holds the queue; it ends now, without a picture.
            if (auto render = std::dynamic_pointer_cast<VXThumbnailGeneratingOperation>(op)) render->complete();
        }
        queue->setSuspended(false);
        // The queue waits for its running operation when it goes; that must not hold the main
        // thread, which the running render may be waiting to answer on.
        ns::DispatchQueue::global(ns::DispatchQueue::QualityOfService::Background).async([queue = std::move(queue)]() mutable {
            queue.reset();
        });
    }
    setPresetProcessor(nullptr);
}

void VXThumbnailManager::setPresetProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    // Setting the same processor again must not cancel the work it is doing.
    if (processor == presetProcessor_) return;
    if (presetProcessor_) presetProcessor_->cancelProcessingQueue();
    presetProcessor_ = processor;
}

std::shared_ptr<ns::OperationQueue> VXThumbnailManager::thumbGenerationQueue() {
    if (!thumbGenerationQueue_) thumbGenerationQueue_ = std::make_shared<ns::OperationQueue>("VXThumbnailManager");
    return thumbGenerationQueue_;
}

std::shared_ptr<ns::Operation> VXThumbnailManager::createThumbnailFromLayers(const Layers& layers, ns::Size fitSize,
                                                                            const std::string& cacheKey,
                                                                            Completion completion) {
    if (!presetProcessor_) return nullptr;
    // Read now, as the processor may have been replaced by the time the finishing step runs.
    const uint64_t orientation = presetProcessor_->orientation();
    auto& cache = VXImageCache::globalCache();
    // Settled once, at request time: if the entry disappears before the fetch runs, nothing is
    // rendered in its place and the completion gets an empty image.
    const bool cached = cache.hasCacheForKey(cacheKey);
    // The effects are removed from the caller's own layer objects, so do not pass layers that
    // still need them elsewhere.
    for (const auto& layer : layers) restrictEffectsIn(layer);

    std::shared_ptr<ns::Operation> work;
    if (cached)
        work = std::make_shared<VXThumbnailCacheFetchOperation>(cacheKey, cache);
    else
        work = std::make_shared<VXThumbnailGeneratingOperation>(presetProcessor_, fitSize, layers);

    std::weak_ptr<VXThumbnailManager> weakSelf = weak_from_this();
    auto finish = ns::BlockOperation::create({});
    // The block is added after creation so that it can refer to its own operation; a strong
    // reference there would be a cycle and keep the operation alive.
    std::weak_ptr<ns::Operation> weakFinish = finish;
    // The finishing step holds its work as a dependency would: the queue lets go of it once it ran.
    finish->addExecutionBlock([weakSelf, work, weakFinish, cached, cacheKey, orientation, fitSize,
                               completion = std::move(completion)] {
        auto me = weakFinish.lock();
        if (!me || me->isCancelled() || !weakSelf.lock()) return;
        const auto* fetch = dynamic_cast<const VXThumbnailFetching*>(work.get());
        imageio::NSImage image = fetch ? fetch->image() : imageio::NSImage{};
        // Stored unturned and before the next cancel check, so a request cancelled from here on
        // still leaves its picture for the next one. Turning and cropping are repeated for cached
        // pictures too.
        if (!cached && image.cgImage) VXImageCache::globalCache().setImage(image, cacheKey);
        if (me->isCancelled() || !completion) return;
        auto shown = imageByRotatingImage(image, orientation, fitSize);
        if (me->isCancelled()) return;
        ns::MainQueue::async([weakSelf, weakFinish, completion, shown = std::move(shown)] {
            // Cancelling may happen while this block waits for the main thread, so it is checked
            // again. The caller has to keep the returned operation until then: once nobody holds
            // it, the lock fails and the completion is skipped.
            auto op = weakFinish.lock();
            if (!weakSelf.lock() || !op || op->isCancelled()) return;
            completion(shown);
        });
    });
    auto queue = thumbGenerationQueue();
    // Serial: the finishing step runs once the work (a render included) has ended.
    queue->addOperations({work, finish}, false);
    // Cancelling this operation stops the delivery, not the render queued before it.
    return finish;
}

bool VXThumbnailManager::hasImageForCacheKey(const std::string& key) const {
    return VXImageCache::globalCache().hasCacheForKey(key);
}

void VXThumbnailManager::resetCachedImageForKey(const std::string& key) { VXImageCache::globalCache().removeCacheForKey(key); }

const std::vector<std::string>& VXThumbnailManager::restrictedEffectIDs() {
    static const std::vector<std::string> ids = {VXImageEffectID::denoise(), VXImageEffectID::denoiseLaplacian(),
                                                 VXImageEffectID::sharpen(), VXImageEffectID::details()};
    return ids;
}

bool VXThumbnailManager::restrictedEffectsPredicate(const VXIPEffect& effect) {
    const auto& ids = restrictedEffectIDs();
    return std::find(ids.begin(), ids.end(), effect.idForPreset()) != ids.end();
}

void VXThumbnailManager::restrictEffectsIn(const std::shared_ptr<VXIPLayer>& layer) {
    if (!layer) return;
    std::deque<std::shared_ptr<VXIPLayer>> work{layer};
    while (!work.empty()) {
        auto current = work.front();
        work.pop_front();
        if (!current) continue;
        if (const auto& effects = current->effects()) {
            // Collected first, because removing an effect while walking the same list would
            // disturb the iteration.
            std::vector<std::shared_ptr<VXIPEffect>> doomed;
            for (const auto& e : *effects)
                if (e && restrictedEffectsPredicate(*e)) doomed.push_back(e);
            for (const auto& e : doomed) current->removeEffect(e);
        }
        // Hidden sub-layers are not visited and keep their effects.
        for (const auto& sub : current->visibleLayers()) work.push_back(sub);
    }
}

imageio::NSImage VXThumbnailManager::imageByRotatingImage(const imageio::NSImage& image, uint64_t orientation,
                                                          ns::Size fitSize) {
    if (!image.cgImage) return {};
    auto wrapped = std::dynamic_pointer_cast<VXImageProtocol>(VXCoreInjectorService::makeInstanceByProtocol(
        "VXImageProtocol", ns::Dictionary{{"NSImageKey", ns::Value::object(std::make_shared<imageio::NSImage>(image))}}));
    if (!wrapped) return {};
    std::shared_ptr<VXImageProtocol> turned = wrapped;
    // Turned before the crop is computed, because a quarter turn swaps the sides: a 300 x 200
    // picture becomes 200 x 300, and a square cell then takes its middle 200 x 200.
    if (orientation != 1) turned = wrapped->imageByApplyingOrientation(uint32_t(orientation));
    if (!turned) return {};
    const ns::Rect r = CGRectFit(turned->size(), fitSize);
    auto tile = turned->tileForRect(r, fitSize);
    return tile ? imageio::NSImage::withCGImage(tile->CGImage()) : imageio::NSImage{};
}
