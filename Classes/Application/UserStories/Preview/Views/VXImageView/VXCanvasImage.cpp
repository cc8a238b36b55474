/*
 * Holds a picture either as a ready QImage or as interleaved RGB floats behind one interface; the
 * factory called decides which. The float kind keeps no raster and builds a new 8-bit one on each
 * request, so callers that need it often should hold on to the result.
 */
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXCanvasImage.h"

#include <algorithm>
#include <cmath>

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

class FloatImage final : public VXCanvasImage {
public:
    FloatImage(uint64_t w, uint64_t h, std::vector<float> rgb) : w_(w), h_(h), rgb_(std::move(rgb)) {}
    QImage CGImage() const override {
        QImage img(int(w_), int(h_), QImage::Format_RGB32);
        // A zero size, or one too large to allocate, gives a null image, returned before any row
        // is touched.
        if (img.isNull()) return img;
        for (uint64_t y = 0; y < h_; ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(int(y)));
            for (uint64_t x = 0; x < w_; ++x) {
                const float* p = &rgb_[3 * (y * w_ + x)];
                // Clamps first and then rounds to the nearest step: 0.5 becomes 128 and 1.7
                // becomes 255.
                auto c = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
                row[x] = qRgb(c(p[0]), c(p[1]), c(p[2]));
            }
        }
        return img;
    }
    uint64_t imageWidth() const override { return w_; }
    uint64_t imageHeight() const override { return h_; }
    // The factory empties a buffer whose length does not fit the size, and callers see that as
    // null here.
    const float* floatImageData() const override { return rgb_.empty() ? nullptr : rgb_.data(); }

private:
    uint64_t w_, h_;
    std::vector<float> rgb_;
};

}  // namespace

std::shared_ptr<VXCanvasImage> VXCanvasImage::withRaster(QImage raster) {
    return std::make_shared<RasterImage>(std::move(raster));
}

std::shared_ptr<VXCanvasImage> VXCanvasImage::withFloatPixels(uint64_t width, uint64_t height, std::vector<float> rgb) {
    if (rgb.size() != 3 * width * height) rgb.clear();  // a wrong size never gets read
    return std::make_shared<FloatImage>(width, height, std::move(rgb));
}
