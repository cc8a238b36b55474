/*
 * Turns a JPEG file, or the preview inside a raw, into upright sRGB pixel data. process() fixes
 * the sequence: the subclass fills `image`, reports its orientation and whether the turn still
 * applies, and the pixels are converted at whatever size `image` then has. `wantedSize` begins as
 * the request and is overwritten with the completed size, so a second process() call would start
 * from the first one's result. JPEG data from either source goes through fastOpenJpeg(), which has
 * Epeg scale while decoding; raw bitmaps are taken whole and scaled by resize().
 */
#include <vexa/io/ThumbnailReader.h>

#include <limits>

#include <libraw/libraw.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/image/model/CancelFlag.h>
#include <vexa/io/Epeg.h>
#include <vexa/io/FileProbe.h>
#include <vexa/io/RawDecoding.h>
#include <vexa/utils/Files/FileUtils.h>
#include <vexa/io/MagickAdapter.h>
#include <vexa/io/WorkingSpace.h>
#include <vexa/utils/Log/Log.h>

namespace vexa {

namespace {
// Adapts LibRaw's enum-typed callback signature to the plain int one, which lets the header do
// without LibRaw's own.
int progressTrampoline(void* data, LibRaw_progress stage, int iteration, int expected) {
    return RawThumbnailReader::libraw_progress_callback(data, int(stage), iteration, expected);
}
}  // namespace

void ThumbnailReader::completeSize(const Size& source, Size& wanted) {
    if (wanted.isEmpty() || source.width <= 0 || source.height <= 0) {
        wanted = source;
        return;
    }
    const int m = std::max(wanted.width, wanted.height);
    if (m <= 0 || m >= std::max(source.width, source.height)) {
        wanted = source;
        return;
    }
    // A 6000x4000 source with 300x300 wanted gives m = 300 and 300x200. The product is widened
    // because two int sides can overflow 32 bits.
    wanted = source.height < source.width ? Size(m, int(int64_t(source.height) * m / source.width))
                                          : Size(int(int64_t(source.width) * m / source.height), m);
    // The division can round a thin picture's short side to zero: 5000x10 at m = 100 gives 10 *
    // 100 / 5000 = 0, raised to 1.
    wanted.width = std::max(wanted.width, 1);
    wanted.height = std::max(wanted.height, 1);
}

ImageDataPtr ThumbnailReader::process() {
    magick::initialize();
    try {
        if (!obtainThumbnailImage()) return nullptr;
        // Asked only after the preview is obtained: the raw reader takes its orientation from the
        // handle opened there.
        const OrientationType o = getOrientation();
        if (checkOrientation()) rotate(o);
        // The pixels are read at the size the preview has now, whatever turning it got.
        wantedSize = Size(int(image.columns()), int(image.rows()));
        if (wantedSize.width <= 0 || wantedSize.height <= 0) return nullptr;
        const auto px = magick::pixels16(image, "RGB");
        return imageDataFrom16(px.data(), wantedSize, ImageDataColorProfileType_sRGB);
    } catch (const std::exception& e) {
        writeDiagnostic(e.what());
        return nullptr;
    }
}

bool ThumbnailReader::fastOpenJpeg(_Epeg_Image* handle) {
    Size size = wantedSize;
    completeSize(sourceSize, size);
    wantedSize = size;
    epeg_decode_size_set(handle, size.width, size.height);
    const void* pixels = epeg_pixels_get_as_RGB8(handle, 0, 0, size.width, size.height);
    if (!pixels) return false;
    bool ok = true;
    try {
        image = Magick::Image(size_t(size.width), size_t(size.height), "RGB", Magick::CharPixel, pixels);
    } catch (const Magick::Exception& e) {
        writeDiagnosticf(std::source_location::current(), "Can't extract RAW JPEG thumbnail: %s", e.what());
        ok = false;
    }
    epeg_pixels_free(handle, pixels);
    return ok;
}

void ThumbnailReader::resize() {
    try {
        Magick::Geometry g{size_t(wantedSize.width), size_t(wantedSize.height)};
        g.aspect(true);
        g.fillArea(true);
        image.resize(g);
    } catch (const Magick::Exception& e) {
        // A failed resize is only logged; process() takes the size from `image` itself, so size
        // and pixels still agree.
        writeDiagnosticf(std::source_location::current(), "Can't resize RAW JPEG thumbnail: %s", e.what());
    }
}

bool JpegThumbnailReader::obtainThumbnailImage() {
    // From the probe's bytes while it holds them (the file was just asked about), so a photo's
    // thumbnails do not open it again; otherwise from the file.
    const auto held = heldBytesOf(path);
    // Epeg takes the length as an int, so larger buffers go through the path instead. `held` stays
    // in scope until the handle is closed.
    Epeg_Image* handle = held && !held->empty() && held->size() <= size_t(std::numeric_limits<int>::max())
                             ? epeg_memory_open(held->data(), int(held->size()))
                             : epeg_file_open(path.c_str());
    if (!handle) return false;
    epeg_size_get(handle, &sourceSize.width, &sourceSize.height);
    const bool ok = fastOpenJpeg(handle);
    epeg_close(handle);
    return ok;
}

OrientationType JpegThumbnailReader::getImageOrientation(const std::string& path) {
    const auto held = FileProbe::of(path);  // its ping lives as long as it does
    const FileProbe::Ping& probe = held->ping();
    if (!probe.ok) {
        writeDiagnosticf(std::source_location::current(), "Error obtaining orientation: %s", probe.error.c_str());
        // 0 matches no case when the orientation is applied, so the preview is still delivered,
        // unturned.
        return 0;
    }
    return OrientationType(probe.orientation);
}

void JpegThumbnailReader::applyOrientationToJpegThumbImage(OrientationType orientation, Magick::Image& image) {
    // EXIF codes; positive angles turn clockwise. For 5 the turn takes (x, y) to (h-1-y, x) and
    // the mirror takes that to (y, x), a transpose. Mirroring before turning would produce the
    // result of 7 instead.
    switch (orientation) {
        case 2: image.flop(); break;
        case 3: image.rotate(180); break;
        case 4: image.flip(); break;
        case 5: image.rotate(90); image.flop(); break;
        case 6: image.rotate(90); break;
        case 7: image.rotate(-90); image.flop(); break;
        case 8: image.rotate(-90); break;
        default: break;
    }
}

RawThumbnailReader::RawThumbnailReader(std::string p, Size wanted) : ThumbnailReader(std::move(p), wanted) {}

// With a handle given, obtainThumbnailImage() skips the opening and the progress handler installed
// with it, so setCancelFlag() does not act on such a reader.
RawThumbnailReader::RawThumbnailReader(std::shared_ptr<LibRaw> opened, Size wanted)
    : ThumbnailReader(std::string(), wanted), raw(std::move(opened)) {}

RawThumbnailReader::~RawThumbnailReader() = default;

// `data` is the address of the reader's `cancel` member; a non-zero return makes LibRaw abandon
// the operation.
int RawThumbnailReader::libraw_progress_callback(void* data, int, int, int) {
    const auto* flag = static_cast<const std::shared_ptr<bool>*>(data);
    return flag && isCancelRequested(*flag) ? -1 : 0;
}

bool RawThumbnailReader::obtainThumbnailImage() {
    if (!raw) {
        raw = makeRawHandle();
        raw->set_progress_handler(&progressTrampoline, &cancel);
        // From the probe's bytes while it holds them (the file was just asked about).
        bytes = heldBytesOf(path);
        // A request cancelled beforehand never opens the file, and shares the result code of one
        // cancelled midway.
        const int rc = isCancelRequested(cancel) ? LIBRAW_CANCELLED_BY_CALLBACK
                                                 : openRawFile(*raw, path, bytes.get());
        if (rc == LIBRAW_CANCELLED_BY_CALLBACK) {
            LogComment("%s", "Thumbnail reading cancelled by user");
            return false;
        }
        if (rc != LIBRAW_SUCCESS) return false;
    }
    // A reference, so the format, data and length read below are those unpack_thumb() leaves
    // behind; `sourceSize` is copied before that call.
    const libraw_thumbnail_t& t = raw->imgdata.thumbnail;
    sourceSize = Size(int(t.twidth), int(t.theight));
    if (raw->unpack_thumb() != LIBRAW_SUCCESS) return false;
    // Both sides must reach the request: for 300x300, a 400x250 preview is refused.
    if (sourceSize.width < wantedSize.width || sourceSize.height < wantedSize.height) return false;
    if (t.tformat == LIBRAW_THUMBNAIL_BITMAP) {
        // Three bytes per pixel must be present before Magick reads them: 160x120 needs 57600.
        if (!t.thumb || sourceSize.width <= 0 || sourceSize.height <= 0 ||
            uint64_t(t.tlength) < uint64_t(sourceSize.area()) * 3)
            return false;
        try {
            image = Magick::Image(size_t(sourceSize.width), size_t(sourceSize.height), "RGB", Magick::CharPixel, t.thumb);
        } catch (const Magick::Exception& e) {
            writeDiagnosticf(std::source_location::current(), "Can't extract RAW BITMAP thumbnail: %s", e.what());
            return false;
        }
        completeSize(sourceSize, wantedSize);
        resize();
        return true;
    }
    if (t.tformat == LIBRAW_THUMBNAIL_JPEG) {
        if (!t.thumb || t.tlength == 0 || t.tlength > INT32_MAX) return false;
        Epeg_Image* handle = epeg_memory_open(reinterpret_cast<const unsigned char*>(t.thumb), int(t.tlength));
        if (!handle) return false;
        // The header's size is the truth; LibRaw's figures can be missing for JPEG previews.
        epeg_size_get(handle, &sourceSize.width, &sourceSize.height);
        const bool ok = fastOpenJpeg(handle);
        epeg_close(handle);
        return ok;
    }
    return false;
}

OrientationType RawThumbnailReader::getOrientation() { return raw ? OrientationType(raw->imgdata.sizes.flip) : 0; }

// Tells whether the preview still lies as the sensor frame does, by comparing landscape with
// portrait. For a 6000x4000 frame, a 160x120 preview gets the turn, while a 120x160 one counts as
// turned already and is left alone. Square counts as not landscape.
bool RawThumbnailReader::checkOrientation() {
    if (!raw) return false;
    int sw = raw->imgdata.sizes.width, sh = raw->imgdata.sizes.height;
    if (const RawDecoding& d = rawDecoding(); d.fujiSize)
        if (const Size fuji = d.fujiSize(*raw); fuji.width != 0) {
            sw = fuji.width;
            sh = fuji.height;
        }
    return (image.columns() > image.rows()) == (sw > sh);
}

void RawThumbnailReader::rotate(OrientationType orientation) {
    if (getFileExtension(path) == "dcr") return;
    applyOrientationToRawThumbImage(orientation, image);
}

// Not interchangeable with the EXIF version: 5 is a plain turn here but includes a mirror there.
void RawThumbnailReader::applyOrientationToRawThumbImage(int flip, Magick::Image& image) {
    // LibRaw's flip codes: 3 half turn, 5 quarter turn left, 6 quarter turn right.
    switch (flip) {
        case 3: image.rotate(180); break;
        case 5: image.rotate(270); break;
        case 6: image.rotate(90); break;
        default: break;
    }
}

}  // namespace vexa
