#pragma once

#include <QImage>
#include <QSizeF>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <Platform/ImageIO/Image.h>

class VXImageProtocol;
namespace ns {
class OperationQueue;
}

// The tonal distribution of an image as a picture of bars: red, green and blue overlaid (type 0),
// one channel (1 red, 2 green, 3 blue) or luminance (4); in curve mode every bar is neutral grey.
// The picture is computed on the view's own serial queue; a new request cancels the older ones,
// and only the newest publishes. Main thread, except the computation.
class VXHistogramView : public QWidget {
public:
    // Four channels in this order: luminance, red, green, blue.
    using Counts = std::array<std::array<uint32_t, 256>, 4>;

    explicit VXHistogramView(QWidget* parent = nullptr);
    ~VXHistogramView() override;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    int8_t type() const { return type_; }
    void setType(int8_t type);
    bool curveHistogram() const { return curveHistogram_; }
    void setCurveHistogram(bool curve);
    const std::shared_ptr<VXImageProtocol>& image() const { return image_; }
    void setImage(const std::shared_ptr<VXImageProtocol>& image);
    const QImage& histogramImage() const { return histogramImage_; }
    void setHistogramImage(const QImage& image);
    // Hears each published picture, for an owner that draws it elsewhere (the curve editor).
    std::function<void(const QImage&)> histogramImageDidChange;
    double backingScaleFactor() const;
    void setBackingScaleFactor(double scale);
    QSizeF viewBounds() const;
    void setViewBounds(const QSizeF& bounds);
    ns::OperationQueue& histogramCalcQueue();

    void doUpdateHistogramImage();

    // The four histograms of the bitmap's pixels (premultiplied, in 0…1): below 0 and values that
    // are no number fall in bin 0, above 1 in bin 255. False when the bitmap cannot be read.
    static bool countBins(const imageio::Image& bitmap, Counts& counts);
    // The picture of W × H pixels (the bounds times the scale), row 0 at the top; peaks are capped
    // at (imageWidth × imageHeight) / 40. Null without a bitmap or for a zero size.
    static QImage newHistogramImageFromImage(const imageio::Image* bitmap, uint64_t imageWidth, uint64_t imageHeight,
                                             int8_t type, bool curve, QSizeF bounds, double scale);
    // The picture of the image's levels in sRGB.
    QImage newHistogramImageFromImage(const std::shared_ptr<VXImageProtocol>& image, int8_t type) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool enabled_ = true;
    int8_t type_ = 0;
    bool curveHistogram_ = false;
    std::shared_ptr<VXImageProtocol> image_;
    QImage histogramImage_;
    std::unique_ptr<ns::OperationQueue> queue_;
    // Read by the computation off the main thread.
    mutable std::mutex geometryLock_;
    double backingScaleFactor_ = 1;
    QSizeF viewBounds_;
};
