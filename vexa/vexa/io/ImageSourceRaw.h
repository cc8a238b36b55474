#pragma once

#include <future>
#include <memory>
#include <mutex>
#include <string>

#include <vexa/core/Geometry.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/UpdateObserver.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageReaderTypes.h>
#include <vexa/image/model/ImageSource.h>

class LibRaw;

namespace vexa {

class RawImage;

// The source behind a camera raw opened fast: the camera's embedded preview first (with flag
// 0x400), then a reduced and a full rendering made by a background task, each replacing the
// current image and telling the listeners. Cancellation and every failure end in one place that
// records the error and releases every waiter. Made with make_shared and handed out as a
// shared pointer to a const ImageSource.
class ImageSourceRaw : public ImageSource {
public:
    // The completion signals of the decode task; each is raised at most once.
    struct FullImageFuture {
        std::shared_future<void> fullRaw;  // the task has ended (or there is none)
        std::promise<void> openDone;
        std::promise<bool> reducedPreview;  // true once a reduced rendering is out
        std::shared_future<bool> reducedPreviewFuture;
        std::promise<void> metadataSignal;  // the full metadata is in place
        std::shared_future<void> metadataFuture;

        FullImageFuture();
        void raiseOpenDone();
        void raiseReducedPreview(bool published);
        void raiseMetadata();

    private:
        std::mutex lock_;
        bool openDoneRaised_ = false, reducedRaised_ = false, metadataRaised_ = false;
    };

    ImageSourceRaw(std::string path, ImageReaderOpenFlag flags, std::shared_ptr<bool> cancel);
    // Raises the shared cancel flag and waits for the decode task.
    ~ImageSourceRaw() override;

    ImageDataPtrConst getImageData() const override;
    Rect adjustRect(const Rect& rect) const override;
    ImageDataPtr createImage(const Size& size, const Rect& rect, bool smooth) const override;
    ImageDataPtrConst fullImage() const override;
    ImageDataColorProfileType colorProfileType() const override;
    ImageMetadataPtr metadata() const override;
    void setUpdateCallback(Listener listener) const override;
    void waitForFullRaw() const override;
    ImageMetadataPtr fullMetadata() const override;
    ImageLoadState status() const override;

    ImageReaderErrorCode getOpenError() const;
    // The source size divided by the decoder's reduction factor while a decoder is held; the
    // source size otherwise.
    Size getFastSize() const;

    // The output size of an opened LibRaw handle: the Fuji rotated size, a crop-table entry as it
    // stands, or LibRaw's size corrected for pixel aspect and turned for flips 5 and 6.
    static Size getSize(const LibRaw* raw);
    // A rectangle of the full-size picture on a current image of another size.
    static Rect scaleRect(const Rect& rect, Size current, Size full);
    // Whether pixels read with these flags come developed: a raw's only when its development was
    // applied, every other picture's always.
    static bool comesDeveloped(const QuarnelExifData& record, ImageReaderOpenFlag flags);
    // Develops the image in place with the record's white balance and a 512-wide thumbnail.
    static void applyRawDevelop(const ImageDataPtr& image, const QuarnelExifData& record, bool option);

private:
    void proceedAsync(bool fast, std::launch policy);
    void decodeTask(bool fast);
    bool render(Size size, Rect rawRect, const ImageMetadataPtr& metadata, ImageLoadState state);
    void readDng();
    void cancelProcessing(ImageReaderErrorCode code);
    // Takes a copy of the record, marked developed or not by this source's flags, keeping the
    // lens and HDR marks the record it replaces already had.
    void setMetadata(ImageMetadataPtr metadata);
    void notify() const;
    void publish(const ImageDataPtr& image);
    void recordError(ImageReaderErrorCode code);
    bool cancelled() const;

    mutable std::mutex lock_;
    std::shared_ptr<RawImage> decoder_;
    std::shared_ptr<FullImageFuture> future_;
    ImageReaderErrorCode openError_ = ReadFailed;
    bool taskRecordedError_ = false;
    ImageDataPtr current_;
    ImageMetadataPtr metadata_;
    ImageDataColorProfileType profile_ = ImageDataColorProfileType_Mask;
    bool taskStarted_ = false;

    const std::string path_;
    const ImageReaderOpenFlag flags_;
    std::shared_ptr<bool> cancel_;
    std::shared_ptr<LibRaw> libraw_;
    mutable std::recursive_mutex observerLock_;
    mutable UpdateObserver observer_;
};

}  // namespace vexa
