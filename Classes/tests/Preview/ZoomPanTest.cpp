/*
 * Exercises zooming, panning, linking, resizing, orientation and coordinate mapping of the image
 * view. Tests build a view with make and a picture with configure, act through direct calls or
 * synthetic Qt events, then read the scale, the cropped layer's position and what the recording
 * delegate received. The fit scale leaves 40 points free on each side, so 4000 by 3000 in a 1000
 * by 800 view fits at 920 / 4000 = 0.23, a number many cases start from. Scales are in device
 * pixels: 1 means one image pixel per screen pixel.
 */
#include "ImageViewFixture.h"

#include <QNativeGestureEvent>
#include <QWheelEvent>

#include "Platform/Foundation/Clock.h"

using namespace viewtest;

namespace {

using ZoomPan = ViewFixture;

// A view's zoom set directly, in device-pixel terms.
void zoomTo(VXImageView* v, double s) { v->setTransform(ns::Transform3D::makeScale(s, s, 1), 0, ns::Transform3D()); }

// A mouse notch is sent as an angle of 120 with no phase and no pixels, a trackpad scroll with
// pixels and a phase. The point (500, 400) is the centre of a 1000 by 800 view.
void wheel(VXImageView* v, QPoint pixels, QPoint angle, Qt::KeyboardModifiers mods, Qt::ScrollPhase phase) {
    QWheelEvent e(QPointF(500, 400), QPointF(500, 400), pixels, angle, Qt::NoButton, mods, phase, false);
    QApplication::sendEvent(v, &e);
}

void pinch(VXImageView* v, double value, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QNativeGestureEvent e(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(500, 400),
                          QPointF(500, 400), QPointF(500, 400), value, QPointF());
    // The gesture event's constructor takes no modifiers, so they are set before sending.
    e.setModifiers(mods);
    QApplication::sendEvent(v, &e);
}

TEST_F(ZoomPan, StepsStartAtTheFitScaleWhenItIsBelowTheFirst) {
    make(1080, 880);
    EXPECT_EQ(VXImageView::predefinedScales(), (std::vector<double>{0.25, 0.5, 1, 2, 3, 6, 12, 24, 30}));
    configure(10000, 8000);  // fit 0.1
    // The view less its margins is 1000 by 800, and 1000 / 10000 = 0.1. That is below 0.25, so it
    // joins the nine fixed steps as a tenth, in front.
    EXPECT_DOUBLE_EQ(view->availableScales().front(), 0.1);
    EXPECT_EQ(view->availableScales().size(), 10u);
    EXPECT_DOUBLE_EQ(view->imageScale(), 0.1);
    configure(3333, 2666);  // fit 0.3
    // A fit of 0.3 is above the first step, so nothing is added.
    EXPECT_EQ(view->availableScales(), VXImageView::predefinedScales());
}

TEST_F(ZoomPan, ZoomStepsSkipScalesWithinOnePercent) {
    make(1000, 800);
    configure(4000, 3000);
    // From 1.005 zooming out skips 1, which is only half a percent away, and reaches 0.5; from
    // 1.02 the same step stops at 1. Below the range, 0.1 goes up to the fit of 0.23, and above it
    // 40 comes down to 30.
    struct Case { double from; bool in; double to; } cases[] = {
        {1.005, true, 2}, {1.005, false, 0.5}, {1.02, false, 1}, {0.1, true, 0.23}, {2.5, true, 3}, {40, false, 30},
    };
    for (const auto& c : cases) {
        zoomTo(view, c.from);
        c.in ? view->zoomIn() : view->zoomOut();
        EXPECT_NEAR(view->imageScale(), c.to, 1e-9) << c.from << (c.in ? " in" : " out");
    }
    zoomTo(view, 30);
    EXPECT_FALSE(view->isZoomInAvailable());
    view->zoomIn();
    EXPECT_DOUBLE_EQ(view->imageScale(), 30);
    zoomTo(view, 0.23);
    EXPECT_FALSE(view->isZoomOutAvailable());
    view->zoomOut();
    EXPECT_NEAR(view->imageScale(), 0.23, 1e-12);
    EXPECT_TRUE(view->isZoomInAvailable());
    // A factor past either bound lands on the bound.
    view->scale(1000, false, true);
    // 0.23 * 1000 = 230 is cut to 30, and the next factor would give 0.00003, which is raised to
    // 0.23.
    EXPECT_DOUBLE_EQ(view->imageScale(), 30);
    view->scale(1e-6, false, true);
    EXPECT_NEAR(view->imageScale(), 0.23, 1e-12);
    // Being fitted is a state of its own: reaching the fit scale by zooming does not set it.
    EXPECT_FALSE(view->isFit());
    view->zoomToPercentage(150);
    EXPECT_NEAR(view->imageScale(), 1.5, 1e-12);
}

TEST_F(ZoomPan, PinchAndWheelZoomOnlyWhereTheRulesAllow) {
    make(1000, 800);
    configure(4000, 3000);
    zoomTo(view, 1);
    pinch(view, 0.005);
    // A pinch multiplies the scale by one plus its value; 0.005 is too small to count, while 0.02
    // gives 1.02.
    EXPECT_DOUBLE_EQ(view->imageScale(), 1);
    pinch(view, 0.02);
    EXPECT_NEAR(view->imageScale(), 1.02, 1e-6);
    // The moving state is 2 during a zoom, 1 during a pan and 0 once the gesture has ended.
    EXPECT_EQ(view->movingState(), 2);
    pinch(view, 0.5, Qt::ShiftModifier);
    EXPECT_NEAR(view->imageScale(), 1.02, 1e-6);
    QNativeGestureEvent end(Qt::EndNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(), QPointF(),
                            QPointF(), 0, QPointF());
    QApplication::sendEvent(view, &end);
    EXPECT_EQ(view->movingState(), 0);

    // A mouse wheel notch zooms by 1.2 up and 0.8 down.
    zoomTo(view, 1);
    wheel(view, QPoint(), QPoint(0, 120), Qt::NoModifier, Qt::NoScrollPhase);
    EXPECT_NEAR(view->imageScale(), 1.2, 1e-6);
    wheel(view, QPoint(), QPoint(0, -120), Qt::NoModifier, Qt::NoScrollPhase);
    // The factors multiply, so one notch up and one down do not cancel: 1.2 * 0.8 = 0.96.
    EXPECT_NEAR(view->imageScale(), 0.96, 1e-6);

    // A trackpad scroll pans; with Alt it zooms by 1 + deltaY / 300.
    zoomTo(view, 1);
    const ns::Point before = view->croppedImageLayer()->position();
    wheel(view, QPoint(30, 0), QPoint(30, 0), Qt::NoModifier, Qt::ScrollUpdate);
    EXPECT_EQ(view->movingState(), 1);
    EXPECT_DOUBLE_EQ(view->imageScale(), 1);
    // At scale 1 the picture is 4000 wide in a 1000 wide view, so there is room for the whole 30
    // points.
    EXPECT_NEAR(view->croppedImageLayer()->position().x, before.x + 30, 1e-9);
    wheel(view, QPoint(), QPoint(), Qt::NoModifier, Qt::ScrollEnd);
    EXPECT_EQ(view->movingState(), 0);
    wheel(view, QPoint(0, 30), QPoint(0, 30), Qt::AltModifier, Qt::ScrollUpdate);
    EXPECT_EQ(view->movingState(), 2);
    // 1 + 30 / 300 = 1.1, which is also the scale the refused gestures below must leave alone.
    EXPECT_NEAR(view->imageScale(), 1.1, 1e-6);
    wheel(view, QPoint(), QPoint(), Qt::AltModifier, Qt::ScrollEnd);

    // Shift while a brush is active resizes the brush instead.
    delegate->drawing = true;
    wheel(view, QPoint(), QPoint(0, 120), Qt::ShiftModifier, Qt::NoScrollPhase);
    EXPECT_EQ(delegate->wheelUps, std::vector<bool>{true});
    EXPECT_NEAR(view->imageScale(), 1.1, 1e-6);
    delegate->drawing = false;

    // Loading (mode 100): the rules disable zooming, so neither gesture does anything.
    delegate->appMode = 100;
    pinch(view, 0.5);
    wheel(view, QPoint(), QPoint(0, 120), Qt::NoModifier, Qt::NoScrollPhase);
    EXPECT_NEAR(view->imageScale(), 1.1, 1e-6);
    // Zooming is allowed again by the mode, so the disabled navigation is the only thing left to
    // stop the pinch.
    delegate->appMode = 1;
    view->setNavigationEnabled(false);
    pinch(view, 0.5);
    EXPECT_NEAR(view->imageScale(), 1.1, 1e-6);
}

TEST_F(ZoomPan, LinkedViewMirrorsAndAPanAtTheEdgeSendsNothing) {
    make(1000, 800);
    configure(4000, 3000);
    VXImageView* other = VXImageView::initWithUseOpenGLFlag(false, &window);
    other->setGeometry(0, 0, 1000, 800);
    other->configureForOriginalImageWithSize({4000, 3000});
    other->configureForImage(image(4000, 3000, Qt::gray), {4000, 3000}, image(64, 64, Qt::gray), nullptr, false, false);
    auto otherDelegate = std::make_shared<RecordingDelegate>();
    other->setImageViewDelegate(otherDelegate);
    view->setSyncView(other);
    // Linking is mutual: setting it on one view sets it on the other.
    EXPECT_EQ(other->syncView(), view);

    view->zoomToPercentage(100);
    // The view where the zoom began is the sender; the linked one follows without becoming a
    // sender itself.
    EXPECT_TRUE(view->sendingSyncEvents());
    EXPECT_FALSE(other->sendingSyncEvents());
    EXPECT_DOUBLE_EQ(other->imageScale(), 1);
    EXPECT_FALSE(other->isFit());
    EXPECT_EQ(other->croppedImageLayer()->position(), view->croppedImageLayer()->position());

    // Pan to the right edge, then further: nothing moves and nothing is reported.
    view->panByDrag(-100000, 0);
    const ns::Point edge = view->croppedImageLayer()->position();
    // The pan stops where the picture's right edge meets the 40 point margin, at 960.
    EXPECT_EQ(view->croppedImageLayer()->frame().maxX(), 1000 - 40);
    EXPECT_EQ(other->croppedImageLayer()->position(), edge);
    view->regionDidChange();  // the drag reports without settling the parameters; settle them
    const size_t reports = delegate->reports.size(), otherReports = otherDelegate->reports.size();
    const ns::Point otherBefore = other->croppedImageLayer()->position();
    // Puts the linked view one point out of step on purpose: if the scroll below synced, this
    // offset would vanish.
    other->croppedImageLayer()->setPosition({otherBefore.x + 1, otherBefore.y});  // a sync would undo this
    wheel(view, QPoint(-50, 0), QPoint(-50, 0), Qt::NoModifier, Qt::ScrollUpdate);
    EXPECT_EQ(view->croppedImageLayer()->position(), edge);
    EXPECT_EQ(delegate->reports.size(), reports);
    EXPECT_EQ(otherDelegate->reports.size(), otherReports);
    EXPECT_EQ(other->croppedImageLayer()->position().x, otherBefore.x + 1);
    wheel(view, QPoint(), QPoint(), Qt::NoModifier, Qt::ScrollEnd);

    // Fitting the leading view fits the linked one too.
    view->fitToScreenAnimated(false);
    EXPECT_TRUE(other->isFit());
    EXPECT_DOUBLE_EQ(other->imageScale(), view->imageScale());
    // Removed by hand after the last check that reads it.
    delete other;
}

TEST_F(ZoomPan, IdentityIsOneHundredPercentOnATwoTimesDisplay) {
    make(1000, 800, false, 2.0);
    configure(4000, 3000);
    // With two pixels a point, 920 points hold 1840 pixels, and 1840 / 4000 = 0.46.
    EXPECT_NEAR(view->imageScale(), 0.46, 1e-12);  // 920 points of 4000 pixels, two pixels a point
    view->actualSizeShouldBeInCenter(true);
    EXPECT_DOUBLE_EQ(view->imageScale(), 1);
    // The layer works in points, so a scale of 1 on this display is a transform of 0.5.
    EXPECT_DOUBLE_EQ(view->croppedImageLayer()->oTransform().m11(), 0.5);
    ASSERT_FALSE(delegate->reports.empty());
    EXPECT_DOUBLE_EQ(delegate->reports.back().scale, 1);
    // The reported region is what the view shows: 2000 × 1600 device pixels around the centre.
    EXPECT_EQ(delegate->reports.back().region.size, (ns::Size{2000, 1600}));
}

TEST_F(ZoomPan, ResizingRefitsAFittedViewAndKeepsAZoomedOne) {
    make(1000, 800);
    configure(4000, 3000);
    resizeView(1400, 1000);
    EXPECT_TRUE(view->isFit());
    // 1320 / 4000 = 0.33 and 920 / 3000 is about 0.307, so now the height decides.
    EXPECT_NEAR(view->imageScale(), std::min(1320.0 / 4000, 920.0 / 3000), 1e-12);
    EXPECT_EQ(view->croppedImageLayer()->position(), (ns::Point{700, 500}));

    view->zoomToPercentage(100);
    const ns::Point p = view->croppedImageLayer()->position();
    const size_t reports = delegate->reports.size();
    resizeView(700, 500);
    EXPECT_DOUBLE_EQ(view->imageScale(), 1);
    // A zoomed view keeps its scale and moves the layer position in proportion to the view:
    // halving both sides halves both coordinates.
    EXPECT_NEAR(view->croppedImageLayer()->position().x, p.x * 700 / 1400, 1e-9);
    EXPECT_NEAR(view->croppedImageLayer()->position().y, p.y * 500 / 1000, 1e-9);
    EXPECT_GT(delegate->reports.size(), reports);
    EXPECT_EQ(delegate->reports.back().region.size, (ns::Size{700, 500}));
}

TEST_F(ZoomPan, AnimatedZoomEndsOnTheMainLoopAndBringsThePreviewBack) {
    // The clock is installed before the view is made, so the animation runs on the time set by
    // hand.
    auto clock = std::make_shared<ns::ManualClock>(10.0);
    ns::ScopedClock scoped(clock);
    make(1000, 800);
    configure(4000, 3000);
    const double from = view->croppedImageLayer()->transform().m11();
    view->zoomIn();  // 0.23 → 0.25, animated with the default timing
    EXPECT_EQ(delegate->willZoom, 1);
    EXPECT_TRUE(view->croppedImageLayer()->isAnimating());
    // transform() already holds the final value when the animation starts; only
    // presentationTransform() shows the value in between.
    const double to = view->croppedImageLayer()->transform().m11();
    // Half of the 0.2 second animation, hence the progress of 0.5 below.
    clock->advance(0.1);
    const double eased = ns::Layer::timingProgress(ns::Layer::AnimationTiming::Default, 0.5);
    EXPECT_NEAR(eased, 0.8024, 1e-3);  // the platform's ease curve halfway through
    EXPECT_NEAR(view->croppedImageLayer()->presentationTransform().m11(), from + (to - from) * eased, 1e-9);
    EXPECT_EQ(ns::Layer::timingProgress(ns::Layer::AnimationTiming::Linear, 0.5), 0.5);
    view->setPreviewImage(image(1000, 750, Qt::red));
    EXPECT_TRUE(view->previewLayerHidden());  // never over a moving picture
    // Counted before the clock passes the end, so the wait below sees the end of this animation
    // and not an earlier one.
    const int ends = delegate->endAnimations;
    // Brings the total to 0.25 seconds, past the end; the end is still reported only when the main
    // loop runs.
    clock->advance(0.15);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return delegate->endAnimations > ends; }));
    EXPECT_FALSE(view->croppedImageLayer()->isAnimating());
    EXPECT_FALSE(view->previewLayerHidden());
    // A click toggles between fit and 100 %.
    view->fitToContainerAnimated(false);
    view->smartZoom();
    EXPECT_DOUBLE_EQ(view->imageScale(), 1);
    view->smartZoom();
    EXPECT_TRUE(view->isFit());
}

TEST_F(ZoomPan, PointsMapBetweenViewAndImageThroughTheCrop) {
    make(1000, 800);
    view->configureForOriginalImageWithSize({3000, 2000});
    auto crop = std::make_shared<VXTCropDescription>(ns::Rect(1000, 500, 1000, 1000), 0.3, ns::Size{3000, 2000});
    view->configureForImage(image(1000, 1000, Qt::gray), {1000, 1000}, nullptr, crop, false, false);
    view->actualSizeShouldBeInCenter(true);
    // A point away from the centre, so a wrong scale or flipped axis in just one direction of the
    // mapping would show.
    const ns::Point v{600, 300};
    const ns::Point img = view->transformPointToImageCoordinateSystem(v);
    const ns::Point back = view->transformPointFromImageCoordinateSystem(img);
    EXPECT_NEAR(back.x, v.x, 1e-6);
    EXPECT_NEAR(back.y, v.y, 1e-6);
    // The centre of the view is the crop's centre, in the image and as a fraction of it.
    const ns::Point c = view->transformPointToImageCoordinateSystem({500, 400});
    // The crop starts at (1000, 500) and is 1000 on each side, which puts its centre at (1500,
    // 1000) of the full image.
    EXPECT_NEAR(c.x, 1500, 1.0);
    EXPECT_NEAR(c.y, 1000, 1.0);
    const ns::Point rel = view->relativePointForLocation({500, 400});
    EXPECT_NEAR(rel.x, 0.5, 1e-3);
    EXPECT_NEAR(rel.y, 0.5, 1e-3);
    // A region centred on a point of the picture, nothing outside it.
    const QPoint global = view->mapToGlobal(QPoint(500, 400));
    const ns::Rect roi = view->getRoiForPreviewCenteredAtMouseLocation({double(global.x()), double(global.y())}, {11, 11});
    EXPECT_EQ(roi.size, (ns::Size{11, 11}));
    // The region is in pixels of the cropped picture, whose centre is 500, and not of the full
    // image: 500 - 5.5 = 494.5, within a pixel of 495.
    EXPECT_NEAR(roi.origin.x, 495, 1.0);
    const QPoint outside = view->mapToGlobal(QPoint(2, 2));
    // At actual size the 1000 by 1000 picture fills the view and covers (2, 2); only once fitted
    // does it leave that corner empty.
    view->fitToContainerAnimated(false);
    EXPECT_EQ(view->getRoiForPreviewCenteredAtMouseLocation({double(outside.x()), double(outside.y())}, {11, 11}), ns::Rect());
    EXPECT_FALSE(view->lensImageForPoint({2, 2}, {8, 8}));
    // The centre stays on the picture at either scale, so here the lens has pixels to show.
    const auto lens = view->lensImageForPoint({500, 400}, {8, 8});
    ASSERT_TRUE(lens);
    EXPECT_EQ(lens->size(), QSize(8, 8));
}

}  // namespace

namespace {

TEST_F(ZoomPan, OrientationTurnsTheRotatingLayerWithinTheView) {
    make(1000, 800);
    configure(4000, 3000);
    // Values 6 and 8 are quarter turns in opposite directions and swap the layer's sides; 9 is
    // outside the range 1 to 8 and behaves like 1.
    struct Case { uint64_t o; double m11, m12; bool turned; } cases[] = {
        {1, 1, 0, false}, {2, -1, 0, false}, {3, -1, 0, false}, {6, 0, -1, true}, {8, 0, 1, true}, {9, 1, 0, false},
    };
    for (const auto& c : cases) {
        view->setOrientation(c.o);
        const auto& r = *view->rotatingLayer();
        EXPECT_NEAR(r.transform().m[0][0], c.m11, 1e-12) << c.o;
        EXPECT_NEAR(r.transform().m[0][1], c.m12, 1e-12) << c.o;
        // The sides are swapped before the turn so that the turned frame still covers the 1000 by
        // 800 view, as the frame checks below confirm.
        EXPECT_EQ(r.bounds().size, c.turned ? (ns::Size{800, 1000}) : (ns::Size{1000, 800})) << c.o;
        const ns::Rect f = r.frame();
        EXPECT_NEAR(f.size.width, 1000, 1e-9) << c.o;
        EXPECT_NEAR(f.size.height, 800, 1e-9) << c.o;
        // A fitted picture is fitted again in the turned space.
        EXPECT_TRUE(view->isFit());
        // In the turned space the width is 800, less 80 of margin: 720 / 4000 = 0.18, smaller than
        // 920 / 3000, so the width decides.
        EXPECT_NEAR(view->imageScale(), c.turned ? std::min(720.0 / 4000, 920.0 / 3000) : 0.23, 1e-12) << c.o;
    }
}

}  // namespace
