/*
 * Rewrites a TIFF file with Deflate compression. Each page is decoded row by row and written to a
 * temporary file beside the source, together with the tags copyPage names; other tags are not
 * carried over. The source is only read until every page has been copied, and then the new file is
 * moved over it. One page that cannot be copied makes the whole call fail, and the temporary file
 * is removed.
 */
#include "HelperProjects/TiffZipHelper/TiffDeflate.h"

#include <Platform/Files/ReplacedFile.h>
#include <Platform/ImageIO/ImageWriter.h>

#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// Returning non-zero tells libtiff the message is dealt with, so its global handler does not print
// it too. Failures still show in the return values.
int silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* open(const std::string& path, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, silent, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, silent, nullptr);
    TIFF* tif = TIFFOpenExt(path.c_str(), mode, options);
    // The open file has its own copy of the handlers, so the options can go at once, whether or
    // not the open succeeded.
    TIFFOpenOptionsFree(options);
    return tif;
}

// A tag the source lacks counts as success. T must be the type libtiff keeps for the tag, because
// TIFFGetField writes through an untyped pointer.
template <class T>
bool copyTag(TIFF* in, TIFF* out, uint32_t tag) {
    T value{};
    return !TIFFGetField(in, tag, &value) || TIFFSetField(out, tag, value);
}

bool copyPage(TIFF* in, TIFF* out) {
    // The scanline calls below work on strips only, so tiled pages are refused.
    if (TIFFIsTiled(in)) return false;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, planar = PLANARCONFIG_CONTIG, photometric = 0;
    if (!TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bits) ||
        !TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
        !TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric))
        return false;
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
    // Separate planes would need a pass for each sample, while the loop below reads only sample 0.
    if (width == 0 || height == 0 || planar != PLANARCONFIG_CONTIG) return false;
    // Pixels a JPEG-compressed page stores as YCbCr come back as RGB.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(in, TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR) {
        // Must come before TIFFScanlineSize, so that the row buffer is sized for RGB and not for
        // the stored YCbCr.
        TIFFSetField(in, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        photometric = PHOTOMETRIC_RGB;
    }
    // The order matters: TIFFDefaultStripSize works from the size and sample layout, so those are
    // set before it.
    bool ok = TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(out, TIFFTAG_IMAGELENGTH, height) &&
              TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bits) && TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samples) &&
              TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric) &&
              TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
              TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(out, 0));
    ok = ok && copyTag<uint16_t>(in, out, TIFFTAG_SAMPLEFORMAT) && copyTag<uint16_t>(in, out, TIFFTAG_ORIENTATION) &&
         copyTag<uint16_t>(in, out, TIFFTAG_RESOLUTIONUNIT) && copyTag<float>(in, out, TIFFTAG_XRESOLUTION) &&
         copyTag<float>(in, out, TIFFTAG_YRESOLUTION);
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (ok && TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &extraCount, &extra))
        ok = TIFFSetField(out, TIFFTAG_EXTRASAMPLES, extraCount, extra);
    uint32_t iccSize = 0;
    void* icc = nullptr;
    if (ok && TIFFGetField(in, TIFFTAG_ICCPROFILE, &iccSize, &icc)) ok = TIFFSetField(out, TIFFTAG_ICCPROFILE, iccSize, icc);
    for (uint32_t tag : {uint32_t(TIFFTAG_MAKE), uint32_t(TIFFTAG_MODEL), uint32_t(TIFFTAG_SOFTWARE),
                         uint32_t(TIFFTAG_DATETIME), uint32_t(TIFFTAG_ARTIST), uint32_t(TIFFTAG_COPYRIGHT)}) {
        const char* text = nullptr;
        if (ok && TIFFGetField(in, tag, &text) && text) ok = TIFFSetField(out, tag, text);
    }
    // The predictor belongs to the codec, so it can be set only after the compression. It stores
    // differences between neighbouring pixels: 100, 101, 103 becomes 100, 1, 2, which deflates
    // better.
    if (ok && (bits == 8 || bits == 16)) ok = TIFFSetField(out, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    const tmsize_t rowBytes = TIFFScanlineSize(in);
    if (rowBytes <= 0) return false;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (uint32_t y = 0; ok && y < height; ++y)
        ok = TIFFReadScanline(in, row.data(), y, 0) == 1 && TIFFWriteScanline(out, row.data(), y, 0) == 1;
    // Finishes this page and leaves out ready for the next, whose tags are then set afresh.
    return ok && TIFFWriteDirectory(out) == 1;
}

}  // namespace

bool resaveTiffWithDeflate(const std::string& path) {
    TIFF* in = open(path, "r");
    if (!in) return false;
    const std::string temp = imageio::temporaryPathBeside(path);
    if (temp.empty()) {
        TIFFClose(in);
        return false;
    }
    // Big files stay big: keep the classic form only when the source has it.
    TIFF* out = open(temp, TIFFIsBigEndian(in) ? (TIFFIsBigTIFF(in) ? "w8b" : "wb") : (TIFFIsBigTIFF(in) ? "w8l" : "wl"));
    bool ok = out != nullptr;
    // Opening the file has already read the first page's directory, so copying comes before
    // advancing.
    do {
        ok = ok && copyPage(in, out);
    } while (ok && TIFFReadDirectory(in));
    // Both files are closed before the move, as closing out is what writes its remaining data.
    TIFFClose(in);
    if (out) TIFFClose(out);
    if (ok) ok = files::moveOverKeepingPermissions(temp, path);
    // Also reached when the move itself fails, so no temporary file is left behind.
    if (!ok) std::remove(temp.c_str());
    return ok;
}
