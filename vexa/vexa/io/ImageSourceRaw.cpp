/*
 * Opens a camera raw and serves it in growing quality: the embedded preview or a reduced render
 * first, then the full render, each replacing the current image. The constructor checks the file
 * through LibRaw and starts one decode task, run in the calling thread or in the background
 * depending on the flags. The task renders through the decoder, publishes image and metadata under
 * lock_, and tells listeners under a separate observerLock_. FullImageFuture holds the one-shot
 * signals that release threads waiting for the reduced picture or the metadata, so every way out
 * of the work has to raise them. The destructor requests cancellation and joins the task, because
 * the task uses this object.
 */
#include <vexa/io/ImageSourceRaw.h>
#include <Platform/Files/InputFile.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include <exiv2/exiv2.hpp>
#include <libraw/libraw.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/io/DngReader.h>
#include <vexa/io/ExifReader.h>
#include <vexa/io/RawDecoding.h>
#include <vexa/io/ThumbnailReader.h>
#include <vexa/image/model/CancelFlag.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/raw/RawImage.h>
#include <vexa/camera_profiles/DngCameraProfiles.h>
#include <vexa/camera_profiles/RawImageDevelop.h>
#include <vexa/utils/Log/Log.h>

#include <Platform/DNG/DngInfo.h>

namespace vexa {

namespace {


// LibRaw stops its work when this returns non-zero. The data pointer is the address of the
// source's own cancel_ member, so it is valid only while that source lives.
int progressHandler(void* data, enum LibRaw_progress, int, int) {
    return isCancelRequested(*static_cast<const std::shared_ptr<bool>*>(data)) ? 1 : 0;
}

bool has(ImageReaderOpenFlag flags, uint32_t bit) { return (uint32_t(flags) & bit) != 0; }

// A DNG's picture is its default crop (the decoder cuts it so); every other file's is what the
// header tells.
Size sourceSize(const LibRaw& raw, const std::string& path) {
    const Size size = ImageSourceRaw::getSize(&raw);
    // Only a DNG goes on to the crop lookup; if that throws or gives an empty crop, the header
    // size stands.
    if (!isDNG(path)) return size;
    try {
        const Rect crop = orientDngCrop(cropRectForDngAtPath(path), raw.imgdata.sizes.width, raw.imgdata.sizes.height,
                                        raw.imgdata.sizes.flip);
        if (crop.width > 0 && crop.height > 0) return Size(crop.width, crop.height);
    } catch (const std::exception& e) {
        LogWarning("ImageSourceRaw: no default crop for %s: %s", path.c_str(), e.what());
    }
    return size;
}

// Whether the cut-short check sees this file's data: a TIFF (RW2 too), CIFF, RAF or CR3 container.
bool structurallyChecked(const std::string& path) {
    std::FILE* f = files::openRegularFileStream(path);
    // Answering true here also spares the caller an unpack of a file that cannot be opened.
    if (!f) return true;  // left to the decoder to judge
    unsigned char head[15] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // The byte order mark alone proves little, so the TIFF and CIFF tests each ask for a further
    // signature. The buffer starts zeroed and n guards each test, so a shorter file simply matches
    // nothing.
    const bool order = n >= 4 && ((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'));
    const bool tiff = order && ((head[2] == 42 && head[3] == 0) || (head[2] == 0 && head[3] == 42) ||
                                (head[0] == 'I' && head[2] == 0x55 && head[3] == 0));
    const bool ciff = order && n >= 14 && std::memcmp(head + 6, "HEAPCCDR", 8) == 0;
    const bool raf = n >= 8 && std::memcmp(head, "FUJIFILM", 8) == 0;
    const bool iso = n >= 8 && std::memcmp(head + 4, "ftyp", 4) == 0;
    return tiff || ciff || raf || iso;
}

}  // namespace

// A promise gives out its future only once, so both are taken here and shared among any number of
// waiters. The openDone future is taken by the constructor of the source, and only when the open
// fails.
ImageSourceRaw::FullImageFuture::FullImageFuture()
    : reducedPreviewFuture(reducedPreview.get_future().share()), metadataFuture(metadataSignal.get_future().share()) {}

// A second set_value on a promise throws, so the flag under the lock makes repeated calls
// harmless, from whichever thread they come. The other two raise methods work the same way.
void ImageSourceRaw::FullImageFuture::raiseOpenDone() {
    std::lock_guard guard(lock_);
    if (!openDoneRaised_) openDone.set_value();
    openDoneRaised_ = true;
}

// The first call decides the value: after a true, the closing false of decodeTask changes nothing.
void ImageSourceRaw::FullImageFuture::raiseReducedPreview(bool published) {
    std::lock_guard guard(lock_);
    if (!reducedRaised_) reducedPreview.set_value(published);
    reducedRaised_ = true;
}

void ImageSourceRaw::FullImageFuture::raiseMetadata() {
    std::lock_guard guard(lock_);
    if (!metadataRaised_) metadataSignal.set_value();
    metadataRaised_ = true;
}

// A null cancel flag is replaced by a private one, so cancel_ is non-null for the progress handler
// and the decoder. Without the FastRawPreview flag the constructor returns only when the full
// decode has ended; with it, as soon as there is a picture to show, or the decode has ended
// without an earlier one.
ImageSourceRaw::ImageSourceRaw(std::string path, ImageReaderOpenFlag flags, std::shared_ptr<bool> cancel)
    : ImageSource(), path_(std::move(path)), flags_(flags), cancel_(cancel ? std::move(cancel) : std::make_shared<bool>(false)) {
    try {
        libraw_ = makeRawHandle();
        future_ = std::make_shared<FullImageFuture>();
        // An empty record stands in until the decode delivers one, so metadata() has something to
        // return even after a failed read.
        metadata_ = std::make_shared<const ImageMetadata>(QuarnelExifData(), nullptr);
        libraw_->set_progress_handler(&progressHandler, &cancel_);

        int rc = openRawFile(*libraw_, path_);
        // A cut-short file fails here, before its embedded preview is served as if all were
        // well and the full decode fails behind the document's back. LibRaw refuses a cut CRW
        // as an unknown format; it is damaged, not unsupported.
        bool cutShort = (rc == LIBRAW_SUCCESS || rc == LIBRAW_FILE_UNSUPPORTED) && !dng::imageDataInsideFile(path_);
        // A container the structural check cannot judge (a QuickTake, the older formats) shows
        // its data complete only by unpacking it; these are small files, so the fast road pays
        // that before it serves a preview.
        if (rc == LIBRAW_SUCCESS && !cutShort && has(flags_, ImageReaderOpenFlag_FastRawPreview) &&
            !structurallyChecked(path_))
            cutShort = libraw_->unpack() != LIBRAW_SUCCESS && !cancelled();
        // Both forms of damage, found by the structural check or by unpacking, become one error
        // code, so an open that LibRaw called successful also takes the failure branch. A failed
        // unpack counts only if no cancel was requested, since cancelling makes it fail too.
        if (cutShort) rc = LIBRAW_DATA_ERROR;
        if (rc != LIBRAW_SUCCESS) {
            const ImageReaderErrorCode code = convertError(rc);
            // No decode task runs on this branch, so fullRaw is tied to openDone instead;
            // waitForFullRaw then has a valid future that is released below.
            future_->fullRaw = future_->openDone.get_future().share();
            if (code == UnsupportedFile && isDNG(path_)) {
                // readDng takes lock_ itself, so the guard comes after it. LibRaw gave no size for
                // this file, so the size is taken from the decoded image.
                readDng();
                std::lock_guard guard(lock_);
                if (openError_ == NoError && current_) setSize(current_->size());
            } else {
                if (cutShort)
                    writeDiagnosticf(std::source_location::current(), "%s is damaged: %s", path_.c_str(), kRawCutShort);
                else if (code == UnsupportedFile)
                    writeDiagnosticf(std::source_location::current(), "%s: the raw format %s is not supported",
                                     path_.c_str(), ExifReader::rawFormatName(path_).c_str());
                else
                    writeDiagnosticf(std::source_location::current(), "%s: %s", path_.c_str(), libraw_strerror(rc));
                std::lock_guard guard(lock_);
                openError_ = ReadFailed;
            }
            // Nothing more will come: every waiter is released now, not only those of the open.
            future_->raiseOpenDone();
            future_->raiseReducedPreview(false);
            future_->raiseMetadata();
            return;
        }
        setSize(sourceSize(*libraw_, path_));

        if (!has(flags_, ImageReaderOpenFlag_FastRawPreview)) {
            // A deferred task runs inside the wait() on the next line, in this thread. Passing
            // true skips the reduced render, which nobody could see before the full one is done.
            proceedAsync(true, std::launch::deferred);
            future_->fullRaw.wait();
            return;
        }

        RawThumbnailReader preview(libraw_, Size(0, 0));
        preview.setCancelFlag(cancel_);
        if (ImageDataPtr image = preview.process()) {
            image->setLoadState(THUMBNAIL);
            {
                std::lock_guard guard(lock_);
                // The preview is stored before the task starts; the other way round it could
                // overwrite a better image the task had already published.
                current_ = image;
                profile_ = image->colorProfileType();
            }
            proceedAsync(false, std::launch::async);
            std::lock_guard guard(lock_);
            // The task may already have recorded its own result by now, and an error from it must
            // not be replaced by NoError.
            if (!taskRecordedError_) openError_ = NoError;
            return;
        }
        proceedAsync(false, std::launch::async);
        // True means a reduced render was published and can be served now. False means there is
        // none, because the reduction factor is 1, the file took the DNG road, or the decode
        // failed or was cancelled; the full task is then waited for.
        if (future_->reducedPreviewFuture.get()) {
            std::lock_guard guard(lock_);
            if (!taskRecordedError_) openError_ = NoError;
            return;
        }
        future_->fullRaw.wait();
    } catch (...) {
        // Swallowing the exception lets construction complete, so the destructor will still run
        // and join a task that was started. Callers learn of trouble through getOpenError and
        // status, not through a throw.
        LogComment("%s", "ImageSourceRaw proceed exception");
    }
}

// The order matters: cancel first so the task ends early, then join it, and only then drop the
// listeners and wait for the lens detections still attached to the metadata.
ImageSourceRaw::~ImageSourceRaw() {
    requestCancel(cancel_);
    if (std::uncaught_exceptions() > 0) LogError("%s", "ImageSourceRaw::~ImageSourceRaw: std::uncaught_exception happens");
    if (future_ && taskStarted_ && future_->fullRaw.valid()) {
        try {
            // get() rethrows whatever left the task, so it is caught here; an exception escaping a
            // destructor would end the program.
            future_->fullRaw.get();
        } catch (const ImageProcessingStatus::cancelException&) {
            LogComment("%s", "ImageSourceRaw processing canceled");
        } catch (const std::exception& e) {
            LogWarning("ImageSourceRaw processing exception: %s", e.what());
        } catch (...) {
            LogError("%s", "ImageSourceRaw processing unknown exception");
        }
    }
    {
        std::lock_guard guard(observerLock_);
        observer_ = UpdateObserver();
    }
    waitForDetections(metadata());
}

void ImageSourceRaw::proceedAsync(bool fast, std::launch policy) {
    // Set before std::async, which may itself throw; the destructor therefore also checks that
    // fullRaw is valid before joining.
    taskStarted_ = true;
    future_->fullRaw = std::async(policy, [this, fast] { decodeTask(fast); }).share();
}

bool ImageSourceRaw::cancelled() const { return isCancelRequested(cancel_); }

// The mark is set for NoError too: it tells the constructor that a result exists, whatever it is,
// and that its own default must not overwrite it.
void ImageSourceRaw::recordError(ImageReaderErrorCode code) {
    std::lock_guard guard(lock_);
    openError_ = code;
    taskRecordedError_ = true;
}

// Image and profile change under one lock, so colorProfileType cannot pair a new image with the
// old profile.
void ImageSourceRaw::publish(const ImageDataPtr& image) {
    std::lock_guard guard(lock_);
    current_ = image;
    profile_ = image->colorProfileType();
}

// Called without lock_ held, so a listener can ask for the image, status or metadata, which take
// that lock.
void ImageSourceRaw::notify() const {
    std::lock_guard guard(observerLock_);
    observer_.notifyAll();
}

// Runs once per source. Its exceptions are turned into a recorded error code here, and the lines
// after the handlers release the decoder and the waiters on every path.
void ImageSourceRaw::decodeTask(bool fast) {
    try {
        const RawDecoding& decoding = rawDecoding();
        if (!decoding.makeDecoder) throw std::runtime_error("no raw decoder in this build");
        std::shared_ptr<RawImage> decoder = decoding.makeDecoder(cancel_);
        {
            std::lock_guard guard(lock_);
            // Shared so that render can pick it up and getFastSize can ask its reduction factor
            // while the decode is running.
            decoder_ = decoder;
        }
        decoder->open(path_, int(flags_), 1);
        if (!decoder->rawData) throw std::runtime_error("no sensor data in " + path_);
        Rect rawRect = decoder->rawData->visibleRect;
        // Without a visible area the whole sensor area is rendered.
        if (rawRect.isEmpty()) rawRect = Rect(0, 0, decoder->rawData->width, decoder->rawData->height);

        const ImageMetadataPtr metadata = std::make_shared<const ImageMetadata>(decoder->exifData, decoder->exifTags);
        // Done before any rendering, so fullMetadata returns without waiting for pixels.
        setMetadata(metadata);

        const int f = decoder->reductionFactor();
        if (cancelled()) {
            cancelProcessing(Cancelled);
        } else {
            if (fast || f == 1) {
                future_->raiseReducedPreview(false);
            } else {
                // With a full size of 6000 x 4000 and a factor of 2, this renders 3000 x 2000. The
                // signal follows the render, so a constructor released by it finds the image
                // already published.
                render(Size(size().width / f, size().height / f), rawRect, metadata, QUARTER_LOADED);
                future_->raiseReducedPreview(true);
                notify();
            }
            if (cancelled()) {
                cancelProcessing(Cancelled);
            } else {
                if (render(size(), rawRect, metadata, FULL_LOADED))
                    recordError(NoError);
                else
                    cancelProcessing(ReadFailed);
                notify();
            }
        }
    } catch (const RawImage::exception_t::DngIsNotRaw&) {
        zaze::cout << "DNG is not raw" << "\n";
        // The decoder found no raw data in this DNG, so the DNG reader supplies picture, metadata
        // and error code instead.
        readDng();
    } catch (const ImageProcessingStatus::cancelException&) {
        zaze::cout << "RawImage loading cancelled" << "\n";
        cancelProcessing(Cancelled);
    } catch (const std::exception& e) {
        writeDiagnosticf(std::source_location::current(), "%s: %s", path_.c_str(), e.what());
        cancelProcessing(ReadFailed);
    } catch (...) {
        writeDiagnosticf(std::source_location::current(), "%s: unknown error", path_.c_str());
        cancelProcessing(ReadFailed);
    }
    {
        std::lock_guard guard(lock_);
        decoder_.reset();
    }
    // These do nothing if already raised. They matter where the task ended early, for example
    // through readDng, which raises no reduced preview signal.
    future_->raiseReducedPreview(false);
    future_->raiseMetadata();
}

bool ImageSourceRaw::render(Size size, Rect rawRect, const ImageMetadataPtr& metadata, ImageLoadState state) {
    std::shared_ptr<RawImage> decoder;
    {
        std::lock_guard guard(lock_);
        // A copy of the pointer keeps the decoder alive through this call even when
        // cancelProcessing resets decoder_.
        decoder = decoder_;
    }
    auto image = std::make_shared<ImageData>(size, ImageDataColorProfileType_KelvraRGB);
    try {
        // Thrown inside the try so that a missing decoder ends in the same black, LOAD_ERROR image
        // as a failed render.
        if (!decoder) throw std::runtime_error("no decoder");
        // The record was made by this source for this decode; the render fills its lens data.
        auto* lens = &const_cast<ImageMetadata&>(*metadata).exif.lensCorrection;
        decoder->render(rawRect, image.get(), has(flags_, ImageReaderOpenFlag_FirstRender),
                        has(flags_, ImageReaderOpenFlag_FineDenoise), has(flags_, ImageReaderOpenFlag_ThirdRender), lens);
    } catch (...) {
        // A cancelled render is no failure to report; anything else is, with its cause.
        try {
            // Rethrown only to sort it by type; nothing leaves the outer handler, and the steps
            // below run for each kind.
            throw;
        } catch (const ImageProcessingStatus::cancelException&) {
        } catch (const std::exception& e) {
            writeDiagnosticf(std::source_location::current(), "%s: %s", path_.c_str(), e.what());
        } catch (...) {
            writeDiagnosticf(std::source_location::current(), "%s: unknown error", path_.c_str());
        }
        LogError("Cannot render raw image with size: %ix%i", size.width, size.height);
        image->fillRect(PixelRGB<float>{0, 0, 0}, Rect());  // served in place of pixels never written
        image->setLoadState(LOAD_ERROR);
        recordError(ReadFailed);
        publish(image);
        return false;
    }
    // A cancel that arrives during rendering is noticed here, and the finished pixels are dropped
    // unpublished.
    if (cancelled()) {
        cancelProcessing(Cancelled);
        return false;
    }
    // Developed before it is published, so readers never see the undeveloped pixels. The same flag
    // makes comesDeveloped mark the record, and the two must agree.
    if (has(flags_, ImageReaderOpenFlag_ApplyRawDevelopment))
        applyRawDevelop(image, decoder->exifData, has(flags_, ImageReaderOpenFlag_RawDevelopmentOption));
    // The render started its lens detections (the chromatic aberration's) on this decode's own
    // record, which the source took a copy of before: the full picture comes out with a copy
    // that carries them, or the lens correction would find no estimate.
    if (state == FULL_LOADED) setMetadata(metadata);
    image->setLoadState(state);
    publish(image);
    return true;
}

// Works in place, with the image as both source and target, using the white balance temperature
// and tint of the file's record.
void ImageSourceRaw::applyRawDevelop(const ImageDataPtr& image, const QuarnelExifData& record, bool option) {
    if (!image || image->width() <= 0 || image->height() <= 0) return;
    RawImageDevelop develop;
    develop.params.temperature = record.WBTemperature;
    develop.params.tint = record.WBTint;
    develop.params.flag = option;
    // Only the highlights slider reads a thumbnail, and this develop leaves it at 0: no reduced
    // copy of the picture is made for it.
    const ImageMetadata metadata(record, std::make_shared<const Exiv2::ExifData>());
    develop.develop(image, image, nullptr, metadata, 1.0f, Rect(), false);
}

// Serves both the constructor, when LibRaw does not support the DNG, and the decode task. On
// failure an image already shown, such as the preview, stays but is marked LOAD_ERROR.
void ImageSourceRaw::readDng() {
    auto [code, image, metadata] = dngImageRead(path_);
    recordError(code);
    if (code != NoError) {
        std::lock_guard guard(lock_);
        if (current_) current_->setLoadState(LOAD_ERROR);
        return;
    }
    image->setLoadState(FULL_LOADED);
    // Metadata goes first, so whoever sees the full image also finds its record.
    setMetadata(metadata);
    publish(image);
    notify();
}

// Used for failures as well as cancels; the code tells them apart. The image already published is
// kept, and since its load state is changed in place, holders of the same pointer see LOAD_ERROR
// too.
void ImageSourceRaw::cancelProcessing(ImageReaderErrorCode code) {
    LogComment("%s", "Fast raw opening canceled.");
    recordError(code);
    {
        std::lock_guard guard(lock_);
        if (current_) current_->setLoadState(LOAD_ERROR);
        decoder_.reset();
    }
    future_->raiseOpenDone();
    future_->raiseReducedPreview(false);
    future_->raiseMetadata();
}

void ImageSourceRaw::setMetadata(ImageMetadataPtr incoming) {
    // The copy keeps records already handed out unchanged: readers hold the old one while a new
    // one takes its place.
    auto next = std::make_shared<ImageMetadata>(*incoming);
    {
        std::lock_guard guard(lock_);
        // Lens estimates already held win over the incoming ones, which count only where none
        // existed; that is how the second call, after the full render, brings in the new
        // estimates. isHDR is carried over from the held record in every case.
        if (metadata_) {
            const LensCorrectionData& old = metadata_->exif.lensCorrection;
            if (old.autoDistortion) next->exif.lensCorrection.autoDistortion = old.autoDistortion;
            if (old.autoCA) next->exif.lensCorrection.autoCA = old.autoCA;
            next->exif.isHDR = metadata_->exif.isHDR;
        }
        next->exif.developed = comesDeveloped(next->exif, flags_);
        metadata_ = next;
    }
    future_->raiseMetadata();
}

// A picture counts as developed if this source applied the raw development, or if the file was not
// raw to begin with.
bool ImageSourceRaw::comesDeveloped(const QuarnelExifData& record, ImageReaderOpenFlag flags) {
    return has(flags, ImageReaderOpenFlag_ApplyRawDevelopment) || !record.isRaw;
}

ImageDataPtrConst ImageSourceRaw::getImageData() const {
    std::lock_guard guard(lock_);
    return current_;
}

// Maps a rectangle from full-size to current-image pixels; the position is cut down, the extent
// rounded. With a 1500 x 1000 image of a 6000 x 4000 picture, (401, 200, 1002, 600) becomes (100,
// 50, 251, 150). An empty full size returns the rectangle unchanged and avoids dividing by zero.
Rect ImageSourceRaw::scaleRect(const Rect& rect, Size current, Size full) {
    if (full.width <= 0 || full.height <= 0) return rect;
    const float sx = float(current.width) / float(full.width), sy = float(current.height) / float(full.height);
    return Rect(int(float(rect.x) * sx), int(float(rect.y) * sy), int(double(float(rect.width) * sx) + 0.5),
                int(double(float(rect.height) * sy) + 0.5));
}

Rect ImageSourceRaw::adjustRect(const Rect& rect) const {
    const ImageDataPtrConst image = getImageData();
    return image ? scaleRect(rect, image->size(), size()) : rect;
}

// The rectangle is in full-size coordinates, whatever image is current. An empty or whole
// rectangle resizes the entire image without any mapping. Returns null while there is no image.
ImageDataPtr ImageSourceRaw::createImage(const Size& size, const Rect& rect, bool) const {
    const ImageDataPtrConst image = getImageData();
    if (!image) return nullptr;
    const Size full = this->size();
    if (rect.isEmpty() || rect == Rect(0, 0, full.width, full.height) || full.width <= 0 || full.height <= 0)
        return image->resize(size, Rect(), true);
    const float sx = float(image->width()) / float(full.width), sy = float(image->height()) / float(full.height);
    // Width and height are cut down here, so the 1002 wide rectangle that scaleRect maps to 251
    // gives 250.
    const Rect mapped(int(float(rect.x) * sx), int(float(rect.y) * sy), int(float(rect.width) * sx),
                      int(float(rect.height) * sy));
    return image->resize(size, mapped, true);
}

ImageDataPtrConst ImageSourceRaw::fullImage() const {
    const ImageDataPtrConst image = getImageData();
    if (!image || image->size() == size()) return image;
    // A preview or reduced image is scaled up to the full size, so callers can use full-size
    // coordinates before the full render arrives; a full one is returned without a copy.
    return image->resize(size(), Rect(), true);
}

ImageDataColorProfileType ImageSourceRaw::colorProfileType() const {
    std::lock_guard guard(lock_);
    return current_ ? profile_ : ImageDataColorProfileType_Mask;
}

ImageMetadataPtr ImageSourceRaw::metadata() const {
    std::lock_guard guard(lock_);
    return metadata_;
}

void ImageSourceRaw::setUpdateCallback(Listener listener) const {
    std::lock_guard guard(observerLock_);
    observer_.addListener(std::move(listener));
}

void ImageSourceRaw::waitForFullRaw() const {
    // wait() does not rethrow what the task threw; the outcome is read through getOpenError or
    // status. future_ is null if construction failed before creating it.
    if (future_ && future_->fullRaw.valid()) future_->fullRaw.wait();
}

// Released by the first setMetadata or by a failure. It can therefore return before the full
// render has added its lens estimates, or return the empty starting record when nothing was read.
ImageMetadataPtr ImageSourceRaw::fullMetadata() const {
    if (future_) future_->metadataFuture.wait();
    return metadata();
}

ImageLoadState ImageSourceRaw::status() const {
    std::lock_guard guard(lock_);
    return current_ ? current_->getLoadState() : LOAD_ERROR;
}

ImageReaderErrorCode ImageSourceRaw::getOpenError() const {
    std::lock_guard guard(lock_);
    return openError_;
}

Size ImageSourceRaw::getFastSize() const {
    std::shared_ptr<RawImage> decoder;
    {
        std::lock_guard guard(lock_);
        decoder = decoder_;
    }
    const Size full = size();
    // Without a decoder, before the task has made it or after it has ended, the factor is 1 and
    // the full size is returned. The lower bound of 1 keeps the division valid.
    const int f = decoder ? std::max(decoder->reductionFactor(), 1) : 1;
    return Size(full.width / f, full.height / f);
}

Size ImageSourceRaw::getSize(const LibRaw* raw) {
    if (!raw) return Size();
    const RawDecoding& decoding = rawDecoding();
    int width, height;
    // A Fuji size takes precedence and still passes through the aspect and flip steps below,
    // whereas a crop rectangle is returned at once as it is.
    if (const Size fuji = decoding.fujiSize ? decoding.fujiSize(*raw) : Size(); fuji.width != 0) {
        width = fuji.width;
        height = fuji.height;
    } else {
        if (decoding.cropRect) {
            const Rect crop = decoding.cropRect(*raw);
            if (!(crop == Rect())) return Size(crop.width, crop.height);
        }
        width = raw->imgdata.sizes.width;
        height = raw->imgdata.sizes.height;
    }
    const double aspect = raw->imgdata.sizes.pixel_aspect;
    // Non-square pixels are evened out by enlarging one side, never by shrinking the other: 3000 x
    // 1000 with aspect 0.5 becomes 3000 x 2000. An aspect of 0 or 1 changes nothing.
    if (aspect < 1 && aspect > 0)
        height = int(double(height) / aspect + 0.5);
    else if (aspect > 1)
        width = int(aspect * double(width) + 0.5);
    const int flip = raw->imgdata.sizes.flip;
    // LibRaw's flips 5 and 6 are the quarter turns, so the sides swap: 3000 x 2000 becomes 2000 x
    // 3000. This comes after the aspect step, which applies to the unrotated sides.
    if (flip == 5 || flip == 6) std::swap(width, height);
    return Size(width, height);
}

}  // namespace vexa
