/*
 * Turns float RGB pictures into a 12-byte header followed by a JPEG stream, and back. Writing
 * clips the floats into an I/O library image band by band, encodes that in memory and puts the
 * header in front. Reading goes through checks of rising cost: the header's fields, the stream's
 * own size from a ping, then the full decode, after which the caller's pixels are requested.
 * Standard exceptions end as a diagnostic and a false result. Encoding and decoding hold the
 * magick::exclusive() lock.
 */
#include <vexa/image/Compressor/ImageCompressorLossLessJPEG.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include <Magick++.h>

#include <vexa/core/ChannelSteps.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/image/MagickCacheLock.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

// Has to run before the library is first used; call_once makes threads arriving together wait for
// the one set-up. uncompress relies on checkStream having called it.
void ensureMagick() {
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

// The stream is always JPEG. Left to itself the I/O library would pick a decoder from the
// bytes, and some of its decoders open the files or run the programs a stream names.
Magick::Image jpegReader() {
    Magick::Image image;
    image.magick("JPEG");
    return image;
}

inline float clip01(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }  // NaN to 0

// The float picture as the I/O library's own constructor from float RGB would make it, with the
// values clipped first (the encoder would clip them itself, but not NaN). The pixels go in a band
// of rows at a time: a clipped copy of a whole merged picture would cost gigabytes' worth of
// fresh pages.
Magick::Image clippedInBands(const float* pixels, int width, int height) {
    MagickCore::Image* raw = MagickCore::AcquireImage(nullptr);
    if (!raw) throw std::bad_alloc();
    Magick::Image image(raw);  // owns it from here
    raw->depth = 8 * sizeof(float);
    if (!MagickCore::SetImageExtent(raw, size_t(width), size_t(height)))
        throw std::runtime_error("cannot size the image for its " + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels");
    // With 150 rows the bands start at 0, 64 and 128 and hold 64, 64 and 22 rows; the one buffer,
    // sized for the largest band, is reused for each.
    constexpr int kBandRows = 64;
    const size_t rowFloats = size_t(width) * 3;
    ManagedBuffer<float> band(rowFloats * size_t(std::min(kBandRows, height)), false);
    for (int first = 0; first < height; first += kBandRows) {
        const int rows = std::min(kBandRows, height - first);
        float* c = band.data();
        const float* from = pixels + size_t(first) * rowFloats;
        forEachRowOf(Rect(0, 0, width, rows), [&](int y) {
            for (size_t i = size_t(y) * rowFloats, e = i + rowFloats; i < e; ++i) c[i] = clip01(from[i]);
        });
        if (!MagickCore::ImportImagePixels(raw, 0, first, size_t(width), size_t(rows), "RGB", MagickCore::FloatPixel, c))
            throw std::runtime_error("cannot import rows " + std::to_string(first) + " on of the image");
    }
    return image;
}

}  // namespace

bool ImageCompressorLossLessJPEG::compress(const float* pixels, int height, int width, ImageDataColorProfileType profile,
                                           std::vector<unsigned char>& blob) {
    if (!pixels || width <= 0 || height <= 0) return true;
    ensureMagick();
    try {
        // Declared before the image, so the image is destroyed before the lock is released.
        auto cacheLock = magick::exclusive();
        Magick::Image image = clippedInBands(pixels, width, height);
        image.compressType(Magick::LosslessJPEGCompression);
        image.quality(100);
        image.magick("JPEG");
        Magick::Blob encoded;
        image.write(&encoded);
        // Built apart and swapped in as the last step, so a throw on the way leaves the caller's
        // blob as it was. The header stores width first, although the parameters take height
        // first.
        std::vector<unsigned char> out(kHeaderSize + encoded.length());
        const int32_t header[3] = {width, height, int32_t(profile)};
        std::memcpy(out.data(), header, sizeof header);
        std::memcpy(out.data() + kHeaderSize, encoded.data(), encoded.length());
        blob.swap(out);
        return true;
    } catch (const std::exception& e) {
        writeDiagnostic(e.what());
        return false;
    }
}

bool ImageCompressorLossLessJPEG::readHeader(const std::vector<unsigned char>& blob, Header& header) {
    // Equality is refused too: 12 bytes are a header with no stream behind it.
    if (blob.size() <= kHeaderSize) return false;
    int32_t fields[3];
    std::memcpy(fields, blob.data(), sizeof fields);
    // The product is taken in 64 bits, since two valid int32 sizes can overflow 32: 46340 x 46340
    // passes, 46341 x 46341 gives 2147488281 and is refused.
    if (fields[0] <= 0 || fields[1] <= 0 || int64_t(fields[0]) * fields[1] > std::numeric_limits<int32_t>::max())
        return false;
    header = {fields[0], fields[1], ImageDataColorProfileType(fields[2])};
    return true;
}

bool ImageCompressorLossLessJPEG::checkStream(const std::vector<unsigned char>& blob, Header& header) {
    if (!readHeader(blob, header)) {
        writeDiagnostic("image blob is shorter than its header or has no size");
        return false;
    }
    ensureMagick();
    try {
        Magick::Image image = jpegReader();
        image.ping(Magick::Blob(blob.data() + kHeaderSize, blob.size() - kHeaderSize));
        if (image.columns() == size_t(header.width) && image.rows() == size_t(header.height)) return true;
        writeDiagnosticf(std::source_location::current(), "image stream is %zux%zu, header says %dx%d",
                         size_t(image.columns()), size_t(image.rows()), header.width, header.height);
    } catch (const std::exception& e) {
        writeDiagnostic(e.what());
    }
    return false;
}

bool ImageCompressorLossLessJPEG::uncompress(const std::vector<unsigned char>& blob, PixelRGB<float>* pixels) {
    if (blob.empty() || !pixels) return false;
    // The lambda hands out the pointer whatever the header says, so the caller must have sized
    // `pixels` for the blob's width x height beforehand, for example from readHeader.
    return uncompress(blob, [pixels](const Header&) { return pixels; });
}

bool ImageCompressorLossLessJPEG::uncompress(const std::vector<unsigned char>& blob,
                                             const std::function<PixelRGB<float>*(const Header&)>& target) {
    Header header;
    if (!checkStream(blob, header)) return false;
    try {
        const Magick::Blob stream(blob.data() + kHeaderSize, blob.size() - kHeaderSize);
        auto cacheLock = magick::exclusive();
        Magick::Image image = jpegReader();
        image.read(stream);
        // The ping and the decode are separate passes, and the sample export below relies on the
        // size the decode produced.
        if (image.columns() != size_t(header.width) || image.rows() != size_t(header.height)) {
            writeDiagnostic("image stream size differs from its header");
            return false;
        }
        const size_t count = size_t(header.width) * size_t(header.height);
        ManagedBuffer<uint16_t> samples(count * 3, false);
        // "RGB" of a one-component stream repeats the grey value in all three channels.
        image.write(0, 0, size_t(header.width), size_t(header.height), "RGB", Magick::ShortPixel, samples.data());
        // Called with cacheLock still held, and after the library's decode and export, so a stream
        // that fails there leaves the caller's pixels untouched.
        PixelRGB<float>* pixels = target(header);
        if (!pixels) return false;
        const uint16_t* s = samples.data();
        // ShortPixel samples run from 0 to 65535, so 65535 becomes 1 and 32896 about 0.502. Pixel
        // i takes samples 3i to 3i + 2.
        const float scale = kOneOver65535;
        forEachRun(0, count, [&](size_t first, size_t last) {
            for (size_t i = first; i != last; ++i)
                pixels[i] = {float(s[3 * i]) * scale, float(s[3 * i + 1]) * scale, float(s[3 * i + 2]) * scale};
        });
        return true;
    } catch (const std::exception& e) {
        writeDiagnostic(e.what());
        return false;
    }
}

}  // namespace vexa
