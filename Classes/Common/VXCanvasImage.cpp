// oneTBB before Qt: its headers use a name Qt defines as a macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "Classes/Common/VXCanvasImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Platform/Parallel/ParallelLoops.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"

namespace {

class RasterImage final : public VXCanvasImage {
public:
    explicit RasterImage(QImage raster) : raster_(std::move(raster)) {}
    QImage CGImage() const override { return raster_; }
    uint64_t imageWidth() const override { return uint64_t(std::max(raster_.width(), 0)); }
    uint64_t imageHeight() const override { return uint64_t(std::max(raster_.height(), 0)); }
    const float* floatImageData() const override { return nullptr; }

private:
    QImage raster_;
};

// Stores only the floats; CGImage builds a new raster on each call and does not keep it, so a
// caller that needs it repeatedly should hold on to the result.
class FloatImage final : public VXCanvasImage {
public:
    FloatImage(uint64_t w, uint64_t h, std::vector<float> rgb) : w_(w), h_(h), rgb_(std::move(rgb)) {}
    QImage CGImage() const override {
        QImage img(int(w_), int(h_), QImage::Format_RGB32);
        if (img.isNull()) return img;
        for (uint64_t y = 0; y < h_; ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(int(y)));
            for (uint64_t x = 0; x < w_; ++x) {
                const float* p = &rgb_[3 * (y * w_ + x)];
                // Values are clamped before scaling and then rounded: 0.5 gives 127.5 and so 128,
                // 1.2 gives 255.
                auto c = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
                row[x] = qRgb(c(p[0]), c(p[1]), c(p[2]));
            }
        }
        return img;
    }
    uint64_t imageWidth() const override { return w_; }
    uint64_t imageHeight() const override { return h_; }
    const float* floatImageData() const override { return rgb_.empty() ? nullptr : rgb_.data(); }

private:
    uint64_t w_, h_;
    std::vector<float> rgb_;
};

// Converts lazily: shown() works out the picture for the display once, and the raster, floats and
// colour space all start from that result so that they agree. Size and engineImage() come from the
// unconverted image and start no conversion. image_ is not null, because withEngineImage turns
// null away.
class EngineImage final : public VXCanvasImage {
public:
    EngineImage(std::shared_ptr<VXImageProtocol> image, ns::DisplayProfileRef display)
        : image_(std::move(image)), display_(std::move(display)) {}
    QImage CGImage() const override {
        // Threads that arrive during the first call wait for its raster. Without a bitmap the flag
        // is still spent, so the null raster stays and later calls do not try again.
        std::call_once(once_, [this] {
            const imageio::ImageRef bitmap = shown()->CGImage();
            if (!bitmap) return;
            raster_ = rasterFromBitmap(*bitmap);
            // A picture with no float pixels to convert: its bitmap goes to the display instead.
            if (display_ && !display_->isSRGB() && shown() == image_)
                raster_ = ns::ScreenColorSpace::convertedForDisplay(raster_, bitmap->iccProfile, display_);
        });
        return raster_;
    }
    uint64_t imageWidth() const override { return image_->imageWidth(); }
    uint64_t imageHeight() const override { return image_->imageHeight(); }
    const float* floatImageData() const override { return shown()->floatImageData(); }
    imageio::ColorSpaceRef colorSpace() const override {
        // Device values of a display with a profile of its own are in that profile.
        if (display_ && !display_->isSRGB() && shown() != image_)
            return imageio::createColorSpaceWithICCProfile(display_->icc.data(), display_->icc.size());
        return shown()->colorSpace();
    }
    std::shared_ptr<VXImageProtocol> engineImage() const override { return image_; }

private:
    const std::shared_ptr<VXImageProtocol>& shown() const {
        std::call_once(shownOnce_, [this] { shown_ = shownOnScreen(image_, display_); });
        return shown_;
    }

    std::shared_ptr<VXImageProtocol> image_;
    ns::DisplayProfileRef display_;
    // Two flags are needed: the block run under once_ calls shown(), which takes shownOnce_, and
    // entering call_once again on the same flag from inside could deadlock.
    mutable std::once_flag once_, shownOnce_;
    mutable QImage raster_;
    mutable std::shared_ptr<VXImageProtocol> shown_;
};

// One sample as 0…255.
int sample8(const uint8_t* p, size_t bits, bool isFloat, bool bigEndian) {
    if (isFloat) {
        float v;
        // Copied bytewise because the sample need not lie at an address aligned for a float.
        std::memcpy(&v, p, sizeof v);
        // clamp would let NaN through, and lround has no defined result for it, so NaN becomes 0,
        // and infinity with it.
        if (!std::isfinite(v)) v = 0.0f;
        return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    }
    if (bits == 16) {
        uint16_t v;
        if (bigEndian)
            v = uint16_t((p[0] << 8) | p[1]);
        else
            std::memcpy(&v, p, sizeof v);
        // Scales with rounding to the nearest value: 65535 gives 255, 128 gives 0 and 129 gives 1.
        return (int(v) * 255 + 32767) / 65535;
    }
    return p[0];
}

}  // namespace

// The layout checks come before the pixel loop, which itself tests no bounds; a new sample format
// has to be admitted here and handled in sample8 too.
QImage VXCanvasImage::rasterFromBitmap(const imageio::Image& b) {
    using imageio::AlphaInfo;
    const size_t bits = b.bitsPerComponent;
    const bool isFloat = b.floatComponents;
    if (!((bits == 8 && !isFloat) || (bits == 16 && !isFloat) || (bits == 32 && isFloat))) return {};
    const size_t colours = b.colorModel == imageio::ColorModel::RGB ? 3 : b.colorModel == imageio::ColorModel::Monochrome ? 1 : 0;
    if (colours == 0 || b.width == 0 || b.height == 0 || b.width > 1u << 16 || b.height > 1u << 16) return {};
    const AlphaInfo a = b.alphaInfo;
    // The extra component may be alpha or filler to skip. Both take room in the pixel and so count
    // here, but only real alpha sets the alpha flag below.
    const bool hasExtra = a != AlphaInfo::None && a != AlphaInfo::Only;
    if (a == AlphaInfo::Only) return {};
    const bool extraFirst = a == AlphaInfo::PremultipliedFirst || a == AlphaInfo::First || a == AlphaInfo::NoneSkipFirst;
    const bool alpha = a == AlphaInfo::PremultipliedFirst || a == AlphaInfo::PremultipliedLast || a == AlphaInfo::First ||
                       a == AlphaInfo::Last;
    const bool premultiplied = a == AlphaInfo::PremultipliedFirst || a == AlphaInfo::PremultipliedLast;
    const size_t components = colours + (hasExtra ? 1 : 0);
    const size_t bytes = bits / 8;
    // A pixel may be wider than its samples but not narrower: 8-bit RGB with alpha needs 32 bits,
    // while without alpha it may take 24 or 32.
    if (b.bitsPerPixel < components * bits) return {};
    const size_t pixelBytes = b.bitsPerPixel / 8;
    // The last row may end at its final pixel, without padding: 10 pixels of 4 bytes, 64 bytes per
    // row and 3 rows need 64 × 2 + 40 = 168 bytes.
    if (b.bytesPerRow < b.width * pixelBytes || b.pixels.size() < b.bytesPerRow * (b.height - 1) + b.width * pixelBytes)
        return {};
    const bool bigEndian = b.byteOrder == imageio::ByteOrder::Big16 || b.byteOrder == imageio::ByteOrder::Big32;
    // With alpha first, such a word lies in memory as B, G, R, A; reversing it gives A, R, G, B,
    // the order the offsets in the loop count on.
    const bool little32 = bits == 8 && pixelBytes == 4 && b.byteOrder == imageio::ByteOrder::Little32;
    // The format has to match what the loop stores: premultiplied colours, straight alpha, or
    // opaque pixels with al left at 255.
    QImage out(int(b.width), int(b.height), premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                          : alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull()) return out;
    // Rows side by side: an export or preview raster is tens of megapixels, and the caller is
    // often the main thread. The image is detached once here, not once per row.
    uchar* outBits = out.bits();
    const size_t outRowBytes = size_t(out.bytesPerLine());
    // Each range writes only its own rows of the output and just reads the bitmap, so the loop
    // takes no lock; 8 is the grain size in rows.
    loops::parallelFor(tbb::blocked_range<size_t>(0, b.height, 8), [&](const tbb::blocked_range<size_t>& rows) {
        for (size_t y = rows.begin(); y != rows.end(); ++y) {
            const uint8_t* row = b.pixels.data() + y * b.bytesPerRow;
            auto* dst = reinterpret_cast<QRgb*>(outBits + y * outRowBytes);
            for (size_t x = 0; x < b.width; ++x) {
                const uint8_t* px = row + x * pixelBytes;
                uint8_t swapped[4];
                if (little32) {
                    // 8-bit samples in a little-endian 32-bit word: the bytes run backwards.
                    for (int i = 0; i < 4; ++i) swapped[i] = px[3 - i];
                    px = swapped;
                }
                const uint8_t* colour = px + (hasExtra && extraFirst ? bytes : 0);
                auto at = [&](size_t i) { return sample8(colour + i * bytes, bits, isFloat, bigEndian); };
                const int r = at(0), g = colours == 3 ? at(1) : r, bl = colours == 3 ? at(2) : r;
                int al = 255;
                if (alpha) al = sample8(extraFirst ? px : px + colours * bytes, bits, isFloat, bigEndian);
                // A premultiplied colour must not exceed its alpha, so input that breaks this is
                // cut down: red 130 with alpha 128 is stored as 128.
                dst[x] = qRgba(premultiplied ? std::min(r, al) : r, premultiplied ? std::min(g, al) : g,
                               premultiplied ? std::min(bl, al) : bl, al);
            }
        }
    });
    return out;
}

std::shared_ptr<VXCanvasImage> VXCanvasImage::withEngineImage(const std::shared_ptr<VXImageProtocol>& image,
                                                              const ns::DisplayProfileRef& display) {
    if (!image) return nullptr;
    return std::make_shared<EngineImage>(image, display);
}

std::shared_ptr<VXImageProtocol> VXCanvasImage::shownOnScreen(const std::shared_ptr<VXImageProtocol>& image,
                                                              const ns::DisplayProfileRef& display) {
    if (!image) return nullptr;
    // A display conversion that yields null falls through to sRGB, and if that yields null too the
    // image itself is returned. EngineImage compares pointers to tell whether anything was
    // converted, so this fallback must stay the same object and not a copy.
    if (display && !display->isSRGB())
        if (auto converted = image->imageForDisplayProfile(display->icc)) return converted;
    // An sRGB screen, or a picture without float pixels (its bitmap is taken as sRGB).
    auto converted = image->imageInColorspace(VXImageColorSpaceSRGB);
    return converted ? converted : image;
}

QImage VXCanvasImage::shownOnScreen(const QImage& raster, const imageio::Image& taggedAs,
                                    const ns::DisplayProfileRef& display) {
    // Only the profile of taggedAs is used here, not its pixels.
    return ns::ScreenColorSpace::convertedForDisplay(raster, taggedAs.iccProfile, display);
}

std::shared_ptr<VXCanvasImage> VXCanvasImage::withRaster(QImage raster) {
    return std::make_shared<RasterImage>(std::move(raster));
}

std::shared_ptr<VXCanvasImage> VXCanvasImage::withFloatPixels(uint64_t width, uint64_t height, std::vector<float> rgb) {
    if (rgb.size() != 3 * width * height) rgb.clear();  // a wrong size never gets read
    return std::make_shared<FloatImage>(width, height, std::move(rgb));
}
