#pragma once

#include <functional>
#include <vector>

#include <vexa/core/PixelTypes.h>
#include <vexa/core/Geometry.h>

namespace vexa {

// The image blob of older packages: width, height and colour-profile type as int32, then a
// complete JPEG file (quality 100, 8 bits a sample; one component when every pixel is grey).
// Values are clipped to [0, 1], so the blob is not lossless; blobs are written with the exact
// picture stream behind the same header now (ImageCompressorLosslessZlib), and this coder reads
// the older ones. Stateless.
class ImageCompressorLossLessJPEG {
public:
    static constexpr size_t kHeaderSize = 12;

    struct Header {
        int32_t width = 0;
        int32_t height = 0;
        ImageDataColorProfileType profile = ImageDataColorProfileType_sRGB;
    };

    // Does nothing when `pixels` is null or a size is not positive. Otherwise replaces `blob`;
    // false (blob unchanged, one diagnostic) when the encoder fails.
    static bool compress(const float* pixels, int height, int width, ImageDataColorProfileType profile,
                         std::vector<unsigned char>& blob);
    // The header of a blob whose sizes are positive and whose stream is not empty; false otherwise.
    static bool readHeader(const std::vector<unsigned char>& blob, Header& header);
    // readHeader, then the stream's own size (read without decoding) must equal the header's:
    // nothing is allocated for a blob whose header lies. One diagnostic when it fails.
    static bool checkStream(const std::vector<unsigned char>& blob, Header& header);
    // Decodes the stream into header width × height pixels. False, with one diagnostic and
    // `pixels` untouched, when the stream cannot be decoded or its size differs from the header.
    static bool uncompress(const std::vector<unsigned char>& blob, PixelRGB<float>* pixels);
    // The same, but asks `target` for the pixels only once the stream has decoded to the
    // header's size: a short blob whose header and stream agree on a huge size costs nothing.
    // A null target result gives false without a diagnostic.
    static bool uncompress(const std::vector<unsigned char>& blob,
                           const std::function<PixelRGB<float>*(const Header&)>& target);
};

}  // namespace vexa
