#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Platform/ImageIO/ColorSpace.h>
#include <Platform/ImageIO/Image.h>
#include <Platform/ImageIO/Metadata.h>
#include <Platform/ImageIO/ImageSource.h>
#include <Platform/ImageIO/Properties.h>

#include "Platform/Foundation/Geometry.h"
#include "VXCore/Services/VXExifInfo.h"

class VXImageProtocol;

namespace vexa {
template <class T>
class _ImageData;
template <class T>
struct PixelRGB;
}  // namespace vexa

// Questions about image files answered without opening them in the editor, thumbnails by the
// cheapest road that works, 8-bit TIFF data of library images, and images written to Downloads
// or the temporary folder. Class methods only; any thread. Failures give empty results.
class VXImageUtils {
public:
    using ImageDataPtr = std::shared_ptr<vexa::_ImageData<vexa::PixelRGB<float>>>;
    using Data = std::vector<uint8_t>;

    static bool isRawImage(const std::string& path);
    static bool isDngImage(const std::string& path);
    static bool canOpenImageAtURL(const std::string& path);
    // Bits per channel.
    static int32_t colorDepthAtPath(const std::string& path);
    // The image source's type identifier; "" when the file cannot be opened.
    static std::string imageTypeAtPath(const std::string& path);
    // The summary of the library's camera record of the file.
    static VXExifInfo exifInfoForImageAtPath(const std::string& path);

    // Upright pixel size; zero when it cannot be read. Raws other than DNG are sized by the library.
    static ns::Size sizeForImageWithPath(const std::string& path);
    static ns::Size getImageSizeNatively(const std::string& path);
    // Scaled down to fit the bounds, never enlarged.
    static ns::Size convertSize(ns::Size size, ns::Size toFitSize);

    static imageio::ImageSourceRef imageSourceForImageAtPath(const std::string& path);
    // Properties of image 0 prepared for writing: no orientation anywhere, a "{TIFF}" dictionary
    // always, no EXIF colour space.
    static std::optional<imageio::Dictionary> imagePropertiesAtPath(const std::string& path);
    static std::optional<imageio::Dictionary> imagePropertiesFromImageSource(const imageio::ImageSource& source);
    // The metadata tree of image 0; empty when the file has none.
    static std::optional<imageio::Metadata> metadataWithPath(const std::string& path);
    // A copy of it set up for writing: TIFF orientation 1 and the TIFF compression of
    // `properties` when they hold one.
    static std::optional<imageio::Metadata> metadataWithPath(const std::string& path,
                                                             const imageio::Dictionary& properties);

    // Thumbnails: at most `size` pixels on the longer side; null when no road gives one.
    static imageio::ImageRef thumbnailJPEGFromImageAtPath(const std::string& path, double size);
    static std::optional<Data> thumbnailJPEGDataFromImageAtPath(const std::string& path, double size);
    static imageio::ImageRef newCGImageThumbnailFromImageSource(const imageio::ImageSourceRef& source,
                                                                double maxPixelSize, bool withTransform,
                                                                bool canUseExistingThumbnail);
    static imageio::ImageRef createCGImageFromImageSource(const imageio::ImageSourceRef& source, double size);
    static imageio::ImageRef createCGImageFromThumbnailData(const std::optional<Data>& data, double size);
    static imageio::ImageRef createCGImageQuickly(const std::string& path, double size);
    static imageio::ImageRef createCGImageHardly(const std::string& path, double size);
    // The platform decoder's thumbnail; null when both its sides are smaller than `size`.
    static imageio::ImageRef createCGImageNatively(const std::string& path, double size);
    static std::optional<Data> thumbnailDataQuickly(const std::string& path, double size);
    static std::optional<Data> thumbnailDataHardly(const std::string& path, double size);
    // 8-bit TIFF data in the colour space of the data's profile; empty for no data.
    static std::optional<Data> thumbnailDataFromImageData(const ImageDataPtr& imageData);
    // Redrawn at the size, `depth` bits per component, premultiplied last alpha, in the colour
    // space of the choice; null when no such bitmap can be made.
    static imageio::ImageRef cgImageFromCGImage(const imageio::ImageRef& image, ns::Size size, int64_t colorSpace,
                                                int depth);
    static Data tiffDataFromBitmapRGB(const uint8_t* bytes, uint32_t width, uint32_t height,
                                      const imageio::ColorSpaceRef& colorSpace);

    // A JPEG file "<name><counter>.jpeg" in the Downloads folder ($XDG_DOWNLOAD_DIR, else
    // ~/Downloads); the counter is process-wide and skips names already taken. Silent on failure.
    static void saveCGImageToDownloads(imageio::ImageRef image, const std::string& withName);
    static void saveCGImageToDownloads(imageio::ImageRef image, const std::string& withName, bool async);
    static void saveVXImageToDownloads(const std::shared_ptr<VXImageProtocol>& image, const std::string& withName,
                                       bool async);
    // A new file "<uuid>.<extension of the type>" in the temporary folder; the path is returned
    // even when writing fails.
    static std::string saveImageToTempDirectory(const imageio::ImageRef& image, const std::string& withType);

    // Camera profiles: the canonical form of a name, the canonical synonyms of a camera (the name
    // alone when it has none; empty for an empty name), a DNG's embedded profile written out.
    static std::string canonizeDcpName(const std::string& name);
    static std::optional<std::vector<std::string>> dcpSynonymsForName(const std::string& name);
    static bool extractDcpFromDng(const std::string& dngPath, const std::string& andSaveAtPath);
};
