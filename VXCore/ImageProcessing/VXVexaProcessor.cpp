/*
 * Runs the life of a processor around one library renderer: creating it, adopting or copying an
 * existing library processor, changing orientation and initial layer, and cancelling or releasing
 * its work. Changes are made to the framework's fields first, then passed to the library as blocks
 * on a serial processing queue, and finally announced through a notification queue that asks for a
 * new render. Library updates travel the other way, to the main queue, where the caches are
 * dropped before observers are told. The pending renders sit in mutex-guarded slots, and a counter
 * decides when processing is reported as started or ended.
 */
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

#include <algorithm>

#include <vexa/core/PlatformGeometry.h>
#include <vexa/utils/MemoryPool.h>

#include "Platform/AppKit/ApplicationNotifications.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXImageReader.h"
#include "VXCore/ImageProcessing/VXNotificationQueue.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

// Some of these strings serve twice, as the name of a posted notification and as the change kind
// wrapped by VXChangeInfo; the orientation change is sent both ways.
const char* const kVXImageProcessorImageOrientationDidChange = "kVXImageProcessorImageOrientationDidChange";
const char* const kVXImageProcessorDidUpdate = "kVXImageProcessorDidUpdate";
const char* const kVXImageProcessorLoadStateDidChangeNotification = "kVXImageProcessorLoadStateDidChangeNotification";
const char* const kVXImageProcessorIninitialLayerUpdated = "kVXImageProcessorIninitialLayerUpdated";
const char* const kVXImageProcessorStateDidChange = "kVXImageProcessorStateDidChange";
const char* const VXImageProcessorDidStartProcessingNotification = "VXImageProcessorDidStartProcessingNotification";
const char* const VXImageProcessorDidEndProcessingNotification = "VXImageProcessorDidEndProcessingNotification";

ns::Dictionary VXChangeInfo(const char* kind) {
    ns::Dictionary info;
    info[kVXChangeTypeStateInfoKey] = ns::Value(std::string(kind));
    return info;
}

// No callback is installed yet: weak_from_this is empty until a shared_ptr owns the object, so
// that part waits for setUp.
VXVexaProcessor::VXVexaProcessor() : cppProcessor_(std::make_shared<vexa::ImageProcessor>()) {}

VXVexaProcessor::~VXVexaProcessor() {
    // The layers may outlive the processor; they let go of the library processor with it.
    reset();
    terminateObserver_.remove();
    VXComputeUnitsManager::sharedManager().unregisterComputeUnit(this);
    // The library processor is shared and may live on with another owner, so it is detached from
    // this object.
    if (cppProcessor_) cppProcessor_->setUpdateCallback({});
}

void VXVexaProcessor::setUp() {
    // The callback must hold the processor weakly. A strong reference would form a cycle, since
    // the processor owns the library processor that stores the callback.
    std::weak_ptr<VXVexaProcessor> weak = weak_from_this();
    // The library calls this from its own thread; the work itself belongs on the main queue.
    cppProcessor_->setUpdateCallback([weak] {
        if (auto self = weak.lock()) {
            self->updateLoadStateFromLayer(self->initialLayer_);
            self->update();
        }
    });
    // A zero size stands for "not known yet" and makes canvasSize() ask the library.
    canvasSize_ = {};
    localCacheDisabled_ = false;
    setNotify(true);
    terminateObserver_ = ns::NotificationCenter::defaultCenter().addObserver(
        ns::NSApplicationWillTerminateNotification, nullptr, [weak](const ns::Notification&) {
            if (auto self = weak.lock()) self->cancelProcessingQueue();
        });
    VXComputeUnitsManager::sharedManager().registerComputeUnit(shared_from_this());
}

std::shared_ptr<VXVexaProcessor> VXVexaProcessor::init() {
    // The constructor is protected, which std::make_shared cannot reach. The shared_ptr has to
    // exist before setUp, which calls shared_from_this.
    std::shared_ptr<VXVexaProcessor> processor(new VXVexaProcessor);
    processor->setUp();
    return processor;
}

std::shared_ptr<VXVexaProcessor> VXVexaProcessor::initWithVexaProcessor(std::shared_ptr<vexa::ImageProcessor> library) {
    auto processor = init();
    processor->adoptVexaProcessor(std::move(library));
    return processor;
}

void VXVexaProcessor::adoptVexaProcessor(std::shared_ptr<vexa::ImageProcessor> library) {
    // Without a library processor, the empty one made by the constructor stays in use.
    if (!library) return;
    // The old library processor is silenced before it is let go, as it may have other owners and
    // would go on reporting here.
    cppProcessor_->setUpdateCallback({});
    cppProcessor_ = std::move(library);
    std::weak_ptr<VXVexaProcessor> weak = weak_from_this();
    cppProcessor_->setUpdateCallback([weak] {
        if (auto self = weak.lock()) self->update();
    });
    const auto crop = cppProcessor_->getCropDescription();
    if (!(crop == vexa::CropDescriptionNone)) {
        const auto canvas = cppProcessor_->canvasSize();
        const auto r = vexa::cgRectFromRectROI(vexa::RectF(float(crop.rect.x), float(crop.rect.y), float(crop.rect.width),
                                                           float(crop.rect.height)),
                                               vexa::SizeF(float(canvas.width), float(canvas.height)));
        cropDescription_ = std::make_shared<VXTCropDescription>(
            ns::Rect(r.x, r.y, r.width, r.height), double(crop.angle), ns::Size{double(canvas.width), double(canvas.height)});
    }
    const auto& lib = cppProcessor_;
    for (size_t i = 0; i < lib->getLayersCount(); ++i) {
        auto cppLayer = lib->layerAtIndex(i);
        // Nested layers have a level other than 0 and are skipped, because only top-level layers
        // belong in this list.
        if (!cppLayer || cppLayer->level() != 0) continue;
        auto layer = VXIPLayerFactory::layerWithCppLayer(cppLayer, shared_from_this(), lib);
        if (!layer) continue;
        // The library's index 0 marks the initial layer, not the first layer that passes the
        // checks. Top-level layers photo, A, B give photo as the initial layer and A, B as the
        // list, with B active; the photo joins the list only if useInitialLayerAsFirst() says so.
        if (i == 0) {
            initialLayer_ = layer;
            if (useInitialLayerAsFirst()) layers_.push_back(layer);
            updateLoadStateFromLayer(layer);
        } else {
            layers_.push_back(layer);
        }
    }
    if (!layers_.empty()) {
        activeLayer_ = layers_.back();
        // The top layer is the active one, and layers at or below the active one are active, so
        // that covers the whole list.
        for (size_t i = 0; i < layers_.size(); ++i) layers_[i]->setActive(true, true);
    }
}


std::shared_ptr<VXVexaProcessor> VXVexaProcessor::initWithImageProcessor(const VXVexaProcessor& other) {
    std::shared_ptr<vexa::ImageProcessor> copy;
    // Copied on the other processor's serial queue, so none of its queued work changes the library
    // processor meanwhile. Waiting for the block also keeps the captured local valid.
    other.performOnImageProcessingQueue([&] { copy = std::make_shared<vexa::ImageProcessor>(*other.cppProcessor_); }, true);
    auto processor = initWithVexaProcessor(std::move(copy));
    const auto otherLayers = other.layers();
    const auto it = std::find(otherLayers.begin(), otherLayers.end(), other.activeLayer_);
    if (it != otherLayers.end()) {
        const auto index = size_t(it - otherLayers.begin());
        // The copy has layer objects of its own, so the active layer is carried over by position.
        // Where there is no match, the top layer chosen during adoption stays active.
        if (index < processor->layers_.size()) processor->activeLayer_ = processor->layers_[index];
    }
    return processor;
}

// ---- the object ----

void VXVexaProcessor::setOrientation(uint64_t o) {
    if (o < 1 || o > 8) {
        VXSLOG("Orientation should be integer in range 1..8");
        return;
    }
    // An unset orientation reads as 1, so setting 1 on a new processor does nothing and registers
    // no history step.
    if (o == orientation()) return;
    if (auto history = historyManager()) history->registerHistoryWithActionName("Change Orientation");
    orientation_ = o;
    if (initialLayer_) initialLayer_->setImageOrientation(o);
    for (const auto& layer : layers()) layer->setImageOrientation(o);
    auto weak = weakSelf();
    // The library's value is written on the processing queue, so it cannot change in the middle of
    // a render running there. The redisplay is requested only after that write.
    imageProcessingQueue()->addOperationWithBlock([weak, o] {
        auto self = weak.lock();
        if (!self) return;
        self->cppProcessor_->orientation = int(o);
        ns::MainQueue::async([weak] {
            if (auto p = weak.lock())
                p->setNeedsDisplayWithInfo(VXChangeInfo(kVXImageProcessorImageOrientationDidChange));
        }, ns::MainQueue::RunInline);
    });
    // Posted at once, possibly before the queued block has reached the library; observers should
    // read orientation() from this object.
    ns::NotificationCenter::defaultCenter().post(kVXImageProcessorImageOrientationDidChange, this);
}

void VXVexaProcessor::rotateFlip(uint64_t k) {
    // The row is the operation, the column the current orientation, and the entry the new one.
    // Column 0 is filler, as orientation() never returns 0. Rotating left from 1 gives 8, then 3,
    // 6 and 1 again; the second row undoes the first, and each flip undoes itself.
    static constexpr uint64_t table[4][9] = {
        {0, 8, 5, 6, 7, 4, 1, 2, 3},
        {0, 6, 7, 8, 5, 2, 3, 4, 1},
        {0, 2, 1, 4, 3, 6, 5, 8, 7},
        {0, 4, 3, 2, 1, 8, 7, 6, 5},
    };
    if (k > 3) return;
    setOrientation(table[k][orientation()]);
}

ns::Size VXVexaProcessor::canvasSize() const {
    // Asked from the library once and then remembered until clearMemory or setCanvasSize replaces
    // it. The first call waits for the processing queue, so it can take as long as the work ahead
    // of it.
    if (canvasSize_.width == 0 && canvasSize_.height == 0) {
        vexa::Size size;
        performOnImageProcessingQueue([&] { size = cppProcessor_->canvasSize(); }, true);
        canvasSize_ = {double(size.width), double(size.height)};
    }
    return canvasSize_;
}

// An identity crop counts as no crop here, so the canvas size is returned for it.
ns::Size VXVexaProcessor::imageSize() const { return hasCrop() ? cropDescription_->cropRect().size : canvasSize(); }

int64_t VXVexaProcessor::imageWidth() const {
    // Measured on the last render, so it can differ from imageSize(), and it is 0 before there is
    // a result.
    auto r = lastResult();
    return r ? r->width() : 0;
}

int64_t VXVexaProcessor::imageHeight() const {
    auto r = lastResult();
    return r ? r->height() : 0;
}

VXIPEffectsProvider& VXVexaProcessor::effectsProvider() const { return VXIPEffectsProvider::sharedEffectsProvider(); }

vexa::ImageDataPtr VXVexaProcessor::lastResult() const { return cppProcessor_->getLastResult(); }
vexa::ImageDataPtr VXVexaProcessor::lastResultThumbnail() const { return cppProcessor_->getLastResultThumbnail(); }
std::shared_ptr<vexa::Image> VXVexaProcessor::originalImage() const { return cppProcessor_->getOriginalImage(); }

void VXVexaProcessor::update() {
    auto weak = weakSelf();
    ns::MainQueue::async([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Everything derived from the old picture goes before the notifications, so an observer
        // that asks for an image in response does not get an outdated one.
        self->previewsCache().removeAllObjects();
        self->originalRoiCache().removeAllObjects();
        self->thumbnailsCache().removeAllObjects();
        self->originalLowResImage_.reset();
        self->originalCroppedLowResImage_.reset();
        if (auto image = std::dynamic_pointer_cast<VXIPImageLayer>(self->initialLayer_)) image->update();
        ns::NotificationCenter::defaultCenter().post(kVXImageProcessorDidUpdate, self.get());
        self->setNeedsDisplayWithInfo(VXChangeInfo(kVXImageProcessorLoadStateDidChangeNotification));
    });
}

void VXVexaProcessor::setInitialLayer(const std::shared_ptr<VXIPLayer>& layer) {
    // Setting the same layer again must stop here, since the steps below would remove it as the
    // previous one.
    if (layer == initialLayer_) return;
    auto previous = initialLayer_;
    if (layer) {
        initialLayer_ = layer;
        layer->setProcessor(cppProcessor_);
        layer->setParent(std::static_pointer_cast<VXParentLayerProtocol>(shared_from_this()));
        if (useInitialLayerAsFirst()) layers_.insert(layers_.begin(), layer);
    } else {
        initialLayer_.reset();
    }
    // The previous layer is removed only after its replacement is in place, and the library's list
    // is validated once both changes are made.
    if (previous) removeLayer(previous);
    doVexaLayersValidation();
    updateLoadStateFromLayer(layer);
    ns::NotificationCenter::defaultCenter().post(kVXImageProcessorIninitialLayerUpdated, this);
}

std::shared_ptr<ns::OperationQueue> VXVexaProcessor::imageProcessingQueue() const {
    // The first use may come from several threads at once, and call_once lets one of them create
    // the queue while the others wait. The address in the name tells the queues of living
    // processors apart.
    std::call_once(imageProcessingQueueOnce_, [this] {
        char name[64];
        std::snprintf(name, sizeof name, "ipq_%p", static_cast<const void*>(this));
        imageProcessingQueue_ = std::make_shared<ns::OperationQueue>(name);
    });
    return imageProcessingQueue_;
}

void VXVexaProcessor::performOnImageProcessingQueue(std::function<void()> block, bool sync) const {
    auto queue = imageProcessingQueue();
    // On a serial queue, waiting from inside one of its own blocks would never end, so the block
    // runs inline. Without sync it is queued even from there.
    if (sync && queue->isCurrent()) {
        block();
        return;
    }
    auto op = queue->addOperationWithBlock(std::move(block));
    if (sync) op->waitUntilFinished();
}

// ---- change propagation ----

std::shared_ptr<VXNotificationQueue> VXVexaProcessor::notificationQueue() const {
    if (!notificationQueue_) {
        auto self = std::const_pointer_cast<VXVexaProcessor>(shared_from_this());
        notificationQueue_ = VXNotificationQueue::initWithNotificationName(kVXImageProcessorStateDidChange,
                                                                           std::weak_ptr<void>(self));
        // The queue is created on first use, so a setNotify call made earlier is known only
        // through notify_ and has to be applied here.
        notificationQueue_->setAllowsSendingNotifications(notify_);
    }
    return notificationQueue_;
}

void VXVexaProcessor::setNotify(bool notify) {
    notify_ = notify;
    if (notificationQueue_) notificationQueue_->setAllowsSendingNotifications(notify);
}

void VXVexaProcessor::setNeedsDisplayWithInfo(const std::optional<ns::Dictionary>& info) {
    notificationQueue()->queueNotificationWithInfo(info);
}


// ---- caches ----

namespace {
VXVexaCache& lazyCache(std::shared_ptr<VXVexaCache>& cache) {
    // Made on first use and kept by the member passed in, so the returned reference stays valid as
    // long as that member holds the cache.
    if (!cache) {
        cache = std::make_shared<VXVexaCache>();
        cache->setCountLimit(5);
    }
    return *cache;
}
}  // namespace

VXVexaCache& VXVexaProcessor::previewsCache() const { return lazyCache(previewsCache_); }
VXVexaCache& VXVexaProcessor::originalRoiCache() const { return lazyCache(originalRoiCache_); }
VXVexaCache& VXVexaProcessor::thumbnailsCache() const { return lazyCache(thumbnailsCache_); }

// ---- processing counter ----

uint64_t VXVexaProcessor::processingCounter() const {
    std::lock_guard lock(counterMutex_);
    return processingCounter_;
}

void VXVexaProcessor::increaseProcessingCounter() {
    std::lock_guard lock(counterMutex_);
    ++processingCounter_;
    // Called with the lock still held, so two threads cannot report their changes in the wrong
    // order. Counting 0, 1, 2, 1, 0 posts one start at the first step and one end at the last.
    validateProcessingStatus();
}

void VXVexaProcessor::decreaseProcessingCounter() {
    std::lock_guard lock(counterMutex_);
    // The counter is unsigned; a decrease without a matching increase stays at 0 instead of
    // wrapping to a huge value that would read as processing.
    if (processingCounter_ > 0) --processingCounter_;
    validateProcessingStatus();
}

void VXVexaProcessor::validateProcessingStatus() { setProcessing(processingCounter_ != 0); }

void VXVexaProcessor::setProcessing(bool processing) {
    // exchange returns the former value, so a notification goes out only when the state really
    // changes.
    if (processing_.exchange(processing) == processing) return;
    // Under the counter's lock, so that start and end reach the main queue in order.
    ns::MainQueue::postNotification(
        processing ? VXImageProcessorDidStartProcessingNotification : VXImageProcessorDidEndProcessingNotification, this);
}

// ---- cancellation and memory ----

void VXVexaProcessor::cancelImageProcessingOperations() {
    for (Slot* slot : {&slotLowRes_, &slotOriginalLowRes_, &slotImageRect_, &slotFullSize_}) {
        // The slot is emptied under its lock and the operation cancelled afterwards, so a request
        // stored in the meantime is not touched. The interrupted flag is raised besides cancel(),
        // for a render that is already running.
        if (auto op = takeSlot(*slot)) {
            op->cancel();
            op->processingInterrupted()->store(true);
        }
    }
    if (auto op = std::exchange(obtainLuminosityMaskOperation_, nullptr)) op->cancel();
}

void VXVexaProcessor::cancelProcessingQueue() {
    cancelImageProcessingOperations();
    if (loadingLayer_) loadingLayer_->setReadImageCanceled(true);
    auto queue = imageProcessingQueue();
    // Suspended during the cancelling so that no waiting operation starts in between, then resumed
    // so that the queue accepts later work.
    queue->setSuspended(true);
    queue->cancelAllOperations();
    queue->setSuspended(false);
}

void VXVexaProcessor::cancelProcessingOperationsAndCompletions() {
    for (const auto& op : imageProcessingQueue()->operations()) {
        // Only renders are cancelled; other queued blocks, such as orientation or cache changes,
        // still run. The completion is switched off before the cancel, so a render ending because
        // of it does not call back.
        if (auto render = std::dynamic_pointer_cast<VXIPProcessOperation>(op)) {
            render->setCancelCompletion(true);
            render->cancel();
        }
    }
}

void VXVexaProcessor::setSuspendProcessing(bool suspend) { imageProcessingQueue()->setSuspended(suspend); }

void VXVexaProcessor::cancelImageReader() { VXImageReader::sharedReader().cancelAll(); }

void VXVexaProcessor::cancelWithCompletionHandler(std::function<void(VXComputeUnitProtocol&)> handler) {
    auto weak = weakSelf();
    ns::MainQueue::async([weak, handler = std::move(handler)] {
        auto self = weak.lock();
        if (!self) return;
        self->cancelProcessingQueue();
        // Queued after the cancelling, or it would be cancelled too. On the serial queue it then
        // runs only once the operation in progress has ended.
        self->imageProcessingQueue()->addOperationWithBlock([weak, handler] {
            if (auto p = weak.lock())
                if (handler) handler(*p);
        });
    }, ns::MainQueue::RunInline);
}

void VXVexaProcessor::clearMemory() {
    previewsCache().removeAllObjects();
    originalRoiCache().removeAllObjects();
    thumbnailsCache().removeAllObjects();
    originalLowResImage_.reset();
    originalCroppedLowResImage_.reset();
    // Forgets the size as well, so the next canvasSize() asks the library again.
    canvasSize_ = {};
    clearVexaCache();
}

void VXVexaProcessor::clearVexaCache() {
    auto weak = weakSelf();
    imageProcessingQueue()->addOperationWithBlock([weak] {
        if (auto self = weak.lock()) self->cppProcessor_->clearCache();
    });
}

void VXVexaProcessor::cleanMemory() {
    // Cleans the memory manager shared by the whole process, whereas clearVexaCache empties the
    // cache of this library processor alone.
    imageProcessingQueue()->addOperationWithBlock([] { vexa::MemoryManager::instance()->clean(); });
}

// ---- slots ----

std::shared_ptr<VXIPProcessOperation> VXVexaProcessor::loadSlot(const Slot& slot) {
    // The returned shared_ptr is copied under the lock, so the operation stays alive for the
    // caller even if the slot is replaced right after.
    std::lock_guard lock(slot.mutex);
    return slot.operation;
}

void VXVexaProcessor::storeSlot(Slot& slot, std::shared_ptr<VXIPProcessOperation> op) {
    std::lock_guard lock(slot.mutex);
    // Replaces the former operation without cancelling it; a caller that wants it stopped takes it
    // out with takeSlot first.
    slot.operation = std::move(op);
}

std::shared_ptr<VXIPProcessOperation> VXVexaProcessor::takeSlot(Slot& slot) {
    std::lock_guard lock(slot.mutex);
    // Reading and emptying are one step under the lock, so of two competing callers only one
    // receives the operation.
    return std::exchange(slot.operation, nullptr);
}

void VXVexaProcessor::clearSlotIfHolding(Slot& slot, const VXIPProcessOperation* op) {
    std::lock_guard lock(slot.mutex);
    // If operation A finishes after B was stored in its place, the addresses differ and B stays.
    // The pointer is only compared, not followed.
    if (slot.operation.get() == op) slot.operation.reset();
}
