#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <vexa/core/PixelTypes.h>

namespace vexa {

// The zlib coder of the mask blobs (56-byte header, then zlib data of one byte a pixel), of
// the legacy mask blobs (8-byte header, then zlib data of float values) and of the image blob's
// picture stream. Stateless.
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

    // The picture stream holds every float of a width x height RGB picture exactly, values
    // outside [0, 1] included, so a picture read back renders as the one written. Layout, from
    // its first byte: the marker "VXFZ", uint32 rows per band, uint32 band count, one uint64
    // length a band, then each band's zlib data. A band is its rows' floats split into four
    // planes of one byte of each float (lowest first), every byte taken as its difference from
    // the same byte of the same channel one pixel earlier; the bands are coded side by side.
    static constexpr char kPictureMarker[4] = {'V', 'X', 'F', 'Z'};
    static constexpr uint32_t kPictureBandRows = 64;
    // Appends the stream of `pixels` (width x height x 3 floats) to `out`. Throws on zlib
    // memory errors.
    static void compressPicture(const float* pixels, int width, int height, std::vector<unsigned char>& out);
    // Takes each piece of the stream at its byte offset from the stream's start; false stops.
    using PictureSink = std::function<bool(size_t offset, const unsigned char* bytes, size_t size)>;
    // The same stream, handed to `sink` a few bands at a time as they are coded (the header and
    // band table last, once every length is known), so that the whole coded picture is never
    // held at once. False when the sink refused a piece; throws as the form above.
    static bool compressPicture(const float* pixels, int width, int height, const PictureSink& sink);
    // True when the bytes from `offset` on start with the picture stream's marker.
    static bool isPictureStream(const std::vector<unsigned char>& blob, size_t offset);
    // Checks the stream from `offset` against width x height before anything is allocated,
    // then asks `target` for room for the floats and decodes into it. Throws when the stream is
    // damaged, cut short or of another size; a null target leaves it at that.
    static void uncompressPicture(const std::vector<unsigned char>& blob, size_t offset, int width, int height,
                                  const std::function<float*()>& target);

    // The most bytes `compressedBytes` of zlib data can inflate to: deflate never packs more
    // than 1032 bytes into one, so a header that promises more is lying.
    static uint64_t maxInflatedSize(uint64_t compressedBytes) { return compressedBytes * 1032 + 64; }
};

}  // namespace vexa
