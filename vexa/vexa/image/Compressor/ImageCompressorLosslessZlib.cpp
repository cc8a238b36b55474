#include <vexa/image/Compressor/ImageCompressorLosslessZlib.h>

#include <cstdint>
#include <cstring>

#include <zlib.h>

namespace vexa {

namespace {

using CompressorException = ImageCompressorLosslessZlib::CompressorException;

[[noreturn]] void throwZlib(int result) {
    switch (result) {
    case Z_BUF_ERROR: throw CompressorException("there was not enough room in the output buffer");
    case Z_DATA_ERROR: throw CompressorException("the input data was corrupted or incomplete");
    case Z_MEM_ERROR: throw CompressorException("there was not enough memory");
    default: throw CompressorException("zlib failed with code " + std::to_string(result));
    }
}

template <typename T>
void put(std::vector<unsigned char>& out, size_t offset, T value) {
    std::memcpy(out.data() + offset, &value, sizeof value);
}

// zlib's own uncompress reports a truncated stream as Z_DATA_ERROR and a stream that needs more
// room than given as Z_BUF_ERROR; both are refused.
size_t inflateInto(const unsigned char* in, size_t inBytes, unsigned char* out, size_t outBytes) {
    uLongf produced = uLongf(outBytes);
    uLong consumed = uLong(inBytes);
    const int result = ::uncompress2(out, &produced, in, &consumed);
    if (result != Z_OK) throwZlib(result);
    return size_t(produced);
}

}  // namespace

void ImageCompressorLosslessZlib::compressEx(const std::vector<unsigned char>& in, std::vector<unsigned char>& out,
                                             unsigned width, unsigned height, unsigned word1, unsigned word2,
                                             unsigned word3, unsigned word4, unsigned level, unsigned mode,
                                             unsigned option) {
    if (width == 0 || height == 0 || mode != 1 || option != 0) return;
    const uint64_t bytes = uint64_t(width) * height;
    if (in.size() < bytes) return;
    const uLong bound = ::compressBound(uLong(bytes));
    out.resize(kMaskHeaderSize + bound);
    uLongf packed = bound;
    const int result = ::compress2(out.data() + kMaskHeaderSize, &packed, in.data(), uLong(bytes), int(level));
    if (result != Z_OK) throwZlib(result);
    put<int64_t>(out, 0, -1);
    put<int64_t>(out, 8, 1);
    put<int32_t>(out, 16, 1);
    put<uint32_t>(out, 20, width);
    put<uint32_t>(out, 24, height);
    put<uint32_t>(out, 28, word1);
    put<uint32_t>(out, 32, word2);
    put<uint32_t>(out, 36, word3);
    put<uint32_t>(out, 40, word4);
    put<int32_t>(out, 44, int32_t(level));
    put<uint64_t>(out, 48, uint64_t(packed));
    out.resize(kMaskHeaderSize + packed);
}

size_t ImageCompressorLosslessZlib::uncompressEx(const std::vector<unsigned char>& blob, std::vector<unsigned char>& out,
                                                 unsigned long bytes, unsigned mode, unsigned option) {
    if (bytes == 0 || blob.empty() || mode != 1 || option != 0) return 0;
    if (blob.size() < kMaskHeaderSize) throw CompressorException("mask blob is shorter than its header");
    if (out.size() < bytes) throw CompressorException("output buffer is smaller than asked");
    return inflateInto(blob.data() + kMaskHeaderSize, blob.size() - kMaskHeaderSize, out.data(), bytes);
}

size_t ImageCompressorLosslessZlib::uncompress(const std::vector<unsigned char>& blob, float* out, unsigned long bytes) {
    if (bytes == 0 || !out || blob.empty()) return 0;
    if (blob.size() < kLegacyHeaderSize) throw CompressorException("legacy mask blob is shorter than its header");
    return inflateInto(blob.data() + kLegacyHeaderSize, blob.size() - kLegacyHeaderSize,
                       reinterpret_cast<unsigned char*>(out), bytes);
}

void ImageCompressorLosslessZlib::compressSimple(const PixelRGB<float>* data, std::vector<unsigned char>& out,
                                                 unsigned long bytes, int level) {
    const uLong bound = ::compressBound(uLong(bytes));
    out.resize(bound);
    uLongf packed = bound;
    const int result = ::compress2(out.data(), &packed, reinterpret_cast<const Bytef*>(data), uLong(bytes), level);
    if (result != Z_OK) throwZlib(result);
    out.resize(packed);
}

void ImageCompressorLosslessZlib::decompressSimple(const std::vector<unsigned char>& in, PixelRGB<float>* out,
                                                   unsigned long bytes) {
    if (inflateInto(in.data(), in.size(), reinterpret_cast<unsigned char*>(out), bytes) != bytes)
        throw CompressorException("Incorrect decompression");
}

}  // namespace vexa
