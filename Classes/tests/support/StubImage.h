#pragma once

// Rendered pictures that stand in for the engine's, for the application's tests and benchmarks
// (so no test framework here).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "VXCore/ImageProcessing/VXImageProtocol.h"

namespace apptest {

// A w x h 8-bit RGB bitmap of one colour, rows packed.
inline imageio::ImageRef rgbBitmap(size_t w, size_t h, uint8_t r, uint8_t g, uint8_t b) {
    auto image = std::make_shared<imageio::Image>();
    image->width = w, image->height = h;
    image->bytesPerRow = w * 3;
    image->pixels.resize(image->bytesPerRow * h);
    for (size_t i = 0; i < image->pixels.size(); i += 3) {
        image->pixels[i] = r;
        image->pixels[i + 1] = g;
        image->pixels[i + 2] = b;
    }
    return image;
}

inline imageio::ImageRef greyBitmap(size_t w, size_t h, uint8_t value) { return rgbBitmap(w, h, value, value, value); }

// A picture that is only a size: every bitmap, float buffer and derived picture it is asked for
// is null. Fakes override what their test looks at.
struct StubImage : VXImageProtocol {
    explicit StubImage(ns::Size s = {100, 100}) : s_(s) {}
    imageio::ImageRef CGImage() override { return nullptr; }
    imageio::ImageRef CGImageWithColorspace(VXImageColorSpace, int) override { return nullptr; }
    std::shared_ptr<VXImageProtocol> tileForRect(const ns::Rect&, ns::Size) override { return nullptr; }
    std::shared_ptr<VXImageProtocol> imageWithCropRect(const ns::Rect&, double) override { return nullptr; }
    std::shared_ptr<VXImageProtocol> imageByApplyingOrientation(uint32_t) override { return nullptr; }
    std::shared_ptr<VXImageProtocol> imageByApplyingOrientation(uint32_t, VXImageColorSpace, uint64_t) override {
        return nullptr;
    }
    imageio::ImageRef resize(ns::Size) override { return nullptr; }
    std::shared_ptr<VXImageProtocol> updatedImageWithImage(const std::shared_ptr<VXImageProtocol>&, const ns::Rect&) override {
        return nullptr;
    }
    uint64_t imageWidth() const override { return uint64_t(s_.width); }
    uint64_t imageHeight() const override { return uint64_t(s_.height); }
    ns::Size size() const override { return s_; }
    const float* floatImageData() override { return nullptr; }
    imageio::ColorSpaceRef colorSpace() const override { return nullptr; }
    VXImageColorSpace colorspace() const override { return VXImageColorSpaceNone; }
    uint64_t depth() const override { return 8; }
    ns::Size s_;
};

// A picture with a bitmap of its own.
struct BitmapImage : StubImage {
    explicit BitmapImage(imageio::ImageRef b) : StubImage({double(b->width), double(b->height)}), bitmap(std::move(b)) {}
    imageio::ImageRef CGImage() override { return bitmap; }
    imageio::ImageRef bitmap;
};

}  // namespace apptest
