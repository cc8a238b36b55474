#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <vexa/core/Geometry.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageReaderTypes.h>

namespace Exiv2 {
class ExifData;
}

namespace vexa {

// The process-wide front end through which image files are read. Concurrent reads of the same
// file with the same flags share one decode; reads can be cancelled per file or all at once.
class ImageReader {
public:
    static ImageReader* instance();

    // Size (0, 0) keeps the decoded size; a -1 side follows the aspect ratio. An empty cancel
    // flag gets a flag of the reader's own.
    virtual ImageReaderResult open(const std::string& path, Size size, ImageReaderOpenFlag flags,
                                   std::shared_ptr<bool> cancel);
    // Decodes bytes of any raster format ImageMagick knows, as sRGB.
    ImageReaderResult open(const void* data, size_t length);

    // Cancels the pending reads of exactly this file, whatever their size or flags.
    void cancel(const std::string& path);
    void cancelAll();
    // How many opens of this file are waiting on another open's decode.
    int joinedReads(const std::string& path) const;
    // Returns once every read pending at the call has its full pixels.
    void waitForAllTasks();

    ImageReaderResult readRaw(const std::string& path, ImageReaderOpenFlag flags, std::shared_ptr<bool> cancel);
    ImageReaderResult readNonRaw(const std::string& path, ImageReaderOpenFlag flags = ImageReaderOpenFlag_None);

    bool isRawImageFile(std::string path) const;
    bool isDngImageFile(std::string path) const;
    bool isHEIC(std::string path) const;
    std::set<std::string> allSupportedFormats() const;
    std::set<std::string> rawSupportedFormats() const;

    std::shared_ptr<const Exiv2::ExifData> readExif(const std::string& path) const;
    ImageMetadataPtr readMetadata(const std::string& path) const;
    std::shared_ptr<QuarnelExifData> readQuarnelExif(const std::string& path) const;

    // Thumbnails: the quick way decodes only a reduced JPEG or the camera's preview, the hard
    // way opens the image at the wanted size. `metadata` may be null.
    ImageDataPtr getThumbnailQuickly(const std::string& path, Size size, ImageMetadataPtr* metadata,
                                     std::shared_ptr<bool> cancel);
    ImageDataPtr getThumbnailHardly(const std::string& path, Size size, ImageMetadataPtr* metadata,
                                    std::shared_ptr<bool> cancel);
    ImageDataPtr getThumbnail(const std::string& path, Size size, ImageMetadataPtr* metadata,
                              std::shared_ptr<bool> cancel);
    ImageDataPtr getThumbnail(const std::string& path, int side, ImageMetadataPtr* metadata,
                              std::shared_ptr<bool> cancel);

    // Upright pixel size; (0, 0) when it cannot be read.
    Size getImageSize(const std::string& path);
    // Bits per channel rounded up to whole bytes, and as stored.
    int getColorDepth(const std::string& path);
    int getPreciseColorDepth(const std::string& path);
    // Linear sRGB for "exr" and "hdr", sRGB-encoded otherwise; the extension picks the format.
    bool writeHDRImage(ImageDataPtrConst image, const std::string& path);

    // Stands in for the decoding step of open (the rest, joining, cancelling and sizing, stays):
    // lets a slow, failing or throwing decoder be put in place. An empty function restores
    // the file decoders. Its images must carry metadata made non-const: open marks them.
    using Decoder = std::function<ImageReaderResult(const std::string& path, ImageReaderOpenFlag flags,
                                                    const std::shared_ptr<bool>& cancel)>;
    static void setDecoder(Decoder decoder);

private:
    ImageReader() = default;
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;
    ImageReaderResult decode(const std::string& path, ImageReaderOpenFlag flags, const std::shared_ptr<bool>& cancel);
};

// The raw roads behind readRaw: the background-decoding raw source with flag 0x10 (and the
// setting "RAW.fastOpening", default true), else the classic decode in this thread. Failures
// come back as reader codes; a DNG the raw decoder does not take goes the DNG road.
ImageReaderErrorCode rawImageRead(std::string path, ImagePtr& out, ImageReaderOpenFlag flags,
                                  std::shared_ptr<bool> cancel);
ImageReaderErrorCode fastRawRead(std::string path, ImagePtr& out, ImageReaderOpenFlag flags,
                                 std::shared_ptr<bool> cancel);
// Throws what the decoder throws; rawImageRead turns it into a code.
ImageReaderErrorCode classicRawRead(std::string path, ImagePtr& out, ImageReaderOpenFlag flags,
                                    std::shared_ptr<bool> cancel);
// The output size of a camera raw through LibRaw; (0, 0) when LibRaw cannot open it.
Size rawImageGetSize(const std::string& path);
// The same from the file's bytes, read already; from the path when there are none.
Size rawImageGetSize(const std::string& path, const std::vector<uint8_t>* bytes);

}  // namespace vexa
