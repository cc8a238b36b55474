#pragma once

#include <memory>
#include <string>
#include <vector>

#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/MaskImage/MaskImage.h>

namespace vexa {

using ImageDataCompressed = std::vector<unsigned char>;

// The image blob of `image`; empty when the image has no pixels or the encoder fails.
template <typename T>
const std::vector<unsigned char> compressImageData(const T& image, int unused);
// A new image from an image blob (RGB float) or a mask from a legacy mask blob (MaskImage);
// empty, with one diagnostic, for a blob that cannot be read.
template <typename T>
std::shared_ptr<T> uncompressImageData(const ImageDataCompressed& blob);

template <>
const std::vector<unsigned char> compressImageData<ImageData>(const ImageData& image, int unused);
template <>
std::shared_ptr<ImageData> uncompressImageData<ImageData>(const ImageDataCompressed& blob);
template <>
std::shared_ptr<MaskImage> uncompressImageData<MaskImage>(const ImageDataCompressed& blob);

// Front door of the stored forms of pictures and masks (history resources, the cached middle
// bracket, layer-mask files). Stateless.
class ImageCompressorProxy {
public:
    using TArray = std::vector<unsigned char>;

    // Replaces `blob` with the image blob (the exact floats); false, blob unchanged, when
    // encoding fails.
    static bool compress(const ImageData& image, TArray& blob);
    // Writes the same blob into the file at `path` (made or emptied) as it is coded, never
    // holding all of it: a merged picture's blob is hundreds of megabytes. False when encoding
    // or writing fails, with the file's content then undefined.
    static bool compressToFile(const ImageData& image, const std::string& path);
    // Replaces `image` with the decoded blob, of either form (exact floats, or an older
    // package's JPEG); false, `image` unchanged, when it cannot be read.
    static bool uncompress(const TArray& blob, std::shared_ptr<ImageData>& image);
    static bool uncompress(const TArray& blob, std::shared_ptr<const ImageData>& image);

    // Writes the mask blob; a mask without pixels leaves `blob` as it was. Throws
    // ImageCompressorLosslessZlib::CompressorException when zlib fails.
    static void compressMask(const MaskImage& mask, TArray& blob);
    // Reads a mask blob or a legacy mask blob into `mask`. A blob of fewer than 9 bytes leaves
    // `mask` as it was; any other unreadable blob makes it empty, with one diagnostic.
    static void uncompressMask(const TArray& blob, std::shared_ptr<MaskImage>& mask);
    static void uncompressMask(const TArray& blob, std::shared_ptr<const MaskImage>& mask);
    static MaskImagePtr uncompressMaskImpl(const TArray& blob);
};

}  // namespace vexa
