/*
 * Turns pictures and masks into stored byte blobs and back, with zlib or JPEG doing the coding. A
 * picture blob is a fixed header followed by a zlib stream of floats; on reading, a test of the
 * stream behind the header decides between that form and JPEG. A mask has two layouts, bytes or
 * floats, and the first two 32-bit words of the blob tell the reader which one it has. Sizes read
 * from a mask blob are checked against its length before memory is taken. Coding errors become
 * diagnostics and an empty or false result, except in compressMask, which lets them through.
 */
#include <vexa/image/Compressor/ImageCompressorProxy.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

#include <vexa/core/ChannelSteps.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/image/Compressor/ImageCompressorLossLessJPEG.h>
#include <vexa/image/Compressor/ImageCompressorLosslessZlib.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

using Zlib = ImageCompressorLosslessZlib;

// Copies the bytes out because a value at an arbitrary offset may not be aligned for T. The offset
// is not checked here, so the caller must have tested the blob's length first, and the value is
// read in the machine's own byte order.
template <typename T>
T get(const std::vector<unsigned char>& blob, size_t offset) {
    T value;
    std::memcpy(&value, blob.data() + offset, sizeof value);
    return value;
}

// Refuses sizes no stored blob can have before anything is allocated for them.
bool plausibleSize(uint64_t width, uint64_t height, uint64_t bytesPerPixel, uint64_t compressedBytes) {
    // Both sides are capped first so that the product below cannot wrap: two values under 2^31
    // multiply to less than 2^62. A side of zero passes.
    if (width > uint64_t(std::numeric_limits<int32_t>::max()) || height > uint64_t(std::numeric_limits<int32_t>::max()))
        return false;
    const uint64_t pixels = width * height;
    // A 100 x 50 mask of floats needs 100 * 50 * 4 = 20000 bytes, so it is refused when the
    // compressed part is too short to inflate to that many.
    return pixels <= uint64_t(std::numeric_limits<int32_t>::max()) &&
           pixels * bytesPerPixel <= Zlib::maxInflatedSize(compressedBytes);
}

// The JPEG blob's header: the picture's size and colour profile.
std::vector<unsigned char> blobHeader(const ImageData& image) {
    // The vector starts zeroed, so header bytes beyond the three integers, if there are any, are
    // stored as 0.
    std::vector<unsigned char> head(ImageCompressorLossLessJPEG::kHeaderSize);
    const int32_t header[3] = {image.width(), image.height(), int32_t(image.colorProfileType())};
    std::memcpy(head.data(), header, sizeof header);
    return head;
}

// Loops because pwrite may take fewer bytes than asked: if 6 of 10 go out, the next turn writes
// the last 4 at offset + 6. The position is passed with each call, so the file's own offset plays
// no part and pieces need not arrive in order.
bool writeAllAt(int fd, const unsigned char* bytes, size_t size, size_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, off_t(offset));
        // A signal that interrupts the call before anything was written is no failure; the same
        // piece is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= size_t(n);
        offset += size_t(n);
    }
    return true;
}

}  // namespace

// The blob keeps the JPEG blob's header and holds the exact floats behind it: a picture read
// back (a reopened document's merge, above all) renders as the one written. JPEG streams are
// still read, for the blobs of older packages.
template <>
const std::vector<unsigned char> compressImageData<ImageData>(const ImageData& image, int) {
    std::vector<unsigned char> blob;
    if (!image.data() || image.width() <= 0 || image.height() <= 0) return blob;
    try {
        blob = blobHeader(image);
        // The stream has to start right behind the header, because uncompressImageData looks for
        // it at kHeaderSize.
        Zlib::compressPicture(reinterpret_cast<const float*>(image.data()), image.width(), image.height(), blob);
    } catch (const std::exception& e) {
        writeDiagnostic(e.what());
        // The header is already in the blob at this point. Clearing it matters because compress
        // takes an empty result, and nothing else, as the sign of failure.
        blob.clear();
    }
    return blob;
}

template <>
std::shared_ptr<ImageData> uncompressImageData<ImageData>(const ImageDataCompressed& blob) {
    std::shared_ptr<ImageData> image;
    // Handed to the decoders as a callback, so that the image is allocated from the header's size
    // and profile and they write straight into its pixels. The result is kept in `image`, which
    // this lambda captures by reference.
    const auto target = [&image](const ImageCompressorLossLessJPEG::Header& header) {
        image = std::make_shared<ImageData>(Size{header.width, header.height}, header.profile);
        return image->data();
    };
    ImageCompressorLossLessJPEG::Header header;
    if (ImageCompressorLossLessJPEG::readHeader(blob, header) &&
        Zlib::isPictureStream(blob, ImageCompressorLossLessJPEG::kHeaderSize)) {
        try {
            Zlib::uncompressPicture(blob, ImageCompressorLossLessJPEG::kHeaderSize, header.width, header.height,
                                    [&] { return reinterpret_cast<float*>(target(header)); });
            return image;
        } catch (const std::exception& e) {
            writeDiagnostic(e.what());
            // Returns empty even if `image` was already allocated, so a partly decoded picture
            // never gets out. A blob recognised as a float stream is not tried again as JPEG.
            return {};
        }
    }
    if (!ImageCompressorLossLessJPEG::uncompress(blob, target)) return {};
    return image;
}

template <>
std::shared_ptr<MaskImage> uncompressImageData<MaskImage>(const ImageDataCompressed& blob) {
    try {
        // This test must come before the subtraction below, which is unsigned and would wrap to a
        // huge length for a short blob.
        if (blob.size() < Zlib::kLegacyHeaderSize) throw Zlib::CompressorException("legacy mask blob is shorter than its header");
        const int32_t width = get<int32_t>(blob, 0), height = get<int32_t>(blob, 4);
        if (width < 0 || height < 0 ||
            !plausibleSize(uint64_t(width), uint64_t(height), sizeof(float), blob.size() - Zlib::kLegacyHeaderSize))
            throw Zlib::CompressorException("legacy mask blob has an impossible size");
        auto mask = std::make_shared<MaskImage>(Size{width, height}, 1.0f);
        const size_t bytes = size_t(mask->area()) * sizeof(float);
        // The inflated length must match the pixel count exactly; a shorter stream would leave the
        // end of the mask without stored values.
        if (Zlib::uncompress(blob, mask->data(), bytes) != bytes)
            throw Zlib::CompressorException("legacy mask data is shorter than its size");
        return mask;
    } catch (const Zlib::CompressorException& e) {
        writeDiagnostic(e.what());
        return {};
    }
}

bool ImageCompressorProxy::compress(const ImageData& image, TArray& blob) {
    // An image without pixels is a success with an empty blob. It is sorted out here because an
    // empty result from the encoder means failure further down.
    if (!image.data() || image.width() <= 0 || image.height() <= 0) {
        blob.clear();
        return true;
    }
    std::vector<unsigned char> encoded = compressImageData(image, -1);
    if (encoded.empty()) return false;  // reported by the encoder
    // Encoding went into a local vector, so `blob` changes only once the whole result exists.
    blob.swap(encoded);
    return true;
}

bool ImageCompressorProxy::compressToFile(const ImageData& image, const std::string& path) {
    // O_TRUNC empties an existing file at once, so an image without pixels leaves an empty file
    // and the call still succeeds.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        writeDiagnostic("cannot write the image blob to " + path + ": " + std::strerror(errno));
        return false;
    }
    bool written = true;
    if (image.data() && image.width() > 0 && image.height() > 0) {
        try {
            const std::vector<unsigned char> head = blobHeader(image);
            const size_t at = head.size();
            written = writeAllAt(fd, head.data(), head.size(), 0) &&
                      Zlib::compressPicture(reinterpret_cast<const float*>(image.data()), image.width(), image.height(),
                                            [fd, at](size_t offset, const unsigned char* bytes, size_t size) {
                                                return writeAllAt(fd, bytes, size, at + offset);
                                            });
            if (!written) writeDiagnostic("cannot write the image blob to " + path + ": " + std::strerror(errno));
        } catch (const std::exception& e) {
            writeDiagnostic(e.what());
            written = false;
        }
    }
    // close stands first so that the descriptor is released even when writing failed. Its own
    // result counts too, because some file systems report a write error only at that point.
    return ::close(fd) == 0 && written;
}

bool ImageCompressorProxy::uncompress(const TArray& blob, std::shared_ptr<ImageData>& image) {
    std::shared_ptr<ImageData> decoded = uncompressImageData<ImageData>(blob);
    if (!decoded) return false;
    image = std::move(decoded);
    return true;
}

bool ImageCompressorProxy::uncompress(const TArray& blob, std::shared_ptr<const ImageData>& image) {
    std::shared_ptr<ImageData> decoded;
    if (!uncompress(blob, decoded)) return false;
    // A pointer to a const image cannot be passed to the other overload by reference, so the
    // picture is decoded through a mutable pointer and converted here.
    image = std::move(decoded);
    return true;
}

// A mask whose every value is one of the bytes' steps of 1/255 (a fill, a clear, a hard edge) is
// written in bytes; any other value (a soft brush's edge, dodge and burn's neutral half) as its
// floats, in the older form every reader reads, so that a document reopens to the mask it was
// saved with: truncated to bytes, the neutral half came back 1/510 lower and a whole dodged
// picture up to 5 levels off.
void ImageCompressorProxy::compressMask(const MaskImage& mask, TArray& blob) {
    std::vector<unsigned char> bytes;
    discretizeMask(mask, bytes);
    const float* values = mask.data();
    // Held to 0..1 in either form, as the bytes always held them.
    auto held = [](float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; };
    bool onSteps = true;
    // Repeats the multiplication uncompressMaskImpl does, so exact equality means the reader gets
    // this very value back. A value of 0.5 truncates to byte 127, which reads as about 0.498, so
    // the mask goes out as floats. The first mismatch ends the loop.
    for (size_t i = 0; i < bytes.size() && onSteps; ++i) onSteps = float(bytes[i]) * kOneOver255 == held(values[i]);
    if (!onSteps) {
        std::vector<float> kept(bytes.size());
        for (size_t i = 0; i < kept.size(); ++i) kept[i] = held(values[i]);
        TArray packed;
        // The cast only satisfies the parameter's type. The data is one float per pixel, and the
        // length is given in bytes.
        Zlib::compressSimple(reinterpret_cast<const PixelRGB<float>*>(kept.data()), packed, kept.size() * sizeof(float), -1);
        blob.resize(Zlib::kLegacyHeaderSize + packed.size());
        // Width and height fill the two words that uncompressMask tests; neither is -1, so the
        // blob is read back through the legacy path.
        const int32_t header[2] = {mask.width(), mask.height()};
        std::memcpy(blob.data(), header, sizeof header);
        std::memcpy(blob.data() + Zlib::kLegacyHeaderSize, packed.data(), packed.size());
        return;
    }
    Zlib::compressEx(bytes, blob, unsigned(mask.width()), unsigned(mask.height()), 4, 1,
                     unsigned(mask.colorProfileType()), 1, unsigned(-1), 1, 0);
}

void ImageCompressorProxy::uncompressMask(const TArray& blob, std::shared_ptr<MaskImage>& mask) {
    // Nine bytes cover the two 32-bit words read next.
    if (blob.size() < 9) return;
    // A legacy blob has its width and height in these words, and neither can be -1, so a -1 in
    // either marks the other layout.
    if (get<int32_t>(blob, 0) == -1 || get<int32_t>(blob, 4) == -1) mask = uncompressMaskImpl(blob);
    else mask = uncompressImageData<MaskImage>(blob);
}

void ImageCompressorProxy::uncompressMask(const TArray& blob, std::shared_ptr<const MaskImage>& mask) {
    // The length test is repeated here because the inner call would leave `decoded` null for a
    // short blob, and the move below would then clear the caller's mask.
    if (blob.size() < 9) return;
    std::shared_ptr<MaskImage> decoded;
    uncompressMask(blob, decoded);
    mask = std::move(decoded);
}

MaskImagePtr ImageCompressorProxy::uncompressMaskImpl(const TArray& blob) {
    try {
        if (blob.size() < Zlib::kMaskHeaderSize) throw Zlib::CompressorException("mask blob is shorter than its header");
        const uint32_t width = get<uint32_t>(blob, 20), height = get<uint32_t>(blob, 24);
        // One byte per pixel here, against four in the legacy form. The cap on each side also
        // ensures that the casts to int below keep the value.
        if (!plausibleSize(width, height, 1, blob.size() - Zlib::kMaskHeaderSize))
            throw Zlib::CompressorException("mask blob has an impossible size");
        auto mask = std::make_shared<MaskImage>(Size{int(width), int(height)}, 1.0f);
        const size_t count = size_t(mask->area());
        std::vector<unsigned char> bytes(count, 0);
        // A mask without pixels has nothing to inflate, so the decoder is not called for it.
        if (count > 0 && Zlib::uncompressEx(blob, bytes, count, 1, 0) != count)
            throw Zlib::CompressorException("mask data is shorter than its size");
        float* values = mask->data();
        const float scale = kOneOver255;
        // Byte 51 becomes 51/255 = 0.2 and byte 255 becomes 1.
        forEachPixel(mask->width(), mask->height(), [&](size_t i) { values[i] = float(bytes[i]) * scale; });
        return mask;
    } catch (const Zlib::CompressorException& e) {
        writeDiagnostic(e.what());
        return {};
    }
}

}  // namespace vexa
