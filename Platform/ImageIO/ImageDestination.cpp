/*
 * Collects images and writes them to a path or into a byte vector. Finalizing checks the list,
 * then chooses the route: plain TIFF and JPEG files are built in a temporary file and moved over
 * the target, images with properties or of other types go to the general writer, and output to
 * memory is encoded into a temporary file and read back. The routes meet in one function that
 * encodes to a given path. Images must be added before finalizing, and the caller's vector has to
 * live until then.
 */
#include <Platform/ImageIO/ImageDestination.h>

#include <Platform/Files/ReplacedFile.h>
#include <Platform/ImageIO/ImageWriter.h>
#include <Platform/ImageIO/JpegWriter.h>

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace imageio {

namespace {

// Silences libtiff here: a failed write is reported by the result.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Appends one page to the open TIFF. The format and buffer checks come before the first tag is
// set, so an image that cannot be written is refused without touching `tif`.
bool writeTiffPage(TIFF* tif, const Image& image, bool jpeg, double quality) {
    const size_t bits = image.bitsPerComponent;
    if ((bits != 8 && bits != 16) || image.floatComponents || image.colorModel != ColorModel::RGB) return false;
    const size_t components = image.componentsPerPixel();
    if (components != 3 && components != 4) return false;
    // The bytes that hold samples, without padding: 100 pixels of four 16-bit components make 800.
    // bytesPerRow may be larger, but not smaller.
    const size_t rowBytes = image.width * components * bits / 8;
    if (image.width == 0 || image.height == 0 || image.bytesPerRow < rowBytes ||
        image.pixels.size() < image.bytesPerRow * image.height)
        return false;
    // JPEG in a TIFF holds 8-bit samples only: 16-bit ones (a raw's decode) stay whole, in LZW.
    jpeg = jpeg && bits == 8;
    const uint32_t w = uint32_t(image.width), h = uint32_t(image.height);
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits)) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(components)) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, jpeg ? COMPRESSION_JPEG : COMPRESSION_LZW);
    // libtiff takes whole numbers: 0.9 becomes 90, and the clamp turns 0 into 1 and anything above
    // 1.0 into 100. The tag belongs to the JPEG codec, so the compression has to be set before it.
    if (ok && jpeg) ok = TIFFSetField(tif, TIFFTAG_JPEGQUALITY, std::clamp(int(quality * 100 + 0.5), 1, 100));
    // JPEG strips are whole multiples of the 8- or 16-row block.
    ok = ok && TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, jpeg ? 16u : TIFFDefaultStripSize(tif, 0));
    if (ok && components == 4) ok = TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    if (ok && !image.iccProfile.empty())
        ok = TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(image.iccProfile.size()), image.iccProfile.data());
    // libtiff takes samples in the machine's order; a bitmap stored the other way round is turned.
    const bool swap = bits == 16 && (std::endian::native == std::endian::little ? image.byteOrder == ByteOrder::Big16
                                                                               : image.byteOrder == ByteOrder::Little16);
    // Each row passes through this buffer because the image is const and shared, while swapping
    // has to change bytes. It also leaves the padding behind.
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t y = 0; ok && y < h; ++y) {
        std::memcpy(row.data(), image.pixels.data() + size_t(y) * image.bytesPerRow, row.size());
        if (swap)
            for (size_t i = 0; i + 1 < row.size(); i += 2) std::swap(row[i], row[i + 1]);
        ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    // Ends this page, so that the next call on the same file starts a new one.
    return ok && TIFFWriteDirectory(tif) == 1;
}

}  // namespace

std::shared_ptr<ImageDestination> ImageDestination::createWithPath(const std::string& path, const std::string& type,
                                                                   size_t count) {
    if (path.empty() || count == 0 || !canWriteImageType(type)) return nullptr;
    // The constructor is private, which std::make_shared could not reach.
    return std::shared_ptr<ImageDestination>(new ImageDestination(path, type, count));
}

std::shared_ptr<ImageDestination> ImageDestination::createWithData(std::vector<uint8_t>* data,
                                                                   const std::string& type, size_t count) {
    if (!data) return nullptr;
    // The placeholder passes the check for an empty path. It is not opened, as finalize looks at
    // `data_` before it uses `path_`.
    auto destination = createWithPath("(data)", type, count);
    if (destination) destination->data_ = data;
    return destination;
}

bool ImageDestination::finalize() {
    // The count is an upper limit: two images for a count of three are accepted, four are not.
    // This and the null check run before any file is created.
    if (images_.empty() || images_.size() > count_) return false;
    for (const ImageRef& image : images_)
        if (!image) return false;
    if (!data_) {
        if (withProperties_ || (type_ != "public.tiff" && type_ != "public.jpeg")) return finalizeToPath(path_);
        // Never a half-written file in place of the old one.
        const std::string temp = temporaryPathBeside(path_);
        if (temp.empty()) return false;
        // The target is replaced as the last step. If encoding or moving fails, the temporary file
        // is removed.
        bool ok = finalizeToPath(temp);
        if (ok) ok = files::moveOverKeepingPermissions(temp, path_);
        if (!ok) unlink(temp.c_str());
        return ok;
    }
    // The encoders write files; bytes go through a private temporary one.
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-destination-XXXXXX";
    // mkstemp creates the file and writes the final name into the string's own buffer. The
    // descriptor is closed at once because the encoders open the file by its path.
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    close(fd);
    bool ok = finalizeToPath(name);
    if (ok) {
        // Reached only after a successful encode, so a failed one leaves the caller's vector as it
        // was.
        std::ifstream in(name, std::ios::binary);
        data_->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ok = bool(in) || in.eof();
    }
    unlink(name.c_str());
    return ok;
}

// Takes the path as a parameter because it may be a temporary file and not `path_`. finalize has
// already made sure that there is at least one image and that none is null.
bool ImageDestination::finalizeToPath(const std::string& path) {
    // The writer by type: one picture with its options (it builds the file beside its path).
    if (withProperties_ || (type_ != "public.tiff" && type_ != "public.jpeg"))
        return images_.size() == 1 &&
               writeImageFile(path, type_, *images_.front(), withProperties_ ? properties_ : Dictionary(),
                              metadataSourcePath_);
    if (type_ == "public.jpeg") return detail::writeJpeg(path, *images_.front(), quality_);
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return false;
    // The handlers are set for this one open file, so other users of libtiff in the process keep
    // theirs.
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    TIFF* tif = TIFFOpenExt(path.c_str(), "w", options);
    TIFFOpenOptionsFree(options);
    if (!tif) return false;
    bool ok = true;
    // After the first failed page the rest are skipped, but the file is still closed, which frees
    // libtiff's handle.
    for (const ImageRef& image : images_) ok = ok && writeTiffPage(tif, *image, jpegCompression_, quality_);
    TIFFClose(tif);
    return ok;
}

}  // namespace imageio
