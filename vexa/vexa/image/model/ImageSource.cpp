/*
 * Holds a decoded picture with its metadata and delays their release until the automatic
 * detections have finished. Construction refuses empty pointers and caches size and colour
 * profile, while the protected empty constructor leaves a derived source to fill itself in.
 * Waiting and marking HDR both act on a record that other holders may share.
 */
#include <vexa/image/model/ImageSource.h>

#include <vexa/utils/Log/Log.h>

namespace vexa {

namespace {

std::string missingArguments(const ImageDataPtrConst& data, const ImageMetadataPtr& metadata) {
    std::string text;
    if (!data) text = "imageData nullptr";
    if (!metadata) text += text.empty() ? "metadata nullptr" : " and metadata nullptr";
    return text;
}

// Runs from the destructor, where an escaping exception would end the program, so a failed
// detection is only logged.
void waitQuietly(IFutureBase* future) {
    if (!future) return;
    try {
        if (future->valid()) future->wait();
    } catch (const std::exception& e) {
        LogWarning("ImageSource processing exception: %s", e.what());
    } catch (...) {
        LogComment("%s", "ImageSource proceed exception");
    }
}

}  // namespace

ImageSource::ImageSourceException::ImageSourceException(const std::string& text) {
    const std::string base = std::exception::what();
    message_ = base.empty() ? "ImageSourceException: " + text
                            : "std::exception: " + base + ": ImageSourceException: " + text;
}

ImageSource::ImageSource(ImageDataPtrConst imageData, ImageMetadataPtr metadata)
    : imageData_(std::move(imageData)), metadata_(std::move(metadata)) {
    // Tests the members, because the parameters are already moved from here.
    if (!imageData_ || !metadata_) throw ImageSourceException(missingArguments(imageData_, metadata_));
    size_ = imageData_->size();
    colorProfile_ = imageData_->colorProfileType();
}

ImageSource::ImageSource() : colorProfile_(ImageDataColorProfileType_Mask) {}

// Sees only this class's record: a derived source that keeps its own must call waitForDetections
// itself.
ImageSource::~ImageSource() { waitForDetections(metadata_); }

void ImageSource::waitForDetections(const ImageMetadataPtr& metadata) {
    if (!metadata) return;
    // The detections write into the shared record; releasing it first would race them.
    const LensCorrectionData& lens = metadata->exif.lensCorrection;
    waitQuietly(lens.autoDistortion.get());
    waitQuietly(lens.autoCA.get());
    waitQuietly(metadata->exif.autoDetectedTone.get());
}

ImageDataPtr ImageSource::createImage(const Size& size, const Rect& rect, bool smooth) const {
    // For a 400 x 300 picture, Rect(0, 0, 400, 300) becomes the empty Rect.
    const Rect region = rect == Rect(0, 0, size_.width, size_.height) ? Rect() : rect;
    return imageData_->resize(size, region, smooth);
}

void ImageSource::setIsHDR(float) const {
    // The record is shared on purpose: every holder of the metadata sees the mark.
    if (const ImageMetadataPtr m = metadata()) m->exif.isHDR = true;
}

// Zero falls to ReadFailed as well, so pass failures only.
ImageReaderErrorCode convertError(int librawError) {
    switch (librawError) {
    case -100010: return Cancelled;
    case -3: return FileNotFound;
    case -2: return UnsupportedFile;
    default: return ReadFailed;
    }
}

}  // namespace vexa
