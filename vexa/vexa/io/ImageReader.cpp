/*
 * Picks a decoder for a file and shares one decode among callers that ask for the same file with
 * the same flags at the same time. open checks the path, looks in the process-wide table of
 * pending reads, and either waits for a read under way or runs decode, which chooses between an
 * installed replacement, the platform decoder, the raw readers and ImageMagickReader. A picture
 * may come back before its full decode is done; a background task then keeps its table entry until
 * it is. Scaling happens after the sharing, for each caller separately. Of the thumbnail, size and
 * depth queries, only the slow thumbnail goes through open.
 */
#include <vexa/io/ImageReader.h>

#include <atomic>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <future>
#include <list>
#include <mutex>

#include <unistd.h>

#include <exiv2/exiv2.hpp>
#include <libraw/libraw.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/demosaic/ChromaticAberration.h>
#include <vexa/image/model/CancelFlag.h>
#include <vexa/io/ExifReader.h>
#include <vexa/io/FileIdentity.h>
#include <vexa/io/FileProbe.h>
#include <vexa/io/HdrReaders.h>
#include <vexa/utils/Files/FileUtils.h>
#include <vexa/io/ImageMagickReader.h>
#include <vexa/io/MagickAdapter.h>
#include <vexa/io/PixelBudget.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/io/DngReader.h>
#include <vexa/io/ImageSourceRaw.h>
#include <vexa/io/RawDecoding.h>
#include <vexa/io/ThumbnailReader.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/raw/RawImage.h>
#include <vexa/utils/Settings/TuningTree.h>
#include <vexa/io/WorkingSpace.h>
#include <vexa/io/imageio/ImageReaderMac.h>
#include <vexa/utils/Log/Log.h>

namespace vexa {

namespace {


// One read under way. id and flags together are the key; size is recorded but not compared,
// because open scales after the shared decode. cancel is the same flag that is passed to decode.
struct PendingRead {
    std::string id;
    Size size;
    ImageReaderOpenFlag flags;
    std::shared_future<ImageReaderResult> result;
    std::shared_ptr<bool> cancel;
    // Held by pointer: a joiner counts itself out after its wait, when the entry may already have
    // left the table.
    std::shared_ptr<std::atomic<int>> joiners = std::make_shared<std::atomic<int>>(0);
};

// Process-wide reads under way and the tasks that retire them. One mutex guards both and is
// never held while waiting.
struct PendingReads {
    std::mutex lock;
    std::list<PendingRead> reads;
    std::list<std::future<void>> cleanupTasks;

    // The finished read of (id, flags) leaves the table; the caller holds the lock.
    void retire(const std::string& id, ImageReaderOpenFlag flags) {
        // At most one entry can match, since open adds one only after finding none under the same
        // lock. An entry that is already gone is no error.
        auto it = std::find_if(reads.begin(), reads.end(),
                               [&](const PendingRead& p) { return p.id == id && p.flags == flags; });
        if (it != reads.end()) reads.erase(it);
    }

    ~PendingReads() {
        std::list<std::future<void>> tasks;
        {
            // The futures come from std::async, so destroying one waits for its task, and each
            // task takes this lock to retire its read. They are therefore moved out first and
            // destroyed with the lock free; destroying them under the lock would hang.
            std::lock_guard guard(lock);
            tasks.swap(cleanupTasks);
        }
        tasks.clear();  // waits for the tasks still running, which need the list above
        reads.clear();
    }
};

PendingReads& pending() {
    static PendingReads state;
    return state;
}

std::mutex decoderLock;
ImageReader::Decoder& replacementDecoder() {
    static ImageReader::Decoder decoder;
    return decoder;
}

// Drops the last underscore and what follows it, so "/a/my_shot.cr2_77" gives "/a/my_shot.cr2" and
// underscores inside the name survive. cancel matches entries by path this way.
std::string pathOfId(const std::string& id) {
    const size_t cut = id.rfind('_');
    return cut == std::string::npos ? id : id.substr(0, cut);
}

// The slow thumbnail's read: a developed picture through the new opening method.
constexpr ImageReaderOpenFlag kHardThumbnailFlags =
    ImageReaderOpenFlag_ApplyRawDevelopment | ImageReaderOpenFlag_NewOpenMethod | ImageReaderOpenFlag_SlowThumbnail;
static_assert(uint32_t(kHardThumbnailFlags) == 0x61);

// Whether there is a file to read at the path, told without throwing: a symbolic-link loop or
// a folder the user may not enter is an answer, not an exception. NoError when there is.
ImageReaderErrorCode readableFile(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    // Tested before the error code, which may be set for a missing file too; the other order could
    // answer ReadFailed instead of FileNotFound.
    if (path.empty() || st.type() == std::filesystem::file_type::not_found) {
        writeDiagnosticf(std::source_location::current(), "no file at \"%s\"", path.c_str());
        return FileNotFound;
    }
    if (ec) {
        writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), ec.message().c_str());
        return ReadFailed;
    }
    if (st.type() == std::filesystem::file_type::directory) {
        writeDiagnosticf(std::source_location::current(), "%s is a folder, not an image file", path.c_str());
        return ReadFailed;
    }
    // A FIFO, a device or a socket would block the read or never end.
    if (st.type() != std::filesystem::file_type::regular) {
        writeDiagnosticf(std::source_location::current(), "%s is not a regular file", path.c_str());
        return ReadFailed;
    }
    // A regular file can still be closed to this user; access tells that before a decoder starts.
    if (::access(path.c_str(), R_OK) != 0) {
        writeDiagnosticf(std::source_location::current(), "%s cannot be read: %s", path.c_str(),
                         std::generic_category().message(errno).c_str());
        return ReadFailed;
    }
    return NoError;
}

// A FIFO, a device or a socket at the path (said once): every reader would block on it or
// never reach its end. Absent files and folders answer as each entry point always has.
bool isSpecialFile(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_type type = std::filesystem::status(path, ec).type();
    if (ec || type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular ||
        type == std::filesystem::file_type::directory)
        return false;
    writeDiagnosticf(std::source_location::current(), "%s is not a regular file", path.c_str());
    return true;
}

bool hasFlag(ImageReaderOpenFlag flags, ImageReaderOpenFlag bit) { return (uint32_t(flags) & uint32_t(bit)) != 0; }

// An empty result means that the picture keeps its size, which is the answer to (-1, -1).
// Otherwise a -1 side follows the picture: (512, -1) for 6000x4000 gives 512 * 4000 / 6000 = 341.
// The tests for a side above 0 keep the division from dividing by zero.
Size requestedSize(Size size, Size image) {
    if (size.width == -1 && size.height == -1) return {};
    if (size.width == -1 && image.height > 0) size.width = int(int64_t(size.height) * image.width / image.height);
    if (size.height == -1 && image.width > 0) size.height = int(int64_t(size.width) * image.height / image.width);
    return size;
}

ImagePtr imageOver(ImageDataPtr data, ImageMetadataPtr metadata) {
    return std::make_shared<Image>(std::make_shared<const ImageSource>(std::move(data), std::move(metadata)));
}

}  // namespace

ImageReader* ImageReader::instance() {
    static ImageReader reader;
    return &reader;
}

// Takes effect for decodes that start later; an empty Decoder brings the built-in choice back.
void ImageReader::setDecoder(Decoder decoder) {
    std::lock_guard guard(decoderLock);
    replacementDecoder() = std::move(decoder);
}

ImageReaderResult ImageReader::decode(const std::string& path, ImageReaderOpenFlag flags,
                                      const std::shared_ptr<bool>& cancel) {
    Decoder replacement;
    {
        std::lock_guard guard(decoderLock);
        // Copied under the lock and called without it, so a long decode does not hold up
        // setDecoder, and a decoder exchanged meanwhile stays alive until its call returns.
        replacement = replacementDecoder();
    }
    // A replacement takes over whatever kind of file comes. Without one, HEIC is asked first and
    // goes to the platform decoder even if the raw test matches too, then raw files, then the
    // rest.
    if (replacement) return replacement(path, flags, cancel);
    const bool raw = ExifReader::isRawImage(path);
    if (isHEIC(path)) {
        ImagePtr image;
        const int code = readOld(path, image);
        if (code != NoError)
            writeDiagnosticf(std::source_location::current(), "the platform decoder cannot read %s", path.c_str());
        return {image, ImageReaderErrorCode(code)};
    }
    if (raw) return readRaw(path, flags, cancel);
    return readNonRaw(path, flags);
}

ImageReaderResult ImageReader::open(const std::string& path, Size size, ImageReaderOpenFlag flags,
                                    std::shared_ptr<bool> cancel) {
    if (const ImageReaderErrorCode code = readableFile(path); code != NoError) return {nullptr, code};
    // The decode reads the file itself: a copy of its bytes beside the pixels is memory a large
    // bracket needs.
    FileProbe::of(path)->forgoBytes();
    // The correction and the resizing below work on float pixels.
    if (!size.isEmpty() || hasFlag(flags, ImageReaderOpenFlag_ChromaticAberration))
        flags = ImageReaderOpenFlag(uint32_t(flags) & ~uint32_t(ImageReaderOpenFlag_EightBitCodes));
    // The codes bit is cleared before the key is used, so a request with a size can share a read
    // with one that never asked for codes. The size itself is not part of the key.
    const std::string id = getFileID(path);
    PendingReads& state = pending();

    ImageReaderResult result;
    std::shared_future<ImageReaderResult> joined;
    std::shared_ptr<std::atomic<int>> joinerCount;
    std::promise<ImageReaderResult> promise;
    const std::shared_future<ImageReaderResult> future = promise.get_future().share();
    {
        // Search and insertion happen under one lock, so two callers with the same key cannot both
        // start a decode.
        std::lock_guard guard(state.lock);
        for (const PendingRead& r : state.reads)
            if (r.id == id && r.flags == flags) {
                joined = r.result;
                joinerCount = r.joiners;
                ++*joinerCount;
                break;
            }
        if (!joined.valid()) {
            // cancel and cancelAll reach a read through the flag in the table, so a read started
            // without one gets its own. The starter's flag is the one stored, and raising it asks
            // the read to stop for the joiners too.
            if (!cancel) cancel = std::make_shared<bool>(false);
            state.reads.push_back({id, size, flags, future, cancel});
        }
    }

    if (joined.valid()) {
        // Waits with the lock free. A joiner receives the starter's result, be it the same picture
        // object or the same error.
        result = joined.get();
        --*joinerCount;
    } else {
        // Whatever is thrown in here becomes a result. If an exception left the function instead,
        // the promise would be broken for the joiners and the entry would stay in the table for
        // later callers to find.
        try {
            result = decode(path, flags, cancel);
            if (result.error == NoError && result.image) {
                // A raw source marks each record it takes, on its own decoding thread, which may be
                // replacing the first one right now. Any other source's record was made by this
                // read and nobody else holds it yet.
                const ImageSourcePtr source = result.image->imageSource();
                if (!dynamic_cast<const ImageSourceRaw*>(source.get())) {
                    const ImageMetadataPtr held = source->metadata();
                    auto& record = const_cast<ImageMetadata&>(*held).exif;
                    record.developed = ImageSourceRaw::comesDeveloped(record, flags);
                }
                if (hasFlag(flags, ImageReaderOpenFlag_ChromaticAberration)) {
                    // The correction copies the pixels and the record as they are: a raw source
                    // still serving its preview would leave the result at preview size for good.
                    result.image->waitForFullRaw();
                    if (result.image->imageSource()->status() == LOAD_ERROR) {
                        writeDiagnosticf(std::source_location::current(), "%s: the full decode failed", path.c_str());
                        result = {nullptr, ReadFailed};
                    } else {
                        result.image = chromaticAberrationCorrectedCopy(result.image);
                    }
                }
            } else if (result.error == NoError) {
                result.error = ReadFailed;
            }
        } catch (const std::bad_alloc&) {
            // bad_alloc is also a std::exception, so its handler must stand first for
            // noteOutOfMemory to be reached.
            writeDiagnosticf(std::source_location::current(), "not enough memory to read %s", path.c_str());
            noteOutOfMemory();
            result = {nullptr, ReadFailed};
        } catch (const std::exception& e) {
            writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), e.what());
            result = {nullptr, ReadFailed};
        } catch (...) {
            writeDiagnosticf(std::source_location::current(), "%s: unknown exception", path.c_str());
            result = {nullptr, ReadFailed};
        }
        // Joiners are released with whatever happened, failures included.
        promise.set_value(result);
        result = future.get();

        std::lock_guard guard(state.lock);
        // Removes finished tasks only: destroying the future of a running one waits for it, and
        // that task may itself be waiting for the lock held here.
        state.cleanupTasks.remove_if([](std::future<void>& f) {
            return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        // A picture that is complete leaves the table at once: held there until a task came round,
        // it would keep every bracket of a side-by-side load in memory twice over its copies.
        if (!result.image || result.image->imageSource()->status() == FULL_LOADED) {
            state.retire(id, flags);
        } else {
            // The entry stays until the full decode is done, so that a later caller joins the read
            // instead of starting another. The future is stored because dropping it would wait for
            // the task on the spot, and launch::async makes the task run without being waited for.
            // `state` may be captured by reference, as its destructor waits for the tasks in the
            // list.
            state.cleanupTasks.push_back(std::async(std::launch::async, [id, flags, held = future, &state]() mutable {
                {
                    const ImageReaderResult r = held.get();
                    if (r.image) r.image->waitForFullRaw();
                }
                // The task's state lives until the next read prunes it: without this, its copy of
                // the result would keep the last picture read alive after every caller has let go.
                held = {};
                std::lock_guard g(state.lock);
                state.retire(id, flags);
            }));
        }
    }

    // Starter and joiners meet here, and each scales the shared picture to its own size. A failed
    // read passes through with its code.
    if (size.isEmpty() || !result.image) return result;
    const Size target = requestedSize(size, result.image->size());
    if (target.isEmpty()) return result;
    if (target.width <= 0 || target.height <= 0) {
        writeDiagnosticf(std::source_location::current(), "requested size %dx%d is not usable", size.width,
                         size.height);
        return {nullptr, InvalidSize};
    }
    ImageDataPtr resized = result.image->resize(target, Rect(), true);
    if (!resized) return {nullptr, ReadFailed};
    return {imageOver(resized, result.image->imageSource()->metadata()), result.error};
}

// Bytes in memory have no path, so there is no table entry, no file identity and no metadata
// beyond an empty record. The samples arrive as 16-bit values and are taken as sRGB.
ImageReaderResult ImageReader::open(const void* data, size_t length) {
    std::vector<uint16_t> px;
    Size size;
    if (const ImageReaderErrorCode code = magick::decodeBlob(data, length, px, size); code != NoError)
        return {nullptr, code};
    ImageDataPtr image = imageDataFrom16(px.data(), size, ImageDataColorProfileType_sRGB);
    if (!image) return {nullptr, ReadFailed};  // reported by the colour transform
    return {imageOver(std::move(image), std::make_shared<const ImageMetadata>()), NoError};
}

// Counts the waiting callers over all flag combinations of the file, without the one that started
// each read: three simultaneous callers of the same read give 2.
int ImageReader::joinedReads(const std::string& path) const {
    const std::string id = getFileID(path);
    PendingReads& state = pending();
    std::lock_guard guard(state.lock);
    int n = 0;
    for (const PendingRead& r : state.reads)
        if (r.id == id) n += r.joiners->load();
    return n;
}

// Raises the flags and returns without waiting; the entries leave the table through open as usual.
// Reads of the same path with different flags are all asked to stop.
void ImageReader::cancel(const std::string& path) {
    PendingReads& state = pending();
    std::lock_guard guard(state.lock);
    for (PendingRead& r : state.reads)
        if (pathOfId(r.id) == path) requestCancel(r.cancel);
}

void ImageReader::cancelAll() {
    PendingReads& state = pending();
    std::lock_guard guard(state.lock);
    for (PendingRead& r : state.reads) requestCancel(r.cancel);
}

// Copies the futures and waits on them with the lock free, since the reads need it to retire.
// Reads added after the copy are not waited for.
void ImageReader::waitForAllTasks() {
    std::vector<std::shared_future<ImageReaderResult>> futures;
    {
        PendingReads& state = pending();
        std::lock_guard guard(state.lock);
        for (const PendingRead& r : state.reads) futures.push_back(r.result);
    }
    for (auto& f : futures) {
        const ImageReaderResult r = f.get();
        if (r.image) r.image->waitForFullRaw();
    }
}

ImageReaderResult ImageReader::readRaw(const std::string& path, ImageReaderOpenFlag flags, std::shared_ptr<bool> cancel) {
    ImageReaderResult result;
    result.error = rawImageRead(path, result.image, flags, std::move(cancel));
    // Whatever a failing reader has put in the result is dropped, so an error never leaves here
    // together with a picture.
    if (result.error != NoError) result.image.reset();
    return result;
}

// Turns the exceptions of the raw readers into error codes. The path goes to them as a copy, not
// moved, because the handlers still print it and the DNG handler reads the file again by it.
ImageReaderErrorCode rawImageRead(std::string path, ImagePtr& out, ImageReaderOpenFlag flags,
                                  std::shared_ptr<bool> cancel) {
    try {
        // The fast road needs both the flag of the call and the RAW.fastOpening setting, which
        // counts as on when it is absent.
        if (hasFlag(flags, ImageReaderOpenFlag_FastRawOpening) && settings().get<bool>("RAW.fastOpening", true))
            return fastRawRead(path, out, flags, std::move(cancel));
        return classicRawRead(path, out, flags, std::move(cancel));
    } catch (const ImageSource::ImageSourceException& e) {
        writeDiagnosticf(std::source_location::current(), "%s: ImageSource exception: %s", path.c_str(), e.what());
        return ReadFailed;
    } catch (const RawImage::exception_t::DngIsNotRaw&) {
        zaze::cout << "DNG is not raw\n";
        // The file is a DNG without raw content, so the DNG reader takes over. An exception thrown
        // by it is not met by the handlers beside this one and goes on to the caller.
        return dngImageRead(path, out);
    } catch (const ImageProcessingStatus::cancelException&) {
        zaze::cout << "RawImage loading cancelled\n";
        return Cancelled;
    } catch (const std::exception& e) {
        writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), e.what());
        return ReadFailed;
    } catch (...) {
        writeDiagnosticf(std::source_location::current(), "%s: unknown error", path.c_str());
        return ReadFailed;
    }
}

ImageReaderErrorCode fastRawRead(std::string path, ImagePtr& out, ImageReaderOpenFlag flags,
                                 std::shared_ptr<bool> cancel) {
    // The picture is handed out over a source that may still be serving a preview, which is why
    // open and waitForAllTasks call waitForFullRaw. On LOAD_ERROR `out` stays untouched and the
    // code tells why.
    auto source = std::make_shared<const ImageSourceRaw>(std::move(path), flags, std::move(cancel));
    if (source->status() != LOAD_ERROR) out = std::make_shared<Image>(std::shared_ptr<const ImageSource>(source));
    return source->getOpenError();
}

ImageReaderErrorCode classicRawRead(std::string path, ImagePtr& out, ImageReaderOpenFlag flags,
                                    std::shared_ptr<bool> cancel) {
    const RawDecoding& decoding = rawDecoding();
    // The runtime errors thrown here and below become ReadFailed in rawImageRead, which adds the
    // path to the report.
    if (!decoding.makeDecoder) throw std::runtime_error("no raw decoder in this build");
    std::shared_ptr<RawImage> decoder = decoding.makeDecoder(std::move(cancel));
    decoder->open(path, int(flags), 1);
    if (!decoder->rawData) throw std::runtime_error("no sensor data in " + path);
    Rect region = decoder->rawData->visibleRect;
    // Without a visible rectangle the whole sensor area is rendered. The buffer below is made to
    // the size of the region, which render then fills.
    if (region.isEmpty()) region = Rect(0, 0, decoder->rawData->width, decoder->rawData->height);
    auto data = std::make_shared<ImageData>(Size(region.width, region.height), ImageDataColorProfileType_KelvraRGB);
    decoder->render(region, data.get(), hasFlag(flags, ImageReaderOpenFlag_FirstRender),
                    hasFlag(flags, ImageReaderOpenFlag_FineDenoise), hasFlag(flags, ImageReaderOpenFlag_ThirdRender),
                    nullptr);
    // Development works on the pixels in `data`, so it comes before they are wrapped as the source
    // of a picture.
    if (hasFlag(flags, ImageReaderOpenFlag_ApplyRawDevelopment))
        ImageSourceRaw::applyRawDevelop(data, decoder->exifData, hasFlag(flags, ImageReaderOpenFlag_RawDevelopmentOption));
    out = imageOver(data, std::make_shared<const ImageMetadata>(decoder->exifData, decoder->exifTags));
    return NoError;
}

Size rawImageGetSize(const std::string& path) { return rawImageGetSize(path, nullptr); }

Size rawImageGetSize(const std::string& path, const std::vector<uint8_t>* bytes) {
    const std::shared_ptr<LibRaw> raw = makeRawHandle();
    // A file that cannot be opened gives an empty size. The bytes are optional and may be null, as
    // in the overload above.
    if (openRawFile(*raw, path, bytes) != LIBRAW_SUCCESS) return {};
    return ImageSourceRaw::getSize(raw.get());
}

// Asks for the file's own size, since open does the scaling; this also leaves the direct JPEG road
// of ImageMagickReader available, which takes full-size requests only. A reader is made for each
// call because it holds the result of one read.
ImageReaderResult ImageReader::readNonRaw(const std::string& path, ImageReaderOpenFlag flags) {
    ImageMagickReader reader;
    const int code = reader.openImage(path, Size(), flags);
    if (code != NoError) return {nullptr, ImageReaderErrorCode(code)};
    return {reader.getOpenedImage(), NoError, reader.getOpenedCodes()};
}

bool ImageReader::isRawImageFile(std::string path) const { return ExifReader::isRawImage(std::move(path)); }

bool ImageReader::isDngImageFile(std::string path) const { return isDNG(path); }

bool ImageReader::isHEIC(std::string path) const { return getFileExtension(path) == "heic"; }

std::set<std::string> ImageReader::allSupportedFormats() const {
    std::set<std::string> all = supportedRAWFormats();
    all.insert(supportedJPGFormats().begin(), supportedJPGFormats().end());
    all.insert(supportedTIFFFormats().begin(), supportedTIFFFormats().end());
    return all;
}

std::set<std::string> ImageReader::rawSupportedFormats() const { return supportedRAWFormats(); }

std::shared_ptr<const Exiv2::ExifData> ImageReader::readExif(const std::string& path) const {
    return isSpecialFile(path) ? nullptr : getExif(path);
}

ImageMetadataPtr ImageReader::readMetadata(const std::string& path) const {
    return isSpecialFile(path) ? nullptr : createImageMetadata(path);
}

std::shared_ptr<QuarnelExifData> ImageReader::readQuarnelExif(const std::string&) const {
    return std::make_shared<QuarnelExifData>();
}

// Null means that the quick road has nothing to offer: the file is special, neither JPEG nor raw,
// or its reader failed. getThumbnail then goes the slow way. For a file that is not special,
// metadata is filled in before the kind of file is looked at.
ImageDataPtr ImageReader::getThumbnailQuickly(const std::string& path, Size size, ImageMetadataPtr* metadata,
                                              std::shared_ptr<bool> cancel) {
    if (size == Size(-1, -1)) size = Size(512, -1);
    if (isSpecialFile(path)) return nullptr;
    try {
        if (metadata) *metadata = createImageMetadata(path);
        const std::string ext = getFileExtension(path);
        if (ext == "jpeg" || ext == "jpg") return JpegThumbnailReader(path, size).process();
        if (ExifReader::isRawImage(path)) {
            RawThumbnailReader reader(path, size);
            reader.setCancelFlag(cancel);
            return reader.process();
        }
    } catch (const std::exception& e) {
        writeDiagnosticAs("ImageReader: getThumbnailQuickly:", std::string("exception: ") + e.what());
    } catch (...) {
        writeDiagnosticAs("ImageReader: getThumbnailQuickly:", "exception");
    }
    return nullptr;
}

ImageDataPtr ImageReader::getThumbnailHardly(const std::string& path, Size size, ImageMetadataPtr* metadata,
                                             std::shared_ptr<bool> cancel) {
    // open takes (-1, -1) as the picture's own size, so a width of 512 is put in its place.
    if (size == Size(-1, -1)) size = Size(512, -1);
    // open reports its own failures, with the file and the cause.
    const ImageReaderResult r = open(path, size, kHardThumbnailFlags, std::move(cancel));
    if (r.error != NoError || !r.image) return nullptr;
    if (metadata) *metadata = r.image->imageSource()->metadata();
    const ImageDataPtr data = r.image->imageData(Size(), Rect(), false);
    // The picture may still be shared with callers that joined the read, so the caller gets pixels
    // of its own.
    return data ? data->copy() : nullptr;
}

ImageDataPtr ImageReader::getThumbnail(const std::string& path, Size size, ImageMetadataPtr* metadata,
                                       std::shared_ptr<bool> cancel) {
    if (isSpecialFile(path)) return nullptr;
    // HEIC is left to the platform decoder altogether; for other files a null from the quick road
    // leads to a read through open.
    if (isHEIC(path)) return getThumbnailOld(path, size);
    if (ImageDataPtr quick = getThumbnailQuickly(path, size, metadata, cancel)) return quick;
    return getThumbnailHardly(path, size, metadata, cancel);
}

ImageDataPtr ImageReader::getThumbnail(const std::string& path, int side, ImageMetadataPtr* metadata,
                                       std::shared_ptr<bool> cancel) {
    // The side is the width, and the height follows: 256 for a 3000x4000 portrait asks for
    // 256x341.
    return getThumbnail(path, Size(side, -1), metadata, std::move(cancel));
}

Size ImageReader::getImageSize(const std::string& path) {
    if (isSpecialFile(path)) return {};
    // The probe is held: a file it does not keep (one that changed, or gone) is probed afresh,
    // and its ping and bytes live only as long as the probe.
    const std::shared_ptr<FileProbe> probe = FileProbe::of(path);
    return probe->imageSize([&]() -> Size {
        if (isHEIC(path)) return getImageSizeOld(path);
        if (ExifReader::isRawImage(path)) {
            const auto bytes = probe->bytes();
            // DNG files are told apart inside the raw branch. The probe may have no bytes to give,
            // and the size is then read by path.
            if (isDNG(path)) return bytes ? dngImageGetSize(path, *bytes) : dngImageGetSize(path);
            return rawImageGetSize(path, bytes.get());
        }
        Size size;
        int orientation = 1;
        if (readsHighDynamicRangeDirectly(path)) {
            // ImageMagick knows only one of Radiance's eight scanline orders.
            size = highDynamicRangeSize(path);
        } else {
            const FileProbe::Ping& ping = probe->ping();
            if (!ping.ok) {
                writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), ping.error.c_str());
                return {};
            }
            size = Size(ping.width, ping.height);
            orientation = ping.orientation;
        }
        if (size.width <= 0 || size.height <= 0) return {};
        // The EXIF orientation decides, as it does when the file is opened.
        if (auto meta = createImageMetadata(path); meta && meta->exifData && !meta->exifData->empty()) {
            auto it = meta->exifData->findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
            // The tag replaces the orientation from the ping; without a tag that one stays, or 1
            // for the float formats.
            if (it != meta->exifData->end() && it->count() > 0) orientation = int(it->toLong(0));
        }
        // A 4000x3000 file that is shown after a quarter turn is reported as 3000x4000, the size
        // it has once opened.
        return ThumbnailReader::viceVersa(orientation) ? Size(size.height, size.width) : size;
    });
}

int ImageReader::getPreciseColorDepth(const std::string& path) {
    if (isSpecialFile(path)) return 0;
    if (ExifReader::isRawImage(path) && !isHEIC(path)) {
        const auto raw = newRawHandle();
        openRawFile(*raw, path);  // a file it cannot open has maximum 0
        const double maximum = raw->imgdata.color.maximum;
        // The highest sample value gives the number of bits: 16383 gives log2(16384) = 14, and
        // 15000 gives 13.87, rounded up to 14. A maximum of 0 gives 0, the answer for an unknown
        // depth.
        return maximum > 0 ? int(std::ceil(std::log2(maximum + 1))) : 0;
    }
    magick::initialize();
    Magick::Image image;
    // What ImageMagick cannot ping, the platform decoder may still know (HEIC).
    if (std::string error; !magick::ping(image, path, error, "Image Magick warning: ")) {
        const int depth = getColorDepthMac(path);
        if (depth == 0) writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), error.c_str());
        return depth;
    }
    return image.isValid() ? int(image.depth()) : getColorDepthMac(path);
}

int ImageReader::getColorDepth(const std::string& path) {
    // Rounds up to whole bytes: 12 and 14 bits both become 16, 8 stays 8, and 0 stays 0.
    return int(std::ceil(float(getPreciseColorDepth(path)) * 0.125f)) * 8;
}

bool ImageReader::writeHDRImage(ImageDataPtrConst image, const std::string& path) {
    if (!image) return false;
    // Radiance pictures are linear by definition, as every reader (this one too) takes them.
    const ImageDataColorProfileType to =
        getStandartProfile(path) ? ImageDataColorProfileType_LinearSRGB : ImageDataColorProfileType_sRGB;
    // Pixels already in the target's colour space are written as they are. Working-space pixels
    // for EXR and HDR take the dedicated linear conversion, other pairs go through convertedCopy,
    // and a null from either ends the write before a file is touched.
    ImageDataPtrConst pixels = image;
    if (image->colorProfileType() == ImageDataColorProfileType_KelvraRGB && to == ImageDataColorProfileType_LinearSRGB) {
        pixels = linearFromWorkingSpace(*image);  // keeps the merged values above 1
        if (!pixels) return false;
    } else if (image->colorProfileType() != to) {
        pixels = convertedCopy(*image, to);
        if (!pixels) return false;
    }
    return ImageMagickReader::writeHDRImageToFile(pixels, path);
}

}  // namespace vexa
