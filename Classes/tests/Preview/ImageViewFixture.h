/*
 * Supplies the scaffolding for image view tests: solid-colour images, a delegate that logs what
 * the view tells it, and a Google Test fixture that ties both to a window. A test calls make()
 * first, because configure(), resizeView() and pixel() dereference the view it creates, and then
 * normally configure() to give that view a picture. From there the view writes into the delegate's
 * vectors and counters, and the test reads them directly or samples painted pixels. TearDown()
 * destroys the view while the window and the delegate still exist.
 */
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QResizeEvent>
#include <QWidget>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageView.h"
#include "Classes/tests/support/StubImage.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"

namespace viewtest {

// A rendered image of one colour, with float pixels (rows from the top) and its bitmap.
class FakeImage final : public apptest::StubImage {
public:
    // Widening each factor to size_t keeps the count out of int arithmetic; 4000 × 3000 needs
    // 36,000,000 floats. Red, green and blue alone are taken over, so alpha in c has no effect.
    FakeImage(int w, int h, QColor c)
        : StubImage({double(w), double(h)}),
          floats_(size_t(3) * size_t(w) * size_t(h)),
          bitmap_(apptest::rgbBitmap(size_t(w), size_t(h), uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()))) {
        for (size_t i = 0; i < floats_.size(); i += 3) {
            floats_[i] = float(c.redF());
            floats_[i + 1] = float(c.greenF());
            floats_[i + 2] = float(c.blueF());
        }
    }
    imageio::ImageRef CGImage() override {
        ++bitmapCalls;
        return bitmap_;
    }
    imageio::ImageRef CGImageWithColorspace(VXImageColorSpace, int) override { return bitmap_; }
    const float* floatImageData() override { return floats_.data(); }
    imageio::ColorSpaceRef colorSpace() const override { return space; }

    // Atomic because a test may read it on the main thread while a loader asks for the bitmap
    // elsewhere; CGImageWithColorspace() leaves it alone.
    std::atomic<int> bitmapCalls{0};
    // A separate object per image, so comparing pointers tells whose colour space a layer holds.
    imageio::ColorSpaceRef space = std::make_shared<imageio::ColorSpace>();

private:
    std::vector<float> floats_;
    imageio::ImageRef bitmap_;
};

inline std::shared_ptr<FakeImage> image(int w, int h, QColor c) { return std::make_shared<FakeImage>(w, h, c); }

// The preview controller's side, recording what the view tells it.
struct RecordingDelegate : VXImageViewDelegate {
    struct Report {
        ns::Rect region;
        double scale;
    };
    std::vector<Report> reports;
    int endAnimations = 0, willZoom = 0;
    std::vector<bool> pipetModes;
    std::vector<std::shared_ptr<VXTCropDescription>> crops;
    std::vector<bool> wheelUps;
    uint64_t appMode = 1;  // the brush tool: the rules allow zooming
    bool drawing = false;
    VXImageRef unedited;

    void imageViewDidUpdateRegionScale(VXImageView*, const ns::Rect& r, double s) override { reports.push_back({r, s}); }
    bool imageViewDidModifyCropDescription(VXImageView*, const std::shared_ptr<VXTCropDescription>& c) override {
        crops.push_back(c);
        return true;
    }
    void imageViewDidChangePipetMode(VXImageView*, bool lens) override { pipetModes.push_back(lens); }
    void imageViewDidEndAnimation(VXImageView*) override { ++endAnimations; }
    void imageViewWillChangeZoom(VXImageView*) override { ++willZoom; }
    VXImageRef originalPreviewImageForImageView(VXImageView*) override { return unedited; }
    uint64_t imageViewCurrentMode(VXImageView*) override { return appMode; }
    bool isDrawingOnImageView(VXImageView*) override { return drawing; }
    void imageViewDidScrollWheelUp(VXImageView*, bool up) override { wheelUps.push_back(up); }
};

// One image view in a shown window, with the project's rules, a recording delegate and a
// configured picture.
struct ViewFixture : ::testing::Test {
    QWidget window;
    VXImageView* view = nullptr;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    void SetUp() override { ns::Bundle::setMainBundlePath(VX_SOURCE_DIR); }
    // Deletes the view before the members go: they are destroyed in reverse order, the delegate
    // ahead of the window, so a view left to its parent would outlive the fixture's hold on the
    // delegate. Draining the run loop keeps queued work out of the next test.
    void TearDown() override {
        delete view;
        view = nullptr;
        ns::RunLoop::main().runUntilIdle();
    }
    VXImageView* make(int w, int h, bool gl = false, double backing = 1.0) {
        window.resize(w, h);
        view = VXImageView::initWithUseOpenGLFlag(gl, &window);
        view->setImageViewDelegate(delegate);
        if (backing != 1.0) view->setBackingScaleFactor(backing);
        view->setGeometry(0, 0, w, h);
        // Asks the view, not the gl argument, since a request for OpenGL need not yield a surface.
        if (!view->hasOpenGLSurface()) {
            window.show();
        } else {
            // A real OpenGL surface is not shown in tests: size it by hand.
            QResizeEvent resized(QSize(w, h), QSize());
            QApplication::sendEvent(view, &resized);
        }
        return view;
    }
    // The original (uncropped) picture and its low-resolution crop, fitted.
    void configure(int w, int h, QColor low = QColor(40, 80, 120)) {
        view->configureForOriginalImageWithSize({double(w), double(h)});
        view->configureForImage(image(w, h, low), {double(w), double(h)}, image(64, 64, low), nullptr, false, false);
    }
    // Resizes the view inside its window; resize events of a shown child arrive at once.
    void resizeView(int w, int h) {
        window.resize(w, h);
        view->setGeometry(0, 0, w, h);
    }
    QColor pixel(int x, int yUp) const {
        const QImage f = view->grabFrame();
        // Flips the bottom-up coordinate to QImage's top-down rows: in an 800-row frame, yUp 10
        // reads row 789.
        return f.pixelColor(x, f.height() - 1 - yUp);
    }
};

inline bool colorNear(QColor a, QColor b, int tolerance = 2) {
    // Alpha is not compared, so transparency needs its own check.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace viewtest
