#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Platform/ImageIO/Image.h>
#include <Platform/ImageIO/Properties.h>

namespace imageio {

// Options of a thumbnail request.
struct ThumbnailOptions {
    // Longest side of the thumbnail; 0 keeps the image's size.
    double maxPixelSize = 0;
    // Turned upright by the orientation property.
    bool createWithTransform = false;
    // Made from the full image when the file embeds no thumbnail (this stand-in always does so).
    bool createFromImageIfAbsent = false;
};

// A file or the bytes of one, with its type identifier and the property dictionary of its
// image 0. HEIF pictures are decoded by libheif with the container's rotation and mirroring
// applied, so their pixels come upright and their orientation reads 1; camera raws are decoded
// by LibRaw and every other format by ImageMagick, both as stored, with the orientation the
// file states. Opening reads only what the properties need; pixels are decoded on request.
class ImageSource {
public:
    // How much of image 0 the file holds: Complete once every byte its header promises is there.
    enum class Status { Complete, Incomplete, UnknownType };

    // Null when the file cannot be opened; a file or bytes of no format known here give a source
    // without properties or image.
    static std::shared_ptr<ImageSource> createWithPath(const std::string& path);
    static std::shared_ptr<ImageSource> createWithData(std::vector<uint8_t> bytes);
    // The file at the path whose bytes the caller has read already (through the checked road for
    // outside files): opened from those bytes, its kind told as createWithPath tells it; later
    // decodes read the file again.
    static std::shared_ptr<ImageSource> createWithFile(const std::string& path,
                                                       std::shared_ptr<const std::vector<uint8_t>> bytes);
    // A source over an image already decoded, with the given properties and type.
    static std::shared_ptr<ImageSource> createWithImage(ImageRef image, Dictionary properties, std::string type);

    virtual ~ImageSource() = default;

    // "public.heic", "public.jpeg", "public.tiff", "com.adobe.raw-image", ...
    virtual std::string type() const = 0;
    // Properties of image 0 (index 0 only); empty when the file holds no readable image.
    virtual std::optional<Dictionary> copyProperties(size_t index) const = 0;
    // Image 0 decoded; null when it cannot be decoded.
    virtual ImageRef createImage(size_t index) const = 0;
    // Whether image 0 would come back from createImage as the platform makes it: its image is
    // made without decoding the pixels, so a picture whose header reads is one. Kinds that
    // cannot tell without decoding decode.
    virtual bool canCreateImage(size_t index) const { return createImage(index) != nullptr; }
    // Read from the file's header and trailer only: a JPEG without its end marker or a PNG
    // without its end chunk (a copy cut short) is Incomplete; a source of no known format is
    // UnknownType.
    virtual Status status() const { return copyProperties(0) ? Status::Complete : Status::UnknownType; }
    // A reduced copy of image 0 (never enlarged); null when it cannot be decoded.
    ImageRef createThumbnail(size_t index, const ThumbnailOptions& options) const;
};

using ImageSourceRef = std::shared_ptr<ImageSource>;

// The image turned upright from the EXIF orientation (1 to 8; any other value keeps it).
ImageRef orientImage(const ImageRef& image, int orientation);
// The image reduced so that its longer side is at most `maxSide` (never enlarged).
ImageRef scaleImage(const ImageRef& image, double maxSide);

}  // namespace imageio
