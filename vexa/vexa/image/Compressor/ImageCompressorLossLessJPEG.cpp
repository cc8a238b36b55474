#include <vexa/image/Compressor/ImageCompressorLossLessJPEG.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include <Magick++.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/image/MagickCacheLock.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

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

}  // namespace

bool ImageCompressorLossLessJPEG::compress(const float* pixels, int height, int width, ImageDataColorProfileType profile,
                                           std::vector<unsigned char>& blob) {
    if (!pixels || width <= 0 || height <= 0) return true;
    ensureMagick();
    try {
        // Clip before the encoder sees the values: it would do so itself, but not for NaN.
        const size_t count = size_t(width) * size_t(height) * 3;
        ManagedBuffer<float> clipped(count, false);
        float* c = clipped.data();
        forEachRowOf(Rect(0, 0, width, height), [&](int y) {
            for (size_t i = size_t(y) * size_t(width) * 3, e = i + size_t(width) * 3; i < e; ++i) c[i] = clip01(pixels[i]);
        });
        auto cacheLock = magick::exclusive();
        Magick::Image image(size_t(width), size_t(height), "RGB", Magick::FloatPixel, c);
        image.compressType(Magick::LosslessJPEGCompression);
        image.quality(100);
        image.magick("JPEG");
        Magick::Blob encoded;
        image.write(&encoded);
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
    if (blob.size() <= kHeaderSize) return false;
    int32_t fields[3];
    std::memcpy(fields, blob.data(), sizeof fields);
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
        if (image.columns() != size_t(header.width) || image.rows() != size_t(header.height)) {
            writeDiagnostic("image stream size differs from its header");
            return false;
        }
        const size_t count = size_t(header.width) * size_t(header.height);
        ManagedBuffer<uint16_t> samples(count * 3, false);
        // "RGB" of a one-component stream repeats the grey value in all three channels.
        image.write(0, 0, size_t(header.width), size_t(header.height), "RGB", Magick::ShortPixel, samples.data());
        PixelRGB<float>* pixels = target(header);
        if (!pixels) return false;
        const uint16_t* s = samples.data();
        const float scale = 1.0f / 65535.0f;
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
