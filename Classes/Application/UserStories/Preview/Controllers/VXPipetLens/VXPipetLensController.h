#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWidget;
class VXPipetLensViewController;

class VXPipetLensControllerDelegate {
public:
    // The sample and the colour at its centre; the lens reads the colour from the image itself.
    using ResultCallback = std::function<void(const QImage&, const std::optional<QColor>&)>;
    virtual ~VXPipetLensControllerDelegate() = default;
    // The sample around a screen point (sampleSize in image pixels); a null image shows nothing.
    // The callback runs on the main thread.
    virtual void getLensImageForPoint(QPointF screenPoint, QSize sampleSize, ResultCallback result) = 0;
};

// The pipette's floating lens: a small tool window following the mouse with the magnified pixels
// under it and the centre pixel's values. Every mouse move asks the delegate for a new sample.
class VXPipetLensController : public std::enable_shared_from_this<VXPipetLensController> {
public:
    static constexpr int kSampleSide = 5;
    static constexpr double kOffsetRight = 5;
    static constexpr double kOffsetBelow = 2;

    // Made through make() so that the sample answers can hold the controller weakly.
    static std::shared_ptr<VXPipetLensController> make();
    ~VXPipetLensController();

    void setDelegate(const std::shared_ptr<VXPipetLensControllerDelegate>& d) { delegate_ = d; }
    // Samples at the pointer.
    void showLens();
    // Samples at a screen point (top-left based, as the window system's pointer).
    void showLensAtPoint(QPointF screenPoint);
    void hideLens();

    QWidget* window() const { return window_; }
    VXPipetLensViewController* lensViewController() const { return lensViewController_.get(); }

private:
    VXPipetLensController() = default;
    void setUp();

    std::weak_ptr<VXPipetLensControllerDelegate> delegate_;
    std::unique_ptr<QObject> mouseMoveMonitor_;
    QPointer<QWidget> window_;
    std::unique_ptr<VXPipetLensViewController> lensViewController_;
};
