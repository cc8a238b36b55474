/*
 * Packs float pictures and byte masks into zlib data and unpacks them, throwing
 * CompressorException when zlib or a length check fails. A picture's rows are grouped in bands,
 * each split into byte planes of differences and deflated on its own, so bands can be coded and
 * decoded in parallel; a table of their lengths in the head lets the reader find them. Both
 * compressPicture forms share codeBands and pictureHead, and uncompressPicture checks the whole
 * table before it asks for room to decode into. The mask and plain forms each handle a single zlib
 * stream.
 */
#include <vexa/image/Compressor/ImageCompressorLosslessZlib.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <libdeflate.h>
#include <zlib.h>

#include <vexa/imaging/PixelLoops.h>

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

// Copies the value's bytes as they lie in memory, which works at unaligned offsets and keeps the
// machine's byte order. The vector must already reach offset + sizeof value; nothing here grows
// it.
template <typename T>
void put(std::vector<unsigned char>& out, size_t offset, T value) {
    std::memcpy(out.data() + offset, &value, sizeof value);
}

// zlib's own uncompress reports a truncated stream as Z_DATA_ERROR and a stream that needs more
// room than given as Z_BUF_ERROR; both are refused.
size_t inflateInto(const unsigned char* in, size_t inBytes, unsigned char* out, size_t outBytes) {
    // Passed in as the room available and handed back as the bytes written. Data that inflates to
    // less than the room still gives Z_OK with a smaller count, so callers that need an exact size
    // compare the result.
    uLongf produced = uLongf(outBytes);
    uLong consumed = uLong(inBytes);
    const int result = ::uncompress2(out, &produced, in, &consumed);
    if (result != Z_OK) throwZlib(result);
    return size_t(produced);
}

template <typename T>
T get(const std::vector<unsigned char>& in, size_t offset) {
    T value;
    std::memcpy(&value, in.data() + offset, sizeof value);
    return value;
}

constexpr size_t kPictureHeaderSize = 12;  // marker, rows per band, band count
constexpr int kPictureDeflateLevel = 1;
constexpr size_t kFloatsPerPixel = 3;

// The planes of a band: byte k of float i goes to plane k at i, less the same byte of float
// i - 3 (the same channel of the pixel before), so that smooth pictures give runs zlib packs.
void splitIntoPlanes(const unsigned char* floats, size_t count, unsigned char* planes) {
    // With 6 floats, byte 3 of float 4 is read at 4 * 4 + 3 = 19, less the byte at 7 from float 1,
    // and lands at 3 * 6 + 4 = 22.
    for (size_t k = 0; k < sizeof(float); ++k) {
        unsigned char* plane = planes + k * count;
        for (size_t i = 0; i < count; ++i) {
            const unsigned char b = floats[i * sizeof(float) + k];
            // The first pixel of the band has no predecessor and keeps its raw bytes, which lets a
            // band be decoded without its neighbours. Differences wrap modulo 256: 5 after 250 is
            // stored as 11.
            plane[i] = i < kFloatsPerPixel ? b : static_cast<unsigned char>(b - floats[(i - kFloatsPerPixel) * sizeof(float) + k]);
        }
    }
}

// Undoes splitIntoPlanes by adding back what it subtracted. i must rise, because each step past
// the first pixel reads the float byte restored three steps earlier; 11 added to 250 wraps to 5
// again.
void joinPlanes(const unsigned char* planes, size_t count, unsigned char* floats) {
    for (size_t k = 0; k < sizeof(float); ++k) {
        const unsigned char* plane = planes + k * count;
        for (size_t i = 0; i < count; ++i) {
            const unsigned char d = plane[i];
            floats[i * sizeof(float) + k] =
                i < kFloatsPerPixel ? d : static_cast<unsigned char>(d + floats[(i - kFloatsPerPixel) * sizeof(float) + k]);
        }
    }
}

}  // namespace

namespace {

// The zlib data of bands [first, first + count) of the picture, coded side by side.
std::vector<std::vector<unsigned char>> codeBands(const float* pixels, int width, int height, size_t first,
                                                  size_t count) {
    const size_t rowFloats = size_t(width) * kFloatsPerPixel;
    std::vector<std::vector<unsigned char>> coded(count);
    // Workers record a coding error here instead of throwing; the throw comes after the loop, once
    // they are done.
    std::atomic<int> failure{Z_OK};
    forEachIndex(count, [&](size_t i) {
        const size_t firstRow = (first + i) * ImageCompressorLosslessZlib::kPictureBandRows;
        const size_t rows = std::min<size_t>(ImageCompressorLosslessZlib::kPictureBandRows, size_t(height) - firstRow);
        const size_t floats = rows * rowFloats, bytes = floats * sizeof(float);
        std::vector<unsigned char> planes(bytes);
        splitIntoPlanes(reinterpret_cast<const unsigned char*>(pixels + firstRow * rowFloats), floats, planes.data());
        // libdeflate writes a zlib stream as zlib does, in half the time of zlib's fastest level: a
        // merged 36-MP picture is seconds of the history's work less.
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(kPictureDeflateLevel);
        if (!compressor) {
            failure = Z_MEM_ERROR;
            return;
        }
        std::vector<unsigned char> bound(libdeflate_zlib_compress_bound(compressor, bytes));
        const size_t packed = libdeflate_zlib_compress(compressor, planes.data(), bytes, bound.data(), bound.size());
        libdeflate_free_compressor(compressor);
        if (packed == 0) failure = Z_BUF_ERROR;
        // Kept at its packed size: a band held at the bound's capacity until all are coded made
        // the bands of a 36-MP picture weigh as much as its floats.
        coded[i].assign(bound.begin(), bound.begin() + std::ptrdiff_t(packed));
    });
    if (failure != Z_OK) throwZlib(failure);
    return coded;
}

// Rounds up: 150 rows give 213 / 64 = 3 bands, 128 rows give 191 / 64 = 2.
uint32_t bandCount(int height) {
    return uint32_t((uint64_t(height) + ImageCompressorLosslessZlib::kPictureBandRows - 1) /
                    ImageCompressorLosslessZlib::kPictureBandRows);
}

// The marker, the band layout and each band's length: the stream's first bytes.
std::vector<unsigned char> pictureHead(const std::vector<uint64_t>& lengths) {
    std::vector<unsigned char> head(kPictureHeaderSize + lengths.size() * sizeof(uint64_t));
    std::memcpy(head.data(), ImageCompressorLosslessZlib::kPictureMarker, sizeof ImageCompressorLosslessZlib::kPictureMarker);
    put<uint32_t>(head, 4, ImageCompressorLosslessZlib::kPictureBandRows);
    put<uint32_t>(head, 8, uint32_t(lengths.size()));
    for (size_t band = 0; band < lengths.size(); ++band)
        put<uint64_t>(head, kPictureHeaderSize + band * sizeof(uint64_t), lengths[band]);
    return head;
}

// Bands coded at a time by the streaming form: enough for every core, a small part of a large
// picture's coded size.
constexpr size_t kBandsAPiece = 32;

}  // namespace

void ImageCompressorLosslessZlib::compressPicture(const float* pixels, int width, int height,
                                                  std::vector<unsigned char>& out) {
    if (!pixels || width <= 0 || height <= 0) return;
    const uint32_t bands = bandCount(height);
    // Coding comes before out is touched, so a throw from codeBands leaves the caller's bytes
    // alone.
    std::vector<std::vector<unsigned char>> coded = codeBands(pixels, width, height, 0, bands);
    std::vector<uint64_t> lengths(bands);
    size_t total = 0;
    for (uint32_t band = 0; band < bands; ++band) total += lengths[band] = coded[band].size();
    const std::vector<unsigned char> head = pictureHead(lengths);
    const size_t at = out.size();
    out.resize(at + head.size() + total);
    std::memcpy(out.data() + at, head.data(), head.size());
    size_t data = at + head.size();
    for (uint32_t band = 0; band < bands; ++band) {
        std::memcpy(out.data() + data, coded[band].data(), coded[band].size());
        data += coded[band].size();
        // Swapping with an empty vector gives the band's memory back at once; clear() would keep
        // its capacity until the end.
        std::vector<unsigned char>().swap(coded[band]);
    }
}

bool ImageCompressorLosslessZlib::compressPicture(const float* pixels, int width, int height, const PictureSink& sink) {
    if (!pixels || width <= 0 || height <= 0) return true;
    const uint32_t bands = bandCount(height);
    std::vector<uint64_t> lengths(bands);
    // The place of the band data is known before any length is, because the table's size depends
    // on the band count alone. With 3 bands the first lands at 12 + 3 * 8 = 36, and after bands of
    // 100 and 200 bytes the third lands at 336.
    size_t offset = kPictureHeaderSize + size_t(bands) * sizeof(uint64_t);
    for (size_t first = 0; first < bands; first += kBandsAPiece) {
        const size_t count = std::min<size_t>(kBandsAPiece, bands - first);
        const std::vector<std::vector<unsigned char>> coded = codeBands(pixels, width, height, first, count);
        for (size_t i = 0; i < count; ++i) {
            if (!sink(offset, coded[i].data(), coded[i].size())) return false;
            lengths[first + i] = coded[i].size();
            offset += coded[i].size();
        }
    }
    // The head goes back to offset 0, so a sink has to accept pieces out of order. If it refused
    // an earlier piece, the marker has not been handed over.
    const std::vector<unsigned char> head = pictureHead(lengths);
    return sink(0, head.data(), head.size());
}

bool ImageCompressorLosslessZlib::isPictureStream(const std::vector<unsigned char>& blob, size_t offset) {
    return blob.size() >= offset + sizeof kPictureMarker &&
           std::memcmp(blob.data() + offset, kPictureMarker, sizeof kPictureMarker) == 0;
}

void ImageCompressorLosslessZlib::uncompressPicture(const std::vector<unsigned char>& blob, size_t offset, int width,
                                                    int height, const std::function<float*()>& target) {
    if (width <= 0 || height <= 0) throw CompressorException("picture stream of an empty picture");
    if (!isPictureStream(blob, offset) || blob.size() < offset + kPictureHeaderSize)
        throw CompressorException("picture stream is shorter than its header");
    const uint32_t bandRows = get<uint32_t>(blob, offset + 4), bands = get<uint32_t>(blob, offset + 8);
    // The row count per band comes from the stream, so sizes other than 64 decode as well. A
    // height of 150 with 64 rows a band must name exactly 3 bands, which also keeps the band count
    // at or below the height.
    if (bandRows == 0 || bands != (uint64_t(height) + bandRows - 1) / bandRows)
        throw CompressorException("picture stream's bands do not cover the picture");
    const size_t lengths = offset + kPictureHeaderSize;
    // Dividing the bytes left avoids a product that could overflow; the subtraction cannot wrap,
    // since the header was found to lie inside the blob.
    if ((blob.size() - lengths) / sizeof(uint64_t) < bands)
        throw CompressorException("picture stream is shorter than its band table");
    const size_t rowFloats = size_t(width) * kFloatsPerPixel;
    std::vector<size_t> starts(bands + 1, lengths + size_t(bands) * sizeof(uint64_t));
    for (uint32_t band = 0; band < bands; ++band) {
        const uint64_t length = get<uint64_t>(blob, lengths + band * sizeof(uint64_t));
        const uint64_t rows = std::min<uint64_t>(bandRows, uint64_t(height) - uint64_t(band) * bandRows);
        // starts[band] never passes the blob's end, so the subtraction cannot wrap. The last test
        // refuses lengths too small for their rows: 64 rows of 6000 pixels are 4608000 bytes, so a
        // length of 4465, good for 4607944 at most, fails and 4466 passes.
        if (length == 0 || length > blob.size() - starts[band] ||
            rows * rowFloats * sizeof(float) > maxInflatedSize(length))
            throw CompressorException("picture stream is cut short or its band table lies");
        starts[band + 1] = starts[band] + size_t(length);
    }
    if (starts[bands] != blob.size()) throw CompressorException("picture stream has bytes past its last band");
    float* pixels = target();
    if (!pixels) return;
    // A band's CompressorException is caught in its worker; the first message is kept under `once`
    // and thrown after the loop. Other bands still run, so the target's floats can be partly
    // written by then.
    std::once_flag once;
    std::string problem;
    forEachIndex(bands, [&](size_t band) {
        const size_t first = band * bandRows;
        const size_t count = std::min<size_t>(bandRows, size_t(height) - first) * rowFloats;
        const size_t bytes = count * sizeof(float);
        std::vector<unsigned char> planes(bytes);
        try {
            if (inflateInto(blob.data() + starts[band], starts[band + 1] - starts[band], planes.data(), bytes) != bytes)
                throw CompressorException("a band of the picture stream is short");
            joinPlanes(planes.data(), count, reinterpret_cast<unsigned char*>(pixels + first * rowFloats));
        } catch (const CompressorException& e) {
            std::call_once(once, [&] { problem = e.what(); });
        }
    });
    if (!problem.empty()) throw CompressorException(problem);
}

void ImageCompressorLosslessZlib::compressEx(const std::vector<unsigned char>& in, std::vector<unsigned char>& out,
                                             unsigned width, unsigned height, unsigned word1, unsigned word2,
                                             unsigned word3, unsigned word4, unsigned level, unsigned mode,
                                             unsigned option) {
    if (width == 0 || height == 0 || mode != 1 || option != 0) return;
    const uint64_t bytes = uint64_t(width) * height;
    if (in.size() < bytes) return;
    const uLong bound = ::compressBound(uLong(bytes));
    // Room for the header is kept in front, so zlib writes straight to its final place; the fields
    // are filled in once the packed length is known, and the last resize trims the unused part of
    // the bound.
    out.resize(kMaskHeaderSize + bound);
    uLongf packed = bound;
    const int result = ::compress2(out.data() + kMaskHeaderSize, &packed, in.data(), uLong(bytes), int(level));
    if (result != Z_OK) throwZlib(result);
    // The fields lie end to end and fill the 56 bytes: two of 8, eight of 4, then the packed
    // length in the last 8.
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
    // The header's fields are not read here, so the caller must know `bytes`. out is neither grown
    // nor trimmed; the returned count says how much of it was filled.
    if (blob.size() < kMaskHeaderSize) throw CompressorException("mask blob is shorter than its header");
    if (out.size() < bytes) throw CompressorException("output buffer is smaller than asked");
    return inflateInto(blob.data() + kMaskHeaderSize, blob.size() - kMaskHeaderSize, out.data(), bytes);
}

size_t ImageCompressorLosslessZlib::uncompress(const std::vector<unsigned char>& blob, float* out, unsigned long bytes) {
    if (bytes == 0 || !out || blob.empty()) return 0;
    // The 8 header bytes are skipped unread. The result counts bytes, not floats: 40 means 10
    // values.
    if (blob.size() < kLegacyHeaderSize) throw CompressorException("legacy mask blob is shorter than its header");
    return inflateInto(blob.data() + kLegacyHeaderSize, blob.size() - kLegacyHeaderSize,
                       reinterpret_cast<unsigned char*>(out), bytes);
}

void ImageCompressorLosslessZlib::compressSimple(const PixelRGB<float>* data, std::vector<unsigned char>& out,
                                                 unsigned long bytes, int level) {
    // The size is not stored with the data, so the reader has to be given the same `bytes`, a
    // count of bytes and not of pixels.
    const uLong bound = ::compressBound(uLong(bytes));
    out.resize(bound);
    uLongf packed = bound;
    const int result = ::compress2(out.data(), &packed, reinterpret_cast<const Bytef*>(data), uLong(bytes), level);
    if (result != Z_OK) throwZlib(result);
    out.resize(packed);
}

void ImageCompressorLosslessZlib::decompressSimple(const std::vector<unsigned char>& in, PixelRGB<float>* out,
                                                   unsigned long bytes) {
    // Too much data already throws in inflateInto; the comparison catches too little.
    if (inflateInto(in.data(), in.size(), reinterpret_cast<unsigned char*>(out), bytes) != bytes)
        throw CompressorException("Incorrect decompression");
}

}  // namespace vexa
