/*
 * Writes debug pictures as TIFF through libtiff and forwards the older reading calls to
 * ImageReaderObjCHelper. A dump is checked first, then its colour space selects the embedded
 * profile, and the encoder runs on a temporary path supplied by writeFileSafely. Failures in the
 * encoder travel up as a plain false.
 */
#include <vexa/image/io/osx/ImageReaderMac.h>

#include <tiffio.h>

#include <algorithm>
#include <vector>

#include <vexa/color/EmbeddedProfiles.h>
#include <vexa/image/io/osx/ImageReaderObjCHelper.h>
#include <vexa/utils/Files/SafeWrite.h>

namespace vexa {

namespace {

// Silences libtiff for this file only: a failed debug dump is reported by the result.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

unsigned char toByte(float v) {
    // NaN fails both comparisons and becomes 0.
    const float c = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
    // Truncates after limiting: 0.5 gives 127.5 and so 127, 2.0 gives 255, and only values that
    // reach 1.0 get 255.
    return static_cast<unsigned char>(c * 255.0f);
}

bool writeTiff(const ImageData& image, const void* profile, size_t profileSize, const std::string& path) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return false;
    // The handlers belong to this one open call, so libtiff's process-wide handlers, which other
    // code may rely on, stay as they are.
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    TIFF* tif = TIFFOpenExt(path.c_str(), "w", options);
    // libtiff has taken what it needs from the options once the open call returns, whether or not
    // it succeeded.
    TIFFOpenOptionsFree(options);
    if (!tif) return false;

    const uint32_t w = uint32_t(image.width()), h = uint32_t(image.height());
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    // The chain stops at the first refused tag. Order matters: the sample count must be set before
    // the extra sample is declared, and the default strip size is worked out from the width, depth
    // and layout set before it.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4) &&
              TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0)) &&
              TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(profileSize), profile);
    // One buffer of 4 bytes per pixel serves all the rows, since each is handed to libtiff before
    // the next is filled.
    std::vector<unsigned char> row(size_t(w) * 4);
    for (uint32_t y = 0; ok && y < h; ++y) {
        const PixelRGB<float>* src = image.row(int(y));
        for (uint32_t x = 0; x < w; ++x) {
            row[4 * x] = toByte(src[x].r);
            row[4 * x + 1] = toByte(src[x].g);
            row[4 * x + 2] = toByte(src[x].b);
            row[4 * x + 3] = 255;
        }
        ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    // TIFFClose returns nothing, so data still buffered is flushed first; otherwise a full disk
    // could go unnoticed here.
    if (ok) ok = TIFFFlush(tif) == 1;
    TIFFClose(tif);
    return ok;
}

}  // namespace

bool ImageReaderMac::writeToFile(ImageDataPtrConst image, const std::string& path) {
    if (!image || image->width() <= 0 || image->height() <= 0 || path.empty()) return false;
    const ImageDataColorProfileType type = image->colorProfileType();
    if (type != ImageDataColorProfileType_sRGB && type != ImageDataColorProfileType_KelvraRGB) return false;
    const void* profile = nullptr;
    const size_t profileSize = getEmbeddedColorProfile(profile, type);
    if (!profile || profileSize == 0) return false;

    // A failed dump leaves an earlier file of that name as it was.
    std::string error;
    // The text in `error` is dropped; the caller learns only whether the dump succeeded.
    return writeFileSafely(path, [&](const std::string& temporary) { return writeTiff(*image, profile, profileSize, temporary); },
                           error);
}

// Gives 0 on success and 4 when nothing could be read; in that case `image` is reset to null,
// losing what it held.
int readOld(const std::string& path, std::shared_ptr<Image>& image) {
    image = ImageReaderObjCHelper::extractFromURL(path, false);
    return image ? 0 : 4;
}

Size getImageSizeOld(const std::string& path) { return ImageReaderObjCHelper::getImageSize(path); }

ImageDataPtr getThumbnailOld(const std::string& path, Size size) {
    // Only the longer side is passed on: a request for 200 x 100 asks for 200, so the shape of the
    // requested box has no effect.
    return ImageReaderObjCHelper::getThumbnail(path, double(std::max(size.width, size.height)));
}

int getColorDepthMac(const std::string& path) { return ImageReaderObjCHelper::getColorDepthAtURL(path); }

}  // namespace vexa

// A constant answer under an unmangled C name: callers always take the path for a key that isn't
// pressed.
extern "C" bool isShiftPressed() { return false; }
