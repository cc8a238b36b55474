#pragma once

#include <exception>
#include <string>
#include <vector>

#include <vexa/core/PixelTypes.h>

namespace vexa {

// The zlib coder of the mask blobs (56-byte header, then zlib data of one byte a pixel) and
// of the legacy mask blobs (8-byte header, then zlib data of float values). Stateless.
class ImageCompressorLosslessZlib {
public:
    class CompressorException : public std::exception {
    public:
        explicit CompressorException(std::string message) : message_(std::move(message)) {}
        const char* what() const noexcept override { return message_.c_str(); }

    private:
        std::string message_;
    };

    static constexpr size_t kMaskHeaderSize = 56;
    static constexpr size_t kLegacyHeaderSize = 8;

    // Mask blob of the first width × height bytes of `in`. Leaves `out` as it was when width or
    // height is 0, mode is not 1, option is not 0 or `in` holds fewer bytes. Throws on zlib
    // buffer or memory errors.
    static void compressEx(const std::vector<unsigned char>& in, std::vector<unsigned char>& out, unsigned width,
                           unsigned height, unsigned word1, unsigned word2, unsigned word3, unsigned word4,
                           unsigned level, unsigned mode, unsigned option);
    // Inflates the data behind the mask header into `out` (sized to at least `bytes`). Returns the
    // number of bytes inflated; throws when the blob is shorter than its header or zlib fails.
    static size_t uncompressEx(const std::vector<unsigned char>& blob, std::vector<unsigned char>& out,
                               unsigned long bytes, unsigned mode, unsigned option);
    // Inflates the data behind the legacy header into `out` (room for `bytes` bytes); returns
    // the number of bytes inflated.
    static size_t uncompress(const std::vector<unsigned char>& blob, float* out, unsigned long bytes);
    // Plain zlib data of `bytes` bytes of `data`, no header.
    static void compressSimple(const PixelRGB<float>* data, std::vector<unsigned char>& out, unsigned long bytes,
                               int level);
    // Inflates plain zlib data; exactly `bytes` bytes must come out.
    static void decompressSimple(const std::vector<unsigned char>& in, PixelRGB<float>* out, unsigned long bytes);

    // The most bytes `compressedBytes` of zlib data can inflate to: deflate never packs more
    // than 1032 bytes into one, so a header that promises more is lying.
    static uint64_t maxInflatedSize(uint64_t compressedBytes) { return compressedBytes * 1032 + 64; }
};

}  // namespace vexa
