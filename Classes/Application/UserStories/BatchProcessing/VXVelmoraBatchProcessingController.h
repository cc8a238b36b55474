#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <Platform/ImageIO/Image.h>
#include <Platform/ImageIO/ImageSource.h>
#include <Platform/ImageIO/NSImage.h>
#include <Platform/ImageIO/Properties.h>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/URL.h"
#include "Platform/VXClasses/VXObject.h"
#include "Platform/VXServices/Qt/VXBatchProcessViewController.h"
#include "Platform/VXServices/VXBatchOptions.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchSettingsKeys.h"

namespace ns {
class DispatchQueue;
}
class VXIPLayer;
class VXImageProcessorProtocol;
class VXImageProtocol;

// The domain of the engine's own item errors.
extern const char* const kVXBatchErrorDomain;  // "com.corvane.hdr.batch"

// The batch engine: every item (one image, or one bracket set) in turn on a fresh processor,
// loaded, given the chosen preset and output sharpening, rendered at the export size and written
// once beside its source (or into the chosen folder) with the source's metadata. Made with
// VXProperClass::newInstanceAs<VXVelmoraBatchProcessingController>("VXVelmoraBatchProcessingController"),
// which gives the HDR product's subclass. Held by a shared pointer; the blocks hold it weakly.
//
// Threads: item steps run on the shared serial processing queue; the start block is called
// there, the end block, the completion and the overwrite question on the main queue (the
// question blocks the processing queue until answered).
class VXVelmoraBatchProcessingController : public VXObject,
                                           public VXBatchProcessingControllerProtocol,
                                           public std::enable_shared_from_this<VXVelmoraBatchProcessingController> {
public:
    // (path of the item's representative file, export path)
    using StartProcessBlock = std::function<void(const std::string& path, const std::string& exportPath)>;
    // (the item's files, its index, success, the error of a failed item, the stop flag the
    // block may set to end the batch after this item)
    using EndProcessBlock = std::function<void(const std::vector<ns::URL>& urls, int64_t index, bool success,
                                               const std::optional<ns::Error>& error, bool* stop)>;
    using CompletionHandler = std::function<void(bool finished)>;
    using CancelProcessBlock = std::function<void()>;
    using ThumbnailHandler = std::function<void(const imageio::NSImage& image)>;
    // Takes the colliding file name (without extension) and answers one of the answers below.
    using OverwriteBlock = std::function<int64_t(const std::string& fileName)>;

    // Answers of the overwrite question.
    static constexpr int64_t kOverwriteReplace = 1000;
    static constexpr int64_t kOverwriteStop = 1001;
    static constexpr int64_t kOverwriteKeepBoth = 1002;
    // modalResultToUse when every collision is asked about.
    static constexpr int64_t kAskForEveryCollision = -1;

    // Item error codes.
    static constexpr int64_t kSavingErrorCode = 1;
    static constexpr int64_t kImageReadingErrorCode = 2;

    VXVelmoraBatchProcessingController();
    ~VXVelmoraBatchProcessingController() override;
    VXVelmoraBatchProcessingController(const VXVelmoraBatchProcessingController&) = delete;
    VXVelmoraBatchProcessingController& operator=(const VXVelmoraBatchProcessingController&) = delete;

    // ---- what the batch window sets, in this order, before the start ----
    std::vector<ns::URL> imageUrls() const;
    // Waits for a running step on the processing queue.
    void setImageUrls(std::vector<ns::URL> urls);
    std::vector<std::vector<ns::URL>> brackets() const;
    void setBrackets(std::vector<std::vector<ns::URL>> brackets);
    bool isUseBrackets() const { return useBrackets_; }
    void setUseBrackets(bool on) { useBrackets_ = on; }
    bool isToneMappingOn() const { return toneMappingOn_; }
    void setToneMappingOn(bool on) { toneMappingOn_ = on; }
    CancelProcessBlock cancelProcessBlock() const;
    void setCancelProcessBlock(CancelProcessBlock block);
    VXBatchOptions batchOptions() const;
    // Waits for a running step on the processing queue.
    void setBatchOptions(VXBatchOptions options);

    // ---- state ----
    // Read and written through the cancel queue.
    bool canceled() const;
    void setCanceled(bool canceled);
    bool shouldStop() const { return shouldStop_; }
    void setShouldStop(bool stop) { shouldStop_ = stop; }
    int64_t modalResultToUse() const { return modalResultToUse_; }
    void setModalResultToUse(int64_t answer) { modalResultToUse_ = answer; }
    int64_t currentProcessingImageIndex() const { return currentProcessingImageIndex_; }
    void setCurrentProcessingImageIndex(int64_t index) { currentProcessingImageIndex_ = index; }
    std::shared_ptr<VXImageProcessorProtocol> imageProcessor() const;
    std::shared_ptr<VXImageProcessorProtocol> thumbnailImageProcessor() const;

    // ---- items ----
    size_t numberOfItems() const;
    // The files of item `index`: its bracket set, or the one image.
    std::vector<ns::URL> urlsOfItemAtIndex(size_t index) const;
    // The file that names item `index`: the bracket's middle frame (the later of the two middle
    // ones for an even count), or the one image.
    std::optional<ns::URL> representativeURLOfItemAtIndex(size_t index) const;
    // The representative of the current item; none past the end, after a stop or a cancel.
    std::optional<ns::URL> currentImageURL() const;

    // ---- the batch ----
    // Main thread. Resets the flags, keeps the blocks and starts with the first item.
    void processImagesWithImageStartProcessBlock(StartProcessBlock start, EndProcessBlock end,
                                                 CompletionHandler completion);
    // Any thread. The completion reports finished NO.
    void cancelProcessing() override;

    // "Before" and "after" thumbnails of the current item, `size` in points, handed over on the
    // main queue; an "after" image of an item that is no longer current, or of a cancelled
    // batch, is dropped.
    void getThumbnailWithSize(ns::Size size, ThumbnailHandler originalThumbnailHandler,
                              ThumbnailHandler completionHandler);
    // A quick thumbnail filling `size` (points), cropped in the centre; an empty image when the
    // file gives none. Runs on the caller's thread.
    static void thumbnailForPath(const std::string& path, ns::Size size, const ThumbnailHandler& completionHandler);

    // ---- export paths, sizes and properties ----
    // The export path of item `index` whose representative is `url`, asking `overwriteBlock`
    // about an existing file when the options say so; none when the answer was "Stop". A path
    // that is one of the batch's own input files is never asked about nor returned: the name
    // gets " 2", " 3", … as for "Keep both", so no naming choice can overwrite a source.
    std::optional<std::string> exportPathForImageWithUrl(const ns::URL& url, int64_t imageIndex,
                                                         const OverwriteBlock& overwriteBlock);
    // The question of a collision as the batch asks it: an alert with "Replace", "Stop" and
    // "Keep both" and an "Apply to all" box, unless an earlier answer applies to all.
    virtual int64_t askAboutExistingFile(const std::string& fileName);
    std::string folderPathWithImageUrl(const ns::URL& url) const;
    // Whether `path` is the same file as one of the batch's inputs (links followed).
    bool isInputFile(const std::string& path) const;
    // Creates the output folder for the URL when needed.
    bool canWriteToFolderFile(const ns::URL& url, ns::Error* error) const;
    ns::Size newSizeForImageSource(const imageio::ImageSourceRef& source, const ns::URL& url) const;
    ns::Size constraintingSizeForImageSource(const imageio::ImageSourceRef& source, const ns::URL& url) const;
    // The properties of the source's first image, without orientation and EXIF colour space.
    std::optional<imageio::Dictionary> extractPropertiesFromImageSource(const imageio::ImageSourceRef& source) const;
    // The writer's options of the export type added to `info`.
    imageio::Dictionary newImagePropertiesFromInfo(const std::optional<imageio::Dictionary>& info) const;
    // Writes one picture straight to the URL. NO, after the alert "Image cannot be saved", when
    // there is no picture or no destination, or the file cannot be finished.
    bool saveImage(const imageio::ImageRef& image, const ns::URL& url, const std::string& type,
                   const imageio::Dictionary& properties);

    // ---- errors ----
    static ns::Error savingError();
    static ns::Error imageReadingError();
    // The same, naming the file that could not be opened.
    static ns::Error imageReadingError(const ns::URL& url);
    static ns::Error errorWithCode(int64_t code, const std::string& description);

    // ---- shared queues ----
    static ns::DispatchQueue& processQueue();
    static ns::DispatchQueue& cancelQueue();
    static ns::DispatchQueue& thumbQueue();
    // At quit, on the main thread: every batch still running is cancelled, then the three
    // queues and the processors the cancel dropped are waited for (the main queue served
    // meanwhile), so nothing of a batch runs on into the statics' destruction. False when work
    // is still running at the limit. The application runs it as it ends (a quit handler set up
    // when the first batch starts).
    static bool finishBatchesAtQuit(std::chrono::milliseconds limit);
    // Whether a batch of this engine has started and not yet completed.
    bool isProcessing() const { return batchGeneration_ != 0 && completedGeneration_ != batchGeneration_; }

    // ---- hooks of the product subclass ----
    virtual std::shared_ptr<VXImageProcessorProtocol> makeImageProcessor();
    virtual void prepareImageProcessorWithURLs(const std::vector<ns::URL>& urls);
    virtual void applyPresetAmount(double amount, const std::shared_ptr<VXIPLayer>& layer);

protected:
    void setImageProcessor(std::shared_ptr<VXImageProcessorProtocol> processor);
    void setThumbnailImageProcessor(std::shared_ptr<VXImageProcessorProtocol> processor);
    // The preset of the options at its amount, on the processor's active layer.
    void applyPresetToProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor);

private:
    // Every step carries the number of its batch; one of an earlier batch does nothing.
    void executeProcessingOfNextImage(uint64_t generation);
    void processItem(uint64_t generation);
    void loadStep(uint64_t generation, int64_t index, const std::vector<ns::URL>& urls,
                  const std::shared_ptr<VXImageProcessorProtocol>& processor, ns::Size newSize,
                  const imageio::Dictionary& properties, const std::string& exportPath, const ns::URL& representative);
    void saveStep(uint64_t generation, int64_t index, const std::vector<ns::URL>& urls,
                  const std::shared_ptr<VXImageProtocol>& rendered, bool enlarge, ns::Size newSize,
                  const imageio::Dictionary& properties, const std::string& exportPath, const ns::URL& representative);
    void triggerEndCallbackWithImageURL(const std::vector<ns::URL>& urls, int64_t index,
                                        const std::optional<ns::Error>& error, uint64_t generation);
    // At most once per batch.
    void completeBatchProcessing(uint64_t generation);
    std::weak_ptr<VXVelmoraBatchProcessingController> weakSelf() { return weak_from_this(); }

    mutable std::mutex mutex_;
    std::vector<ns::URL> imageUrls_;
    std::vector<std::vector<ns::URL>> brackets_;
    VXBatchOptions batchOptions_;
    CancelProcessBlock cancelProcessBlock_;
    StartProcessBlock startProcessBlock_;
    EndProcessBlock endProcessBlock_;
    CompletionHandler completionHandler_;
    std::shared_ptr<VXImageProcessorProtocol> imageProcessor_;
    std::shared_ptr<VXImageProcessorProtocol> thumbnailImageProcessor_;
    std::atomic<bool> useBrackets_{false};
    std::atomic<bool> toneMappingOn_{false};
    bool canceled_ = false;  // guarded by the cancel queue
    std::atomic<bool> shouldStop_{false};
    std::atomic<int64_t> modalResultToUse_{kAskForEveryCollision};
    std::atomic<int64_t> currentProcessingImageIndex_{0};
    std::atomic<uint64_t> batchGeneration_{0};
    std::atomic<uint64_t> completedGeneration_{0};
};
