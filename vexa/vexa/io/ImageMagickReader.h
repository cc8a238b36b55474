#pragma once

#include <list>
#include <memory>
#include <string>

#include <vexa/core/Geometry.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/ImageReaderTypes.h>
#include <vexa/io/ExportParameters.h>

namespace Magick {
class Image;
}

namespace vexa {

// True for "exr" and "hdr": formats whose untagged pixels are linear.
bool getStandartProfile(const std::string& path);

// Raster files other than camera raws, DNG and HEIC, through ImageMagick (OpenEXR and Radiance
// through the float decoders of HdrReaders.h, so that values above 1 survive): decoded upright
// into the working colour space with their metadata; and the writers of pictures to files.
// One reader per read.
class ImageMagickReader {
public:
    ImageMagickReader() = default;

    // 0 success, 1 unreadable, 3 negative size, 4 decoding or conversion failed. Size (0, 0)
    // keeps the file's size; otherwise scaled to it, a -1 side following the aspect ratio.
    // Of the flags only ImageReaderOpenFlag_EightBitTables and ImageReaderOpenFlag_EightBitCodes
    // count here.
    int openImage(const std::string& path, Size size, ImageReaderOpenFlag flags = ImageReaderOpenFlag_None);
    std::shared_ptr<Image> getOpenedImage() const { return openedImage; }
    // The picture when it was kept in its codes (ImageReaderOpenFlag_EightBitCodes), else empty.
    std::shared_ptr<EightBitPicture> getOpenedCodes() const { return eightBit; }

    // 16-bit RGB, no profile, no colour conversion; values are clamped to [0, 1] first.
    static bool writeImageToFile(ImageDataPtrConst image, const std::string& path);
    static bool writeImageToFile(ImageDataPtrConst image, std::shared_ptr<ExportParameters> params);
    // One page per picture where the format holds several.
    static bool writeImageToFile(std::shared_ptr<std::list<ImageDataPtrConst>> images,
                                 std::shared_ptr<ExportParameters> params);
    // Float values as they are; the extension picks the format.
    static bool writeHDRImageToFile(ImageDataPtrConst image, const std::string& path);

    static void SetAdditionalExportParams(Magick::Image& image, std::shared_ptr<ExportParameters> params);
    static void flipRotateImage(Magick::Image& image, std::shared_ptr<ExportParameters> params);

private:
    std::shared_ptr<Image> openedImage;
    std::shared_ptr<EightBitPicture> eightBit;
};

}  // namespace vexa
