/*
 * Counts an image's levels into 256 bins for luminance, red, green and blue and draws them as
 * bars. A new image, type or curve setting starts doUpdateHistogramImage, which cancels earlier
 * requests and counts and draws on a background queue; the picture returns through the main queue
 * to setHistogramImage, which repaints and calls the callback. The worker reads size and scale
 * only from copies kept under geometryLock_, which the resize and show events refresh.
 */
#include "Classes/Application/UserStories/Toolbar/Views/VXHistogramView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"

namespace {

// Clicks step through types 0 to 4: 0 draws the three colour channels together, 1 to 3 red, green
// or blue alone, 4 the luminance.
constexpr int8_t kLastType = 4;

// Bin of one value; the negated test also sends NaN to bin 0.
inline uint32_t binOf(float v) {
    if (!(v > 0.0f)) return 0;
    // Truncates, so 0.5 gives 127.5 and lands in bin 127; values above 1, infinity included, are
    // clamped into bin 255.
    return uint32_t(std::min(v, 1.0f) * 255.0f);
}

struct Layout {
    int colour = 3;       // colour samples per pixel
    int first = 0;        // index of the first colour sample
    int alpha = -1;       // index of the alpha sample, -1 without one
    bool straight = false;  // alpha not yet multiplied in
};

bool layoutOf(const imageio::Image& image, Layout& out) {
    const std::size_t n = image.componentsPerPixel();
    out.colour = image.colorModel == imageio::ColorModel::Monochrome ? 1 : 3;
    using A = imageio::AlphaInfo;
    switch (image.alphaInfo) {
        case A::None: break;
        case A::PremultipliedLast: out.alpha = out.colour; break;
        case A::Last: out.alpha = out.colour; out.straight = true; break;
        case A::PremultipliedFirst: out.alpha = 0; out.first = 1; break;
        case A::First: out.alpha = 0; out.first = 1; out.straight = true; break;
        case A::NoneSkipLast: break;
        case A::NoneSkipFirst: out.first = 1; break;
        case A::Only: return false;
    }
    // An alpha sample in front is already counted by first, one behind the colours adds 1: RGB
    // with alpha last needs 0 + 3 + 1, with alpha first 1 + 3 + 0. More than 4 samples would
    // overrun the pixel buffer in countRows.
    return n >= std::size_t(out.first + out.colour + (out.alpha > out.first ? 1 : 0)) && n <= 4;
}

template <class T>
void countRows(const imageio::Image& image, const Layout& l, float scale, VXHistogramView::Counts& counts) {
    const std::size_t n = image.componentsPerPixel();
    for (std::size_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels.data() + y * image.bytesPerRow;
        for (std::size_t x = 0; x < image.width; ++x) {
            T sample[4];
            // Copied, not cast, because a row of 16-bit or float samples need not be aligned for
            // its type.
            std::memcpy(sample, row + x * n * sizeof(T), n * sizeof(T));
            float c[3];
            // A monochrome sample is repeated in all three channels, so its colour histograms
            // coincide.
            for (int i = 0; i < 3; ++i) c[i] = float(sample[l.first + (l.colour == 1 ? 0 : i)]) * scale;
            if (l.straight) {
                const float a = float(sample[l.alpha]) * scale;
                for (float& v : c) v *= a;
            }
            const float lum = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
            ++counts[0][binOf(lum)];
            ++counts[1][binOf(c[0])];
            ++counts[2][binOf(c[1])];
            ++counts[3][binOf(c[2])];
        }
    }
}

// 8-bit samples: each value's float and bin come from tables, so only the luminance is computed
// per pixel: a 2048 × 1365 thumbnail in about 21 ms instead of 40 (bench/histogram.cpp).
void countRows8(const imageio::Image& image, const Layout& l, VXHistogramView::Counts& counts) {
    // Built once, on first use; the language makes this initialisation safe when several views
    // count at the same time.
    static const auto tables = [] {
        std::pair<std::array<float, 256>, std::array<uint8_t, 256>> t;
        for (int v = 0; v < 256; ++v) t.first[v] = float(v) / 255.0f, t.second[v] = uint8_t(binOf(t.first[v]));
        return t;
    }();
    const auto& [value, bin] = tables;
    const std::size_t n = image.componentsPerPixel();
    const int g = l.colour == 1 ? 0 : 1, b = l.colour == 1 ? 0 : 2;
    for (std::size_t y = 0; y < image.height; ++y) {
        const uint8_t* px = image.pixels.data() + y * image.bytesPerRow + l.first;
        // Without alpha this points at the row's start, and its value is never used because
        // straight is false then.
        const uint8_t* alpha = image.pixels.data() + y * image.bytesPerRow + (l.alpha < 0 ? 0 : l.alpha);
        for (std::size_t x = 0; x < image.width; ++x, px += n, alpha += n) {
            float c[3] = {value[px[0]], value[px[g]], value[px[b]]};
            // A colour multiplied by alpha is no longer one of the 256 table values, so its bin
            // has to be computed.
            if (l.straight) {
                const float a = value[*alpha];
                for (float& v : c) v *= a;
                ++counts[1][binOf(c[0])], ++counts[2][binOf(c[1])], ++counts[3][binOf(c[2])];
            } else {
                ++counts[1][bin[px[0]]], ++counts[2][bin[px[g]]], ++counts[3][bin[px[b]]];
            }
            ++counts[0][binOf(0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2])];
        }
    }
}

// The histogram shows sRGB levels: a picture in another space (the working space of the
// processed thumbnail) is converted by the library first; its own bitmap when it cannot be.
imageio::ImageRef sRGBBitmapOf(VXImageProtocol& image) {
    // A 16-bit image is converted at 16 bits, any other depth at 8.
    if (image.colorspace() != VXImageColorSpaceSRGB)
        if (auto converted = image.CGImageWithColorspace(VXImageColorSpaceSRGB, image.depth() == 16 ? 16 : 8)) return converted;
    return image.CGImage();
}

}  // namespace

VXHistogramView::VXHistogramView(QWidget* parent) : QWidget(parent) { setObjectName("histogramView"); }

VXHistogramView::~VXHistogramView() {
    // Marks the work as cancelled, so a running operation can stop at its next check instead of
    // drawing to the end.
    if (queue_) queue_->cancelAllOperations();
}

void VXHistogramView::setType(int8_t type) {
    if (type == type_) return;
    type_ = type;
    doUpdateHistogramImage();
}

void VXHistogramView::setCurveHistogram(bool curve) {
    if (curve == curveHistogram_) return;
    curveHistogram_ = curve;
    doUpdateHistogramImage();
}

void VXHistogramView::setImage(const std::shared_ptr<VXImageProtocol>& image) {
    // Compares the object, not its pixels: passing the same image again starts no new count.
    if (image == image_) return;
    image_ = image;
    doUpdateHistogramImage();
}

void VXHistogramView::setHistogramImage(const QImage& image) {
    histogramImage_ = image;
    update();
    if (histogramImageDidChange) histogramImageDidChange(histogramImage_);
}

double VXHistogramView::backingScaleFactor() const {
    std::lock_guard lock(geometryLock_);
    return backingScaleFactor_;
}

void VXHistogramView::setBackingScaleFactor(double scale) {
    std::lock_guard lock(geometryLock_);
    backingScaleFactor_ = scale;
}

QSizeF VXHistogramView::viewBounds() const {
    std::lock_guard lock(geometryLock_);
    return viewBounds_;
}

void VXHistogramView::setViewBounds(const QSizeF& bounds) {
    std::lock_guard lock(geometryLock_);
    viewBounds_ = bounds;
}

ns::OperationQueue& VXHistogramView::histogramCalcQueue() {
    if (!queue_) queue_ = std::make_unique<ns::OperationQueue>("VXHistogramView");
    return *queue_;
}

void VXHistogramView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only stores the size for the next request; until then paintEvent stretches the present
    // picture to the new bounds.
    setViewBounds(QSizeF(size()));
}

void VXHistogramView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (devicePixelRatioF() != backingScaleFactor()) {
        setBackingScaleFactor(devicePixelRatioF());
        update();
    }
}

void VXHistogramView::paintEvent(QPaintEvent*) {
    if (histogramImage_.isNull()) return;
    QPainter p(this);
    p.drawImage(QRectF(rect()), histogramImage_);
}

void VXHistogramView::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (!enabled_) return;
    // Wraps after the last type: 3 goes to 4, and 4 back to 0.
    setType(type_ + 1 > kLastType ? 0 : int8_t(type_ + 1));
}

void VXHistogramView::doUpdateHistogramImage() {
    ns::OperationQueue& queue = histogramCalcQueue();
    queue.cancelAllOperations();
    // The request's inputs are read once, here, so that a later image cannot mix into it.
    auto image = image_;
    const int8_t type = type_;
    const bool curve = curveHistogram_;
    QPointer<VXHistogramView> view(this);
    // The block needs its own operation, which exists only once create returns, so it reads it
    // from this holder. The reference is weak because the operation owns the block and a strong
    // one would keep both alive for ever.
    auto self = std::make_shared<std::weak_ptr<ns::Operation>>();
    auto operation = ns::BlockOperation::create([self, view, image, type, curve, this] {
        auto op = self->lock();
        // A request without an image ends here, and the last picture stays on show.
        if (!op || op->isCancelled() || !image) return;
        // The view outlives its queue's operations (its destructor cancels and waits).
        const QSizeF bounds = viewBounds();
        const double scale = backingScaleFactor();
        const imageio::ImageRef bitmap = sRGBBitmapOf(*image);
        QImage picture = newHistogramImageFromImage(bitmap.get(), image->imageWidth(), image->imageHeight(), type,
                                                    curve, bounds, scale);
        // Checked again after the slow part, since a newer request may have cancelled this one
        // meanwhile.
        if (picture.isNull() || op->isCancelled()) return;
        std::weak_ptr<ns::Operation> weakOp = op;
        ns::MainQueue::async([weakOp, view, picture] {
            auto alive = weakOp.lock();
            // The view may have gone or a newer request arrived while this waited in the main
            // queue. An operation that has already been released counts as not cancelled, so its
            // picture is still shown.
            if (!view || (alive && alive->isCancelled())) return;
            view->setHistogramImage(picture);
        });
    });
    *self = operation;
    queue.addOperation(operation);
}

bool VXHistogramView::countBins(const imageio::Image& bitmap, Counts& counts) {
    for (auto& c : counts) c.fill(0);
    Layout l;
    if (!layoutOf(bitmap, l)) return false;
    const std::size_t n = bitmap.componentsPerPixel();
    const std::size_t bytes = bitmap.bitsPerComponent / 8;
    // The last row need not be padded: 100 pixels of 4 bytes in 10 rows of 448 need 9 × 448 + 400
    // = 4432 bytes. Empty sizes are ruled out first because the formula uses height - 1.
    if (bitmap.width == 0 || bitmap.height == 0 || bitmap.bytesPerRow < bitmap.width * n * bytes ||
        bitmap.pixels.size() < (bitmap.height - 1) * bitmap.bytesPerRow + bitmap.width * n * bytes)
        return false;
    if (bitmap.floatComponents && bitmap.bitsPerComponent == 32)
        countRows<float>(bitmap, l, 1.0f, counts);
    else if (bitmap.bitsPerComponent == 16)
        countRows<uint16_t>(bitmap, l, 1.0f / 65535.0f, counts);
    else if (bitmap.bitsPerComponent == 8)
        countRows8(bitmap, l, counts);
    else
        return false;
    return true;
}

QImage VXHistogramView::newHistogramImageFromImage(const imageio::Image* bitmap, uint64_t imageWidth,
                                                   uint64_t imageHeight, int8_t type, bool curve, QSizeF bounds,
                                                   double scale) {
    if (!bitmap) return {};
    const int W = int(bounds.width() * scale), H = int(bounds.height() * scale);
    if (W <= 0 || H <= 0) return {};
    Counts counts;
    if (!countBins(*bitmap, counts)) return {};
    // Full height stands for at most a fortieth of the pixels, so one huge bin cannot flatten the
    // rest: in a 2000 × 1000 image the cap is 50000, and a bin of 300000 is drawn as a full bar.
    // Below 40 pixels the cap is 0 and no bars are drawn.
    const uint64_t cap = imageWidth * imageHeight / 40;
    std::array<uint32_t, 4> peak{};
    for (int c = 0; c < 4; ++c) {
        const uint32_t most = *std::max_element(counts[c].begin(), counts[c].end());
        peak[c] = uint32_t(std::min<uint64_t>(most, cap));
    }
    QImage out(W, H, QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull()) return {};
    out.fill(Qt::transparent);
    const float stride = 256.0f / float(W);
    for (int x = 0; x < W; ++x) {
        // At 512 columns the stride is 0.5 and each bin fills two columns; at 128 it is 2 and
        // every second bin is skipped.
        const int bin = std::min(255, int(float(x) * stride));
        std::array<int, 4> top;  // first row of each bar, H for none
        for (int c = 0; c < 4; ++c) {
            int height = 0;
            // With H 100 and a peak of 50000, a count of 12500 gives 25 rows, so the bar starts at
            // row 75. The clamp catches counts above the capped peak.
            if (peak[c] != 0) height = std::min(H, int((float(H) / float(peak[c])) * float(counts[c][bin])));
            top[c] = H - height;
        }
        // Starts at the tallest of the four bars; everything above stays transparent.
        for (int y = std::min({top[0], top[1], top[2], top[3]}); y < H; ++y) {
            const uint8_t l = y >= top[0] ? 255 : 0, r = y >= top[1] ? 255 : 0, g = y >= top[2] ? 255 : 0,
                          b = y >= top[3] ? 255 : 0;
            uint8_t red = 0, green = 0, blue = 0;
            auto grey = [&](uint8_t level, bool marked) {
                if (marked) red = green = blue = level;
            };
            if (curve) {
                switch (type) {
                    case 1: grey(145, r); break;
                    case 2: grey(145, g); break;
                    case 3: grey(145, b); break;
                    case 4: grey(145, l); break;
                    // The curve's background shows the outline of the three channels together in
                    // one grey, where the plain histogram mixes their colours.
                    case 0: grey(145, r || g || b); break;
                    default: red = r, green = g, blue = b; break;
                }
            } else {
                switch (type) {
                    case 1: red = r; break;
                    case 2: green = g; break;
                    case 3: blue = b; break;
                    case 4: grey(190, l); break;
                    default: red = r, green = g, blue = b; break;
                }
            }
            if (!(red || green || blue)) continue;
            uint8_t* px = out.scanLine(y) + x * 4;
            // Alpha is full, so the premultiplied format takes the colours unchanged.
            px[0] = red, px[1] = green, px[2] = blue, px[3] = 255;
        }
    }
    return out;
}

// Draws at once on the calling thread with the view's present curve setting, size and scale, and
// leaves the shown picture alone; a null image gives a null picture.
QImage VXHistogramView::newHistogramImageFromImage(const std::shared_ptr<VXImageProtocol>& image, int8_t type) const {
    if (!image) return {};
    const imageio::ImageRef bitmap = sRGBBitmapOf(*image);
    return newHistogramImageFromImage(bitmap.get(), image->imageWidth(), image->imageHeight(), type, curveHistogram_,
                                      viewBounds(), backingScaleFactor());
}
