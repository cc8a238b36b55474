/*
 * Runs a batch export: each item, a single image or a bracket, is checked, loaded, given its
 * preset and sharpening, rendered, encoded and written. Control alternates between queues:
 * processItem and saveStep run on a shared serial queue, while the end of an item and the end of
 * the batch are handled on the main queue, which then posts the next item. A generation number,
 * raised at each start, lets blocks left from an earlier batch recognise that they are stale.
 * Thumbnails of the item in work take a separate queue and processor. At quit, running batches are
 * cancelled and waited for within a limit.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessingController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include <Platform/ImageIO/BitmapContext.h>
#include <Platform/ImageIO/ImageDestination.h>

#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"
#include "Classes/Application/UserStories/VXExportHelper.h"
#include "Classes/Common/VXCorValidateURLs.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/Digest.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXServices/VXBatchProcessing.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"
#include "VXCore/Services/Presets/VXPresetService.h"
#include "VXCore/Services/VXCoreInjectorService.h"
#include "VXCore/Utils/VXImageUtils.h"
#include <Platform/Text/Text.h>

const char* const kVXBatchErrorDomain = "com.corvane.hdr.batch";

// These keys index VXBatchOptions::imageProcessingSettings. applyPresetToProcessor reads the
// preset UUID and amount, and loadStep reads the sharpening level, so the step that fills the
// options has to use the same strings.
const char* const kVXBatchSettingsPresetGroupId = "presetGroupId";
const char* const kVXBatchSettingsPresetName = "presetName";
const char* const kVXBatchSettingsPresetUUID = "presetUUID";
const char* const kVXBatchSettingsPresetAmount = "presetAmount";
const char* const kVXVelmoraBatchSettingsSharpeningLevel = "velmoraSharpeningLevel";
const char* const kVXVelmoraBatchSettingsAlignment = "velmoraAlignment";
const char* const kVXVelmoraBatchSettingsGhostReduction = "velmoraGhostReduction";
const char* const kVXVelmoraBatchSettingsChromaticAberrationReduction = "velmoraChromaticAberrationReduction";
const char* const kVXVelmoraBatchSettingsColorDenoise = "velmoraColorDenoise";
const char* const kVXVelmoraBatchSettingsReferenceImage = "velmoraReferenceImage";
const char* const kVXVelmoraBatchSettingsAmount = "velmoraAmount";
const char* const kVXVelmoraBatchSettingsResolution = "velmoraResolution";
const char* const kVXVelmoraBatchSettingsResolutionUnit = "velmoraResolutionUnit";
const char* const kVXVelmoraBatchSettingsNewSize = "velmoraNewSize";

VX_REGISTER_CLASS(VXVelmoraBatchProcessingController)

namespace {

namespace fs = std::filesystem;

// Written as !(x > 0) rather than x <= 0, so that a NaN side counts as zero along with negative
// ones. Callers divide by these sides afterwards.
bool isZero(ns::Size size) { return !(size.width > 0) || !(size.height > 0); }


// Processors post to observers and wait for their queues as they go; they end on the main queue,
// like a document's.
void releaseOnMainQueue(std::shared_ptr<VXImageProcessorProtocol> processor) {
    // The block takes over the caller's reference, so if that was the last one the destructor runs
    // on the main queue, whichever thread let go.
    if (processor) ns::MainQueue::async([processor = std::move(processor)]() mutable { processor.reset(); });
}

// Screens are asked on the main thread only; other threads take the last answer.
double mainScreenScale() {
    // Atomic because the main thread writes it while the thumbnail queue reads it. Until the main
    // thread has asked once, the answer is 1.0.
    static std::atomic<double> last{1.0};
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app && QThread::currentThread() == app->thread()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        last = screen ? std::max(1.0, screen->devicePixelRatio()) : 1.0;
    }
    return last;
}

// The middle of the image at the size.
imageio::ImageRef centreCrop(const imageio::ImageRef& image, size_t width, size_t height) {
    imageio::BitmapContext context(width, height, image->iccProfile);
    if (!context.valid()) return nullptr;
    // Half the surplus is cut from each side: a 300 pixel wide image cropped to 200 is drawn
    // shifted left by 50. An image smaller than the crop is not shifted, so it would leave part of
    // the context uncovered; thumbnailForPath enlarges such images first.
    const double x0 = image->width > width ? (double(image->width) - double(width)) / 2 : 0;
    const double y0 = image->height > height ? (double(image->height) - double(height)) / 2 : 0;
    context.drawImage(*image, imageio::AffineTransform().translated(-x0, -y0), imageio::CompositingOperation::Copy);
    return context.image();
}

// Returns null when the key is absent. Callers hold their copy of the options in a local while
// they use the pointer, because batchOptions() returns a copy that would otherwise be gone at the
// end of the statement.
const ns::Value* setting(const VXBatchOptions& options, const char* key) {
    return ns::find(options.imageProcessingSettings, key);
}

// What a quit waits for: the engines that started a batch and the processors a cancel dropped.
struct QuitRegistry {
    // Guards both lists. They hold weak references, so being registered never keeps an engine or a
    // processor alive, and an expired entry is the sign that the object is really gone.
    std::mutex mutex;
    std::vector<std::weak_ptr<VXVelmoraBatchProcessingController>> engines;
    std::vector<std::weak_ptr<VXImageProcessorProtocol>> retired;
};

QuitRegistry& quitRegistry() {
    static auto* registry = new QuitRegistry;  // used at exit: never destroyed
    return *registry;
}

// Drops the entries whose object has been destroyed. The caller must already hold the registry's
// mutex.
template <class T>
void prune(std::vector<std::weak_ptr<T>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
}

void registerForQuit(std::weak_ptr<VXVelmoraBatchProcessingController> engine) {
    static std::once_flag once;
    // The quit handler is installed with the first batch of the process and serves all engines,
    // since finishBatchesAtQuit walks the registry instead of capturing one engine.
    std::call_once(once, [] {
        ns::Application::sharedApplication().addQuitHandler([] {
            VXVelmoraBatchProcessingController::finishBatchesAtQuit(
                std::chrono::milliseconds(ns::Application::quitWaitLimitMs));
        });
    });
    QuitRegistry& r = quitRegistry();
    std::lock_guard lock(r.mutex);
    prune(r.engines);
    r.engines.push_back(std::move(engine));
}

// Notes a processor that is about to be dropped, so that a quit can wait until its last reference
// is gone. The list keeps a weak reference; the strong one passed in ends with this call.
void retire(std::shared_ptr<VXImageProcessorProtocol> processor) {
    if (!processor) return;
    QuitRegistry& r = quitRegistry();
    std::lock_guard lock(r.mutex);
    prune(r.retired);
    r.retired.push_back(processor);
}

}  // namespace

VXVelmoraBatchProcessingController::VXVelmoraBatchProcessingController() { setCanceled(false); }

VXVelmoraBatchProcessingController::~VXVelmoraBatchProcessingController() {
    // The loop goes over the addresses of the members, so the move empties the member itself. Work
    // is cancelled before the reference is handed to the main queue, where the processor may be
    // destroyed later than this engine.
    for (auto* slot : {&imageProcessor_, &thumbnailImageProcessor_}) {
        if (!*slot) continue;
        (*slot)->cancelProcessingQueue();
        releaseOnMainQueue(std::move(*slot));
    }
}

// ---- properties ----

std::vector<ns::URL> VXVelmoraBatchProcessingController::imageUrls() const {
    std::lock_guard lock(mutex_);
    return imageUrls_;
}

void VXVelmoraBatchProcessingController::setImageUrls(std::vector<ns::URL> urls) {
    // Waits its turn on the process queue, so the list cannot change in the middle of a
    // processItem step that has already derived an index or a path from it.
    processQueue().sync([&] {
        std::lock_guard lock(mutex_);
        imageUrls_ = std::move(urls);
    });
}

std::vector<std::vector<ns::URL>> VXVelmoraBatchProcessingController::brackets() const {
    std::lock_guard lock(mutex_);
    return brackets_;
}

void VXVelmoraBatchProcessingController::setBrackets(std::vector<std::vector<ns::URL>> brackets) {
    std::lock_guard lock(mutex_);
    brackets_ = std::move(brackets);
}

VXVelmoraBatchProcessingController::CancelProcessBlock VXVelmoraBatchProcessingController::cancelProcessBlock() const {
    std::lock_guard lock(mutex_);
    return cancelProcessBlock_;
}

void VXVelmoraBatchProcessingController::setCancelProcessBlock(CancelProcessBlock block) {
    std::lock_guard lock(mutex_);
    cancelProcessBlock_ = std::move(block);
}

VXBatchOptions VXVelmoraBatchProcessingController::batchOptions() const {
    std::lock_guard lock(mutex_);
    return batchOptions_;
}

void VXVelmoraBatchProcessingController::setBatchOptions(VXBatchOptions options) {
    // Goes through the process queue for the same reason as the image list: the export path, size
    // and properties that processItem works out for one item come from one set of options.
    processQueue().sync([&] {
        std::lock_guard lock(mutex_);
        batchOptions_ = std::move(options);
    });
}

bool VXVelmoraBatchProcessingController::canceled() const {
    bool value = false;
    // Reads and writes of the flag go through one serial queue of their own, so a cancel can be
    // set and seen while the process queue is busy with a long encode.
    cancelQueue().sync([&] { value = canceled_; });
    return value;
}

void VXVelmoraBatchProcessingController::setCanceled(bool canceled) {
    cancelQueue().sync([&] { canceled_ = canceled; });
}

std::shared_ptr<VXImageProcessorProtocol> VXVelmoraBatchProcessingController::imageProcessor() const {
    std::lock_guard lock(mutex_);
    return imageProcessor_;
}

std::shared_ptr<VXImageProcessorProtocol> VXVelmoraBatchProcessingController::thumbnailImageProcessor() const {
    std::lock_guard lock(mutex_);
    return thumbnailImageProcessor_;
}

void VXVelmoraBatchProcessingController::setImageProcessor(std::shared_ptr<VXImageProcessorProtocol> processor) {
    // The previous processor is swapped out under the lock but released after it, and on the main
    // queue, so its destructor never runs while mutex_ is held.
    std::shared_ptr<VXImageProcessorProtocol> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(imageProcessor_, std::move(processor));
    }
    releaseOnMainQueue(std::move(old));
}

void VXVelmoraBatchProcessingController::setThumbnailImageProcessor(std::shared_ptr<VXImageProcessorProtocol> processor) {
    std::shared_ptr<VXImageProcessorProtocol> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(thumbnailImageProcessor_, std::move(processor));
    }
    releaseOnMainQueue(std::move(old));
}

// ---- items ----

size_t VXVelmoraBatchProcessingController::numberOfItems() const {
    std::lock_guard lock(mutex_);
    // useBrackets_ decides what an item is: a whole bracket or a single image. The index kept by
    // the batch counts in that same unit.
    return useBrackets_ ? brackets_.size() : imageUrls_.size();
}

std::vector<ns::URL> VXVelmoraBatchProcessingController::urlsOfItemAtIndex(size_t index) const {
    std::lock_guard lock(mutex_);
    // An index out of range gives an empty list rather than an error.
    if (useBrackets_) return index < brackets_.size() ? brackets_[index] : std::vector<ns::URL>{};
    if (index < imageUrls_.size()) return {imageUrls_[index]};
    return {};
}

// The URL that stands for an item in file names, thumbnails and folder choice. An empty bracket or
// an index past the end has none, and processItem then ends the item with a reading error.
std::optional<ns::URL> VXVelmoraBatchProcessingController::representativeURLOfItemAtIndex(size_t index) const {
    std::lock_guard lock(mutex_);
    if (useBrackets_) {
        if (index >= brackets_.size() || brackets_[index].empty()) return std::nullopt;
        const auto& bracket = brackets_[index];
        // The middle frame, rounding up for even counts: index 1 of 3, index 2 of 4, index 0 of 1.
        return bracket[bracket.size() / 2];
    }
    if (index < imageUrls_.size()) return imageUrls_[index];
    return std::nullopt;
}

std::optional<ns::URL> VXVelmoraBatchProcessingController::currentImageURL() const {
    if (shouldStop_ || canceled()) return std::nullopt;
    // Copied once so that the sign test and the lookup use the same value, as the main queue
    // advances the index between items. After the last item the index equals the item count and
    // the lookup returns nothing.
    const int64_t index = currentProcessingImageIndex_;
    return index < 0 ? std::nullopt : representativeURLOfItemAtIndex(size_t(index));
}

// ---- the batch ----

void VXVelmoraBatchProcessingController::processImagesWithImageStartProcessBlock(StartProcessBlock start,
                                                                                 EndProcessBlock end,
                                                                                 CompletionHandler completion) {
    // The state of the previous run is reset before the new generation is published and the first
    // step is queued. That includes an "Apply to all" answer, which therefore lasts for one batch.
    setCanceled(false);
    modalResultToUse_ = kAskForEveryCollision;
    shouldStop_ = false;
    currentProcessingImageIndex_ = 0;
    {
        std::lock_guard lock(mutex_);
        startProcessBlock_ = std::move(start);
        endProcessBlock_ = std::move(end);
        completionHandler_ = std::move(completion);
    }
    // From here on, blocks of an earlier batch are ignored. If batch 1 is still unwinding when
    // this makes the value 2, its late callbacks carry 1, fail the comparison and neither advance
    // the index nor call the new handlers.
    const uint64_t generation = ++batchGeneration_;
    registerForQuit(weakSelf());
    setImageProcessor(makeImageProcessor());
    executeProcessingOfNextImage(generation);
}

void VXVelmoraBatchProcessingController::executeProcessingOfNextImage(uint64_t generation) {
    // Captures the engine weakly, so a queued step does not keep a closed engine alive. If it is
    // gone by then, the step does nothing.
    processQueue().async([weak = weakSelf(), generation] {
        if (auto self = weak.lock()) self->processItem(generation);
    });
}

void VXVelmoraBatchProcessingController::processItem(uint64_t generation) {
    // Runs on the process queue and takes one item as far as starting its load; loadStep and
    // saveStep carry on from callbacks. Unless the generation is stale, each way out leads to
    // triggerEndCallbackWithImageURL, completeBatchProcessing or a pending load, otherwise the
    // batch would stall.
    if (generation != batchGeneration_) return;
    const int64_t index = currentProcessingImageIndex_;
    // The normal end of a batch comes through here too: after the last item the index equals
    // numberOfItems(). An empty batch completes at once, without a start or end callback.
    if (index < 0 || size_t(index) >= numberOfItems() || shouldStop_ || canceled()) {
        completeBatchProcessing(generation);
        return;
    }
    const std::vector<ns::URL> urls = urlsOfItemAtIndex(size_t(index));
    const std::optional<ns::URL> representative = representativeURLOfItemAtIndex(size_t(index));
    if (!representative) {
        // An item without a representative is reported as failed although the start block was not
        // called for it, so the end block must not rely on a matching start.
        triggerEndCallbackWithImageURL(urls, index, imageReadingError(), generation);
        return;
    }
    const ns::URL u = *representative;
    // This may put up an alert and hold the process queue until it is answered. No path means that
    // the user chose to stop, which ends the batch instead of failing this item. Cancellation is
    // tested again afterwards because the question can stay open for long.
    const std::optional<std::string> exportPath = exportPathForImageWithUrl(
        u, index, [weak = weakSelf()](const std::string& name) {
            auto self = weak.lock();
            return self ? self->askAboutExistingFile(name) : kOverwriteStop;
        });
    if (!exportPath) shouldStop_ = true;
    if (canceled() || shouldStop_) {
        completeBatchProcessing(generation);
        return;
    }
    StartProcessBlock start;
    {
        std::lock_guard lock(mutex_);
        start = startProcessBlock_;
    }
    // Called directly on the process queue, whereas the end block is posted to the main queue. A
    // start block that touches the interface has to make that hop itself.
    if (start) start(u.path(), *exportPath);

    ns::Error folderError;
    if (!canWriteToFolderFile(u, &folderError)) {
        triggerEndCallbackWithImageURL(urls, index, folderError, generation);
        return;
    }
    // A file may have been cut short since it was added, any frame of a bracket as much as the
    // one that names it: a merge of what decodes of it would be written as a success.
    imageio::ImageSourceRef source;
    for (const ns::URL& frame : urls) {
        // Each frame is opened and examined before any processor is made, so one unreadable frame
        // fails the item, with its name in the error. The representative's source is kept for the
        // size and properties below.
        imageio::ImageSourceRef opened = VXImageUtils::imageSourceForImageAtPath(frame.path());
        if (!opened || !opened->copyProperties(0) || VXCorValidateURLs::isCutShort(opened)) {
            triggerEndCallbackWithImageURL(urls, index, imageReadingError(frame), generation);
            return;
        }
        if (frame == u) source = std::move(opened);
    }
    // Needed when no frame compared equal to the representative, for example if the brackets were
    // replaced between the two lookups above.
    if (!source) source = VXImageUtils::imageSourceForImageAtPath(u.path());
    if (!source || !source->copyProperties(0) || VXCorValidateURLs::isCutShort(source)) {
        triggerEndCallbackWithImageURL(urls, index, imageReadingError(u), generation);
        return;
    }
    const ns::Size newSize = newSizeForImageSource(source, u);
    imageio::Dictionary properties = newImagePropertiesFromInfo(extractPropertiesFromImageSource(source));
    // The size and properties are already held by value, so the source need not stay open through
    // the load and render.
    source.reset();

    // Each item gets a fresh processor. Storing the new one also makes late callbacks of the old
    // one recognisable, since loadStep compares its processor with the current one.
    if (auto old = imageProcessor()) old->cancelProcessingQueue();
    auto processor = makeImageProcessor();
    setImageProcessor(processor);
    if (!processor) {
        triggerEndCallbackWithImageURL(urls, index, imageReadingError(), generation);
        return;
    }
    prepareImageProcessorWithURLs(urls);
    processor->setNotify(false);
    processor->setExportMode(true);
    // The callback holds the processor weakly: a strong reference in a block that the processor
    // itself keeps would be a cycle and prevent its release.
    std::weak_ptr<VXImageProcessorProtocol> weakProcessor = processor;
    processor->loadImageFromURLs(
        urls, false,
        [weak = weakSelf(), weakProcessor, generation, index, urls, newSize, properties, path = *exportPath, u](
            auto, auto, auto, auto, ns::Size, ns::Rect) {
            auto self = weak.lock();
            if (!self) return;
            self->loadStep(generation, index, urls, weakProcessor.lock(), newSize, properties, path, u);
        });
    // Covers a cancel that came while this step was setting up the processor. Should the cancel or
    // the load callback also report the end, completeBatchProcessing acts on the first of them.
    if (canceled()) completeBatchProcessing(generation);
}

void VXVelmoraBatchProcessingController::loadStep(uint64_t generation, int64_t index, const std::vector<ns::URL>& urls,
                                                  const std::shared_ptr<VXImageProcessorProtocol>& processor,
                                                  ns::Size newSize, const imageio::Dictionary& properties,
                                                  const std::string& exportPath, const ns::URL& representative) {
    // The processor is null if it was released after a cancel, and differs from the current one if
    // it was replaced. In both cases there is nothing left to render for this item, so the step
    // goes to the batch's end.
    if (canceled() || !processor || processor != imageProcessor()) {
        completeBatchProcessing(generation);
        return;
    }
    const VXBatchOptions options = batchOptions();
    processor->setActiveLayer(processor->createLayer());
    // The options count colour spaces from 0 and the processor call takes them from 1, with 0 for
    // anything out of range: type 0 becomes 1, type 2 becomes 3, and -1 or 3 become 0.
    const int64_t colorspace = options.colorSpaceType >= 0 && options.colorSpaceType <= 2 ? options.colorSpaceType + 1 : 0;
    applyPresetToProcessor(processor);

    const ns::Value* level = setting(options, kVXVelmoraBatchSettingsSharpeningLevel);
    // A missing setting counts as 0, and 0 or a negative level adds no sharpening layer.
    const int64_t sharpening = level ? level->integerValue() : 0;
    if (sharpening > 0) {
        const auto layers = processor->layers();
        const auto active = std::find(layers.begin(), layers.end(), processor->activeLayer());
        // The sharpening layer goes directly after the active one, which applying a preset may
        // have changed. With the active layer at position 0 of 3 it is inserted at 1; if the
        // active layer is not in the list it goes to the end.
        const size_t at = active == layers.end() ? layers.size() : size_t(active - layers.begin()) + 1;
        if (auto sharpen = processor->createSharpenLayerWithLevel(uint64_t(sharpening), at))
            processor->setActiveLayer(sharpen);
    }

    // The processor does not enlarge: a larger output is rendered at the image's own size and
    // scaled afterwards.
    const ns::Size imageSize = processor->imageSize();
    // One larger side is enough. For a 4000 x 3000 image and an output of 8000 x 6000 the render
    // is made at 4000 x 3000 and saveStep resizes it; for 2000 x 1500 the processor renders that
    // size directly.
    const bool enlarge = newSize.width > imageSize.width || newSize.height > imageSize.height;
    processor->processFullSizeImageWithColorspace(
        colorspace, enlarge ? imageSize : newSize, options.depth, true, true, true, true, true,
        [weak = weakSelf(), generation, index, urls, enlarge, newSize, properties, exportPath, representative](
            std::shared_ptr<VXImageProtocol> rendered, auto, auto, auto, ns::Size, ns::Rect) {
            // Encoding a full-size picture takes long; it runs on the batch's queue, not the main one.
            processQueue().async([=] {
                if (auto self = weak.lock())
                    self->saveStep(generation, index, urls, rendered, enlarge, newSize, properties, exportPath,
                                   representative);
            });
        });
}

void VXVelmoraBatchProcessingController::saveStep(uint64_t generation, int64_t index, const std::vector<ns::URL>& urls,
                                                  const std::shared_ptr<VXImageProtocol>& rendered, bool enlarge,
                                                  ns::Size newSize, const imageio::Dictionary& properties,
                                                  const std::string& exportPath, const ns::URL& representative) {
    // A cancel may come between any two of the slow steps below; nothing is written after it.
    auto stopped = [&] {
        // Returns true after it has also posted the batch's end, so a caller has nothing more to
        // do than return.
        if (!canceled()) return false;
        completeBatchProcessing(generation);
        return true;
    };
    if (stopped()) return;
    imageio::ImageRef image;
    if (rendered) image = enlarge ? rendered->resize(newSize) : rendered->CGImage();
    if (stopped()) return;
    // Reached when the processor rendered nothing or the resize or conversion gave no image. The
    // item is counted as failed and the batch goes on.
    if (!image) return triggerEndCallbackWithImageURL(urls, index, imageReadingError(), generation);
    // The file is encoded in memory first and written in a single call at the end. A failed encode
    // or a cancel during encoding therefore leaves the export path untouched.
    std::vector<uint8_t> data;
    auto destination = imageio::ImageDestination::createWithData(&data, batchOptions().saveType, 1);
    if (stopped()) return;
    if (!destination) return triggerEndCallbackWithImageURL(urls, index, savingError(), generation);
    destination->addImage(image, properties, representative.path());
    std::optional<ns::Error> error;
    ns::Error writeError;
    // The order of the branches matters: an encoding failure is settled first, then a last look at
    // the cancel flag, and the write happens only if both let it through. A failed write passes on
    // the file manager's own error, which tells more than the general saving error.
    if (!destination->finalize() || data.empty())
        error = savingError();
    else if (stopped())
        return;
    else if (!ns::FileManager::defaultManager().writeData(data, exportPath, true, &writeError))
        error = writeError;
    triggerEndCallbackWithImageURL(urls, index, error, generation);
}

void VXVelmoraBatchProcessingController::triggerEndCallbackWithImageURL(const std::vector<ns::URL>& urls, int64_t index,
                                                                        const std::optional<ns::Error>& error,
                                                                        uint64_t generation) {
    // An item's end is handled on the main queue, failed or not, and this is also what drives the
    // batch forward: after the end block the index moves on and the next step is queued.
    ns::MainQueue::async([weak = weakSelf(), urls, index, error, generation] {
        auto self = weak.lock();
        if (!self || generation != self->batchGeneration_) return;
        EndProcessBlock end;
        {
            // The block is copied out and called without the lock, because it may call back into
            // getters that take the same mutex.
            std::lock_guard lock(self->mutex_);
            end = self->endProcessBlock_;
        }
        if (end) {
            // The end block receives the current stop flag and may set it. The next processItem
            // sees the flag and completes the batch instead of taking another item.
            bool stop = self->shouldStop_;
            end(urls, index, !error, error, &stop);
            self->shouldStop_ = stop;
        }
        // Advanced after the end block, so during that block the current index still belongs to
        // the item being reported. Thumbnail callbacks for that item compare their index with this
        // one and give up once it has moved.
        ++self->currentProcessingImageIndex_;
        self->executeProcessingOfNextImage(generation);
    });
}

void VXVelmoraBatchProcessingController::completeBatchProcessing(uint64_t generation) {
    ns::MainQueue::async([weak = weakSelf(), generation] {
        auto self = weak.lock();
        if (!self || generation != self->batchGeneration_) return;
        // Several paths can report the end of one batch: a cancel posts it, and the step it
        // interrupted may post it again. The first exchange stores the generation, later ones find
        // it there and return, so the completion handler is called once per batch.
        if (self->completedGeneration_.exchange(generation) == generation) return;
        if (auto thumb = self->thumbnailImageProcessor()) thumb->cancelProcessingQueue();
        if (auto processor = self->imageProcessor()) {
            processor->cancelProcessingQueue();
            processor->cleanMemory();
        }
        // The last item's picture is not kept once the batch has ended.
        self->setImageProcessor(nullptr);
        CompletionHandler completion;
        {
            std::lock_guard lock(self->mutex_);
            completion = self->completionHandler_;
        }
        // True means that the batch ran to its end without a cancel or a stop; items that failed
        // do not make it false. The processor is cleared before this call, so a handler that
        // starts another batch does not lose the new batch's processor.
        if (completion) completion(!self->canceled() && !self->shouldStop_);
    });
}

void VXVelmoraBatchProcessingController::cancelProcessing() {
    // The flag goes up before the processors are touched, so a step or callback that looks at it
    // from now on gives up. The processors are then retired before being dropped, because
    // afterwards the getters return null and a quit would have nothing to wait for.
    setCanceled(true);
    // A load or render already running finishes on its processor's queue after the drop.
    retire(imageProcessor());
    retire(thumbnailImageProcessor());
    if (auto processor = imageProcessor()) {
        processor->cancelProcessingQueue();
        // The batch's own queue may be loading into this processor right now (a load clears
        // its memory first): the memory is let go there, after that step, not beside it.
        processQueue().async([processor] { processor->clearMemory(); });
    }
    setImageProcessor(nullptr);
    setThumbnailImageProcessor(nullptr);
    if (auto block = cancelProcessBlock()) block();
    // A load or render dropped with its processor never calls back, so the batch ends here.
    completeBatchProcessing(batchGeneration_);
}

// ---- presets ----

void VXVelmoraBatchProcessingController::applyPresetToProcessor(
    const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    const VXBatchOptions options = batchOptions();
    const ns::Value* uuid = setting(options, kVXBatchSettingsPresetUUID);
    // No UUID, an empty one or one that the service cannot resolve leaves the layer as it is, and
    // the item is exported without a preset.
    if (!uuid || uuid->stringValue().empty()) return;
    auto preset = VXPresetService::extractPresetWithUUID(uuid->stringValue());
    if (!preset) return;
    VXPresetHelpers::installBatchLayersCreatedWithPreset(preset, processor->activeLayer(), processor);
    // The active layer is asked for again after the installation, so the amount goes to whichever
    // layer is active by then.
    const ns::Value* amount = setting(options, kVXBatchSettingsPresetAmount);
    // The options step always writes the amount; a set without it means the whole preset.
    applyPresetAmount(amount ? amount->doubleValue() : 1.0, processor->activeLayer());
}

// ---- thumbnails ----

void VXVelmoraBatchProcessingController::getThumbnailWithSize(ns::Size size, ThumbnailHandler originalThumbnailHandler,
                                                              ThumbnailHandler completionHandler) {
    // The index and URL are captured at the call and compared again at each later stage, so a
    // thumbnail that finishes after its item has passed is dropped. Without a current item the
    // path is empty, and the first handler receives an empty image.
    const int64_t index = currentProcessingImageIndex_;
    const std::optional<ns::URL> url = currentImageURL();
    mainScreenScale();  // read while on the caller's (main) thread, for the thumbnail queue
    thumbQueue().async([weak = weakSelf(), index, url, size, original = std::move(originalThumbnailHandler),
                        after = std::move(completionHandler)] {
        std::string tempPath;
        bool failed = true;
        // thumbnailForPath calls its handler before it returns, exactly once, which is why
        // tempPath and failed can be captured by reference and read straight afterwards.
        thumbnailForPath(url ? url->path() : std::string(), size, [&](const imageio::NSImage& thumbnail) {
            const std::string folder = ns::FileManager::privateTemporaryDirectory();
            if (thumbnail.cgImage && !folder.empty()) {
                // The small picture is handed to the processor as a file, since the processor
                // loads from URLs. A new UUID as the name keeps overlapping requests from sharing
                // a file.
                tempPath = (fs::path(folder) / ns::uuidString()).string();
                auto destination = imageio::ImageDestination::createWithPath(tempPath, "public.jpeg", 1);
                if (destination) {
                    destination->setLossyCompressionQuality(1.0);
                    destination->addImage(thumbnail.cgImage);
                    failed = !destination->finalize();
                }
            }
            if (original) ns::MainQueue::async([original, thumbnail] { original(thumbnail); });
        });
        // Holds the path by value because the load callback uses it after this block has returned.
        auto removeTemp = [tempPath] {
            if (!tempPath.empty()) ns::FileManager::defaultManager().removeItemAtPath(tempPath);
        };
        auto self = weak.lock();
        if (!self || !after || failed || self->canceled() || self->currentProcessingImageIndex_ != index) {
            removeTemp();
            return;
        }
        // Measured from the temporary file, not the original, because the rectangle below is in
        // the pixels of the picture that the processor loads.
        ns::Size pixels = VXCorValidateURLs::sizeForImageSource(imageio::ImageSource::createWithPath(tempPath), true);
        if (isZero(pixels)) pixels = VXImageUtils::sizeForImageWithPath(tempPath);
        if (auto old = self->thumbnailImageProcessor()) old->cancelProcessingQueue();
        auto processor = self->makeImageProcessor();
        self->setThumbnailImageProcessor(processor);
        // Checked before the load because the callback divides by both sides.
        if (!processor || isZero(pixels)) {
            removeTemp();
            return;
        }
        processor->setNotify(false);
        std::weak_ptr<VXImageProcessorProtocol> weakProcessor = processor;
        processor->loadImageFromURLs(
            {ns::URL::fileURLWithPath(tempPath)}, false,
            [weak, weakProcessor, index, size, pixels, after, removeTemp](auto, auto, auto, auto, ns::Size, ns::Rect) {
                removeTemp();
                auto self = weak.lock();
                auto processor = weakProcessor.lock();
                if (!self || !processor || self->canceled() || self->currentProcessingImageIndex_ != index) return;
                processor->setActiveLayer(processor->createLayer());
                self->applyPresetToProcessor(processor);
                processor->setLowResMode(true);
                // The part of the picture that fills the size, centred.
                const double s = std::max(size.width / pixels.width, size.height / pixels.height);
                ns::Rect rect;
                rect.origin.x = std::min(std::floor(std::max(0.0, (pixels.width * s / 2 - size.width / 2) / s)), pixels.width);
                rect.origin.y =
                    std::min(std::floor(std::max(0.0, (pixels.height * s / 2 - size.height / 2) / s)), pixels.height);
                rect.size.width = std::min(std::floor(size.width / s), pixels.width - rect.origin.x);
                rect.size.height = std::min(std::floor(size.height / s), pixels.height - rect.origin.y);
                processor->processImageRect(
                    rect, size, false, true,
                    [weak, index, size, after](std::shared_ptr<VXImageProtocol> image, auto, auto, auto, ns::Size,
                                               ns::Rect) {
                        auto self = weak.lock();
                        if (!self || !image || self->canceled() || self->currentProcessingImageIndex_ != index) return;
                        imageio::ImageRef cg = image->CGImage();
                        if (!cg) return;
                        imageio::NSImage result{cg, size.width, size.height};
                        // Called from wherever the processor calls back, without a hop to the main
                        // queue, unlike the handler for the original thumbnail.
                        after(result);
                    });
            });
    });
}

void VXVelmoraBatchProcessingController::thumbnailForPath(const std::string& path, ns::Size size,
                                                          const ThumbnailHandler& completionHandler) {
    // Each way out of this function goes through here, so the handler is also called on failure,
    // with an image whose cgImage is empty.
    auto answer = [&](imageio::ImageRef image, ns::Size points) {
        if (!completionHandler) return;
        imageio::NSImage result;
        if (image) result = imageio::NSImage{std::move(image), points.width, points.height};
        completionHandler(result);
    };
    const ns::Size imageSize = path.empty() ? ns::Size{} : VXImageUtils::sizeForImageWithPath(path);
    const double scale = mainScreenScale();
    // The size is given in points and the picture is made in pixels: 100 x 80 at a scale of 2
    // gives 200 x 160. The answer carries the size in points again.
    const ns::Size target{std::round(size.width * scale), std::round(size.height * scale)};
    if (isZero(imageSize) || isZero(target)) return answer(nullptr, {});

    const double aT = target.width / target.height, aI = imageSize.width / imageSize.height;
    // Picks the side that limits the fill. A 6000 x 4000 image for a 200 x 200 target is the wider
    // of the two, so k = 4000 / 200 = 20 and fill is 300 x 200; the crop then takes 50 pixels off
    // the left and right.
    const double k = aT <= aI ? imageSize.height / target.height : imageSize.width / target.width;
    const ns::Size fill{std::ceil(imageSize.width / k), std::ceil(imageSize.height / k)};
    imageio::ImageRef thumbnail = VXImageUtils::thumbnailJPEGFromImageAtPath(path, std::max(fill.width, fill.height));
    if (!thumbnail || thumbnail->width == 0 || thumbnail->height == 0) return answer(nullptr, {});

    const double t = double(thumbnail->width), u = double(thumbnail->height);
    // The thumbnail may come back smaller than asked for, and cropping it as it is would leave an
    // uncovered edge, so it is enlarged first.
    if (t < fill.width || u < fill.height) {
        ns::Size to = fill;
        // Chooses how the enlarged size is found. A 300 x 200 target gives 150, a whole number,
        // and uses fill; 400 x 300 gives 133.33, and the size is worked out from the thumbnail's
        // own sides, scaled until it covers the target.
        const double hundred = 100 * aT;
        if (hundred != std::floor(hundred)) {
            const double m = aT <= t / u ? u / target.height : t / target.width;
            to = {std::ceil(t / m), std::ceil(u / m)};
        }
        thumbnail = imageio::resizeImage(thumbnail, size_t(to.width), size_t(to.height));
        if (!thumbnail) return answer(nullptr, {});
    }
    answer(centreCrop(thumbnail, size_t(target.width), size_t(target.height)), size);
}

// ---- export paths, sizes and properties ----

std::optional<std::string> VXVelmoraBatchProcessingController::exportPathForImageWithUrl(
    const ns::URL& url, int64_t imageIndex, const OverwriteBlock& overwriteBlock) {
    const VXBatchOptions options = batchOptions();
    const std::string base = fs::path(url.path()).stem().string();
    const fs::path folder = folderPathWithImageUrl(url);
    const std::vector<std::string> extensions = VXBatchProcessing::extensionsForSaveType(options.saveType);
    // A save type without a known extension gives a name with no suffix and no trailing dot.
    const std::string ext = extensions.empty() ? std::string() : "." + extensions.front();
    // One safe file name, so the path never leaves the folder.
    const std::string name = options.properFileNameFromName(base, imageIndex);
    const std::string path = (folder / (name + ext)).string();
    auto& files = ns::FileManager::defaultManager();
    const bool input = isInputFile(path);
    // An existing file is replaced without a question when askForPermission is off, but a path
    // that is one of the batch's own sources is never returned, whatever the options say.
    if (!input && (!options.askForPermission || !files.fileExistsAtPath(path))) return path;
    if (!input) {
        // A source file skips the question and goes straight to numbering, as replacing it is not
        // on offer. Without a block to ask, the answer is to replace.
        const int64_t answer = overwriteBlock ? overwriteBlock(name) : kOverwriteReplace;
        if (answer == kOverwriteStop) return std::nullopt;
        if (answer != kOverwriteKeepBoth) return path;
    }
    // Numbering starts at 2 and takes the first free name: if "shot.jpg" and "shot 2.jpg" exist,
    // the result is "shot 3.jpg".
    std::string candidate = path;
    for (long k = 2; files.fileExistsAtPath(candidate) || isInputFile(candidate); ++k)
        candidate = (folder / (name + " " + std::to_string(k) + ext)).string();
    return candidate;
}

bool VXVelmoraBatchProcessingController::isInputFile(const std::string& path) const {
    std::error_code ec;
    if (!fs::exists(path, ec)) return false;
    // Compares the files themselves, not the spelling of their paths, so a link to a source or a
    // differently written path is recognised too. With the error code given, a source that has
    // since disappeared compares as different instead of throwing.
    const auto same = [&](const ns::URL& url) { return fs::equivalent(path, url.path(), ec); };
    // Both lists are searched whatever useBrackets_ says, so a file named in either one is
    // protected.
    if (std::any_of(imageUrls_.begin(), imageUrls_.end(), same)) return true;
    return std::any_of(brackets_.begin(), brackets_.end(),
                       [&](const std::vector<ns::URL>& b) { return std::any_of(b.begin(), b.end(), same); });
}

int64_t VXVelmoraBatchProcessingController::askAboutExistingFile(const std::string& fileName) {
    // An answer given with "Apply to all" is used for the rest of the batch without another alert.
    if (modalResultToUse_ != kAskForEveryCollision) return modalResultToUse_;
    ns::Alert alert;
    std::string format = VXSLocalization::localizedStringForKey(
        "An item named \"%@\" already exists in this location. Do you want to replace it with the one you’re moving?");
    // Plain replacement instead of formatting, so a percent sign in the file name does no harm. A
    // translation that lacks the placeholder is shown unchanged.
    if (const size_t at = format.find("%@"); at != std::string::npos) format.replace(at, 2, fileName);
    alert.messageText = format;
    // The modal answer is compared with the kOverwrite constants as it comes, so the order of the
    // buttons and those constants belong together.
    alert.buttons = {VXSLocalization::localizedStringForKey("Replace"), VXSLocalization::localizedStringForKey("Stop"),
                     VXSLocalization::localizedStringForKey("Keep both")};
    // Unattended, nothing is overwritten.
    alert.answerWithoutUser = int(kOverwriteKeepBoth);
    alert.suppressionButtonTitle = VXSLocalization::localizedStringForKey("Apply to all");
    int64_t answer = kOverwriteStop;
    // The batch calls this on the process queue, while an alert has to run on the main one. The
    // synchronous hop holds the batch until there is an answer.
    ns::MainQueue::sync([&] { answer = alert.runModal(); });
    // A modal run that was aborted (the application is quitting) stops rather than overwrites.
    if (answer != kOverwriteReplace && answer != kOverwriteKeepBoth) answer = kOverwriteStop;
    if (answer == kOverwriteStop) shouldStop_ = true;
    if (alert.suppressionButtonOn) modalResultToUse_ = answer;
    return answer;
}

std::string VXVelmoraBatchProcessingController::folderPathWithImageUrl(const ns::URL& url) const {
    const VXBatchOptions options = batchOptions();
    // A chosen folder left empty would write into the working directory.
    if (options.chooseFolder && !options.outputFolderPath.empty()) return options.outputFolderPath;
    return fs::path(url.path()).parent_path().string();
}

bool VXVelmoraBatchProcessingController::canWriteToFolderFile(const ns::URL& url, ns::Error* error) const {
    const std::string folder = folderPathWithImageUrl(url);
    bool isDirectory = false;
    auto& files = ns::FileManager::defaultManager();
    // An existing folder passes without a trial write; if writing there is refused, that comes up
    // as the write error in saveStep. Otherwise the folder is created, and error holds the reason
    // if that fails.
    if (files.fileExistsAtPath(folder, &isDirectory) && isDirectory) return true;
    return files.createDirectoryAtPath(folder, true, error);
}

ns::Size VXVelmoraBatchProcessingController::constraintingSizeForImageSource(const imageio::ImageSourceRef& source,
                                                                             const ns::URL& url) const {
    const VXBatchOptions options = batchOptions();
    // For the edge types one number is enough: it travels in the height with a width of 0, and the
    // resize type passed along by newSizeForImageSource tells the two apart. With no fitting
    // chosen, the constraint is the image's own size.
    switch (options.sizeToFitType) {
        case VXBatchOptions::SizeToFitLongEdge: return {0, double(options.longEdge)};
        case VXBatchOptions::SizeToFitShortEdge: return {0, double(options.shortEdge)};
        case VXBatchOptions::SizeToFitDimensions: return options.dimensions;
        default: break;
    }
    const ns::Size size = VXCorValidateURLs::sizeForImageSource(source, true);
    return isZero(size) ? VXImageUtils::sizeForImageWithPath(url.path()) : size;
}

ns::Size VXVelmoraBatchProcessingController::newSizeForImageSource(const imageio::ImageSourceRef& source,
                                                                   const ns::URL& url) const {
    const VXBatchOptions options = batchOptions();
    const int64_t type = options.sizeToFitType;
    // Types 1 to 3 pass through unchanged and anything else becomes 0, so an unexpected value in
    // the options is treated like no fitting.
    const uint64_t resizeType = type >= 1 && type <= 3 ? uint64_t(type) : 0;
    return VXExportHelper::imageSizeFromOriginalSize(VXImageUtils::sizeForImageWithPath(url.path()),
                                                     constraintingSizeForImageSource(source, url), resizeType,
                                                     options.doNotEnlarge);
}

std::optional<imageio::Dictionary> VXVelmoraBatchProcessingController::extractPropertiesFromImageSource(
    const imageio::ImageSourceRef& source) const {
    return source ? VXImageUtils::imagePropertiesFromImageSource(*source) : std::nullopt;
}

imageio::Dictionary VXVelmoraBatchProcessingController::newImagePropertiesFromInfo(
    const std::optional<imageio::Dictionary>& info) const {
    const VXBatchOptions options = batchOptions();
    // Starts from the source's own metadata and overrides just what the chosen format and depth
    // call for. Without metadata it starts empty.
    imageio::Dictionary properties = info ? *info : imageio::Dictionary();
    if (text::equalsIgnoringCase(options.saveType, "public.tiff")) {
        imageio::Dictionary tiff;
        // The existing TIFF dictionary is copied before the compression is added, because setting
        // a new one in its place would lose the tags carried over from the source.
        if (const imageio::Dictionary* existing = properties.dictionary(imageio::key::TIFFDictionary)) tiff = *existing;
        tiff.set(imageio::key::TIFFCompression, double(options.tiffCompression));
        properties.set(imageio::key::TIFFDictionary, std::move(tiff));
    } else if (text::equalsIgnoringCase(options.saveType, "public.jpeg") || text::equalsIgnoringCase(options.saveType, "public.jpeg-2000")) {
        properties.set(imageio::key::LossyCompressionQuality, options.compressionQuality);
    }
    // Set last and for every format, so the depth chosen in the options replaces the one read from
    // the source.
    properties.set(imageio::key::Depth, double(options.depth));
    return properties;
}

bool VXVelmoraBatchProcessingController::saveImage(const imageio::ImageRef& image, const ns::URL& url,
                                                   const std::string& type, const imageio::Dictionary& properties) {
    return VXExportHelper::saveImage(image, url.path(), type, properties, {});
}

// ---- errors ----

ns::Error VXVelmoraBatchProcessingController::errorWithCode(int64_t code, const std::string& description) {
    return ns::Error{kVXBatchErrorDomain, code, description};
}

// Stands for a destination that could not be created and for an encode that failed; a failed write
// reports the file manager's error instead.
ns::Error VXVelmoraBatchProcessingController::savingError() {
    return errorWithCode(kSavingErrorCode,
                         VXSLocalization::localizedStringForKey("Image can't be saved to the chosen path"));
}

// Also used when there is no processor, no representative or no rendered image, so this error does
// not prove that the file itself is damaged.
ns::Error VXVelmoraBatchProcessingController::imageReadingError() {
    return errorWithCode(kImageReadingErrorCode, VXSLocalization::localizedStringForKey("Can't open image at selected path"));
}

// Adds the decoded file name, so "my%20shot.tif" in the URL appears as "my shot.tif" in the
// message.
ns::Error VXVelmoraBatchProcessingController::imageReadingError(const ns::URL& url) {
    ns::Error error = imageReadingError();
    // Which frame of a bracket it was, so that the user knows which file to look at.
    error.message += ": " + ns::URL::percentDecode(url.lastPathComponent());
    return error;
}

// ---- shared queues ----

bool VXVelmoraBatchProcessingController::finishBatchesAtQuit(std::chrono::milliseconds limit) {
    // Returns true when the queues and the dropped processors are done within the limit, false
    // when time runs out.
    QuitRegistry& r = quitRegistry();
    std::vector<std::shared_ptr<VXVelmoraBatchProcessingController>> running;
    {
        std::lock_guard lock(r.mutex);
        for (const auto& weak : r.engines)
            if (auto engine = weak.lock(); engine && engine->isProcessing()) running.push_back(engine);
    }
    // Done after the registry's lock is released: cancelProcessing calls retire, which takes the
    // same non-recursive mutex and would otherwise deadlock.
    for (const auto& engine : running) engine->cancelProcessing();
    running.clear();
    const auto retiredGone = [&r] {
        std::lock_guard lock(r.mutex);
        prune(r.retired);
        return r.retired.empty();
    };
    // One deadline covers both passes. With a limit of 3000 ms and a first pass of 2000 ms, the
    // second has 1000 ms left.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A step that ends after the first pass may still post one more block; a second pass
    // behind it finds the queues empty.
    for (int pass = 0; pass < 2; ++pass) {
        // Shared with the queued blocks because, on a timeout, this function returns while some of
        // them may still be waiting to run.
        auto passed = std::make_shared<std::atomic<int>>(0);
        for (ns::DispatchQueue* queue : {&processQueue(), &cancelQueue(), &thumbQueue()})
            queue->async([passed] { ++*passed; });
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The main run loop has to keep turning here, since processors are released through the
        // main queue and a plain blocking wait would never see them go. The 3 is the number of
        // queues in the loop above and must change with it.
        if (!ns::RunLoop::main().runUntil([&] { return *passed == 3 && retiredGone(); },
                                          std::max(left, std::chrono::milliseconds(0)))) {
            std::fprintf(stderr, "a batch was still running at quit\n");
            return false;
        }
    }
    return true;
}

ns::DispatchQueue& VXVelmoraBatchProcessingController::processQueue() {
    // One serial queue shared by all engines, so two batches take turns step by step. It is
    // allocated once and never destroyed, so blocks that arrive during exit still find it. The two
    // queues below are kept the same way.
    static auto* queue = new std::shared_ptr<ns::DispatchQueue>(ns::DispatchQueue::serial("com.corvane.hdr.batch.process"));
    return **queue;
}

ns::DispatchQueue& VXVelmoraBatchProcessingController::cancelQueue() {
    static auto* queue = new std::shared_ptr<ns::DispatchQueue>(ns::DispatchQueue::serial("com.corvane.hdr.batch.cancel"));
    return **queue;
}

ns::DispatchQueue& VXVelmoraBatchProcessingController::thumbQueue() {
    // Separate from the process queue, so a thumbnail of the current item need not wait behind an
    // encode.
    static auto* queue = new std::shared_ptr<ns::DispatchQueue>(ns::DispatchQueue::serial("com.corvane.hdr.batch.thumb"));
    return **queue;
}

// ---- hooks ----

std::shared_ptr<VXImageProcessorProtocol> VXVelmoraBatchProcessingController::makeImageProcessor() {
    // Null if the injector returns nothing or an object of another type. processItem then fails
    // the item, and the thumbnail path drops its request.
    auto processor = std::dynamic_pointer_cast<VXImageProcessorProtocol>(
        VXCoreInjectorService::makeInstanceByProtocol("VXTarsel18ImageProcessorProtocol"));
    if (processor) processor->setExportMode(true);
    return processor;
}

// Does nothing here. processItem calls it once the item's processor is stored and before the load
// starts, so imageProcessor() already returns the processor to prepare.
void VXVelmoraBatchProcessingController::prepareImageProcessorWithURLs(const std::vector<ns::URL>&) {}

void VXVelmoraBatchProcessingController::applyPresetAmount(double amount, const std::shared_ptr<VXIPLayer>& layer) {
    if (layer) layer->setEffectsAmount(amount);
}
