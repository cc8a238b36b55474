/*
 * Drives the preview image view with synthetic mouse, pen and key events and checks what reaches
 * its delegate. The fixture puts in a delegate that records what it is told and whose brush radius
 * and space-bar answer a test can change, so one object both steers the view and holds the
 * results. Each test first calls make and configure, then mostly gives points in view coordinates
 * with y up, which at() turns into Qt positions.
 */
#include <QKeyEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>

#include "Classes/Common/Categories/NSCursor+BrushCursor.h"
#include "ImageViewFixture.h"

using namespace viewtest;

namespace {

// Each kind of event has its own list or counter, so a test can tell a missing report from one
// sent to the wrong callback. brushRadius and navigateWithSpace work the other way round: they are
// answers the view asks for, so a test sets them before it sends the event.
struct InputDelegate : RecordingDelegate {
    // The point is relative to the visible image part, running from 0 to 1 across it and falling
    // slightly outside when the brush only reaches over the edge.
    struct Dab { ns::Point point; double pressure; bool sensitive; };
    std::vector<Dab> dabs;
    std::vector<bool> rightClicks;
    std::vector<std::pair<ns::Point, ns::Point>> vignettes;
    std::vector<ns::Point> pipets;
    int begins = 0, ends = 0, spaceBars = 0, doubleClicks = 0;
    double brushRadius = 0;
    bool navigateWithSpace = true;

    void imageViewDidReceiveRightClickInsidePreview(VXImageView*, QMouseEvent*, bool in) override { rightClicks.push_back(in); }
    void imageViewDidDrawAtRelatedPoint(VXImageView*, ns::Point p, double t, bool s) override { dabs.push_back({p, t, s}); }
    void imageViewDidBeginDrawing(VXImageView*) override { ++begins; }
    void imageViewDidEndDrawing(VXImageView*) override { ++ends; }
    void imageViewDidVignetteClick(VXImageView*, ns::Point post, ns::Point pre) override { vignettes.push_back({post, pre}); }
    void imageViewDidPipetClickAtPoint(VXImageView*, ns::Point p) override { pipets.push_back(p); }
    double brushRadiusForDrawingInImageView(VXImageView*) override { return brushRadius; }
    void imageViewDidEventSpaceBar(VXImageView*, QKeyEvent*) override { ++spaceBars; }
    bool imageViewShouldNavigateWithSpaceBar(VXImageView*) override { return navigateWithSpace; }
    bool respondsToDidEventDoubleClick() const override { return true; }
    void imageViewDidEventDoubleClick(VXImageView*, QMouseEvent*) override { ++doubleClicks; }
};

struct CanvasInput : ViewFixture {
    std::shared_ptr<InputDelegate> input = std::make_shared<InputDelegate>();
    void SetUp() override {
        ViewFixture::SetUp();
        // Both pointers now name one object: the fixture works through delegate, while the tests
        // read the recorded events through input. It is done here so that it precedes each test's
        // call to make.
        delegate = input;
    }
    // A view point (y up) as the widget position Qt delivers (y down).
    QPoint at(ns::Point v) const { return QPoint(int(std::lround(v.x)), int(std::lround(view->height() - v.y))); }
    ns::Rect visible() const { return view->frameForImageVisiblePart(); }
    void click(ns::Point v, Qt::KeyboardModifiers mods = {}) {
        QTest::mousePress(view, Qt::LeftButton, mods, at(v));
        QTest::mouseRelease(view, Qt::LeftButton, mods, at(v));
    }
    // Builds the pen event by hand and passes it straight to the view, so no tablet is needed. On
    // release the button set is empty, because Qt reports the buttons still held after the event.
    void tablet(QEvent::Type type, ns::Point v, double pressure) {
        static const QPointingDevice pen("pen", 7, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                                         QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
        const QPointF p = at(v);
        const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
        QTabletEvent e(type, &pen, p, view->mapToGlobal(p), pressure, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton, buttons);
        QApplication::sendEvent(view, &e);
    }
    void key(QEvent::Type type, bool autoRepeat = false) {
        QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, " ", autoRepeat);
        QApplication::sendEvent(view, &e);
    }
};

}  // namespace

TEST_F(CanvasInput, MetaClickIsARightClickAndCropModeTakesNeither) {
    make(400, 300);
    configure(200, 100);
    const ns::Point mid{visible().midX(), visible().midY()};
    click(mid, Qt::MetaModifier);
    // The 200 x 100 picture leaves a margin in the 400 x 300 view, so the corner point (5, 5) lies
    // beside it and reports false.
    QTest::mouseClick(view, Qt::RightButton, {}, at({5, 5}));
    EXPECT_EQ(input->rightClicks, (std::vector<bool>{true, false}));
    view->setMode(VXImageViewModeCrop);
    click(mid, Qt::MetaModifier);
    QTest::mouseClick(view, Qt::RightButton, {}, at(mid));
    EXPECT_EQ(input->rightClicks.size(), 2u);
}

TEST_F(CanvasInput, StrokesStartWithinTheBrushReachAndCarryPressure) {
    make(400, 300);
    configure(200, 100);
    view->setMode(VXImageViewModeDraw);
    input->brushRadius = 10;
    const ns::Rect O = visible();
    click({O.minX() - 11, O.midY()});  // beyond the radius: no stroke begins
    EXPECT_EQ(input->begins, 0);
    EXPECT_TRUE(input->dabs.empty());

    // A mouse after a trackpad pressure of 0.25: softened to 0.5, not pressure-sensitive.
    view->pressureChangeWithEvent(0.25);
    click({O.minX() - 1, O.midY()});
    EXPECT_EQ(input->begins, 1);
    // Two ends for one begin: the release of the refused click is reported as well, so a receiver
    // must accept an end that had no begin.
    EXPECT_EQ(input->ends, 2);
    ASSERT_EQ(input->dabs.size(), 1u);
    EXPECT_DOUBLE_EQ(input->dabs[0].pressure, 0.5);
    EXPECT_FALSE(input->dabs[0].sensitive);
    // One point left of the edge gives about -1 / width, so the position is passed on unclamped.
    // The tolerance absorbs the rounding to whole widget pixels.
    EXPECT_NEAR(input->dabs[0].point.x, -1.0 / O.size.width, 0.01);
    EXPECT_NEAR(input->dabs[0].point.y, 0.5, 0.02);

    // A pen at 0.6: its own pressure, sensitive; its moves are dabs too.
    const ns::Point mid{O.midX(), O.midY()};
    tablet(QEvent::TabletPress, mid, 0.6);
    tablet(QEvent::TabletMove, {mid.x + 5, mid.y}, 0.7);
    tablet(QEvent::TabletRelease, {mid.x + 5, mid.y}, 0.0);
    // One dab came from the mouse, one from the pen's press and one from its move; the release
    // adds none.
    ASSERT_EQ(input->dabs.size(), 3u);
    EXPECT_NEAR(input->dabs[1].pressure, 0.6, 1e-6);
    EXPECT_TRUE(input->dabs[1].sensitive);
    EXPECT_NEAR(input->dabs[2].pressure, 0.7, 1e-6);
    EXPECT_EQ(input->begins, 2);
    EXPECT_FALSE(view->isDragging());
}

TEST_F(CanvasInput, VignetteAndPipetteClicksReportImagePoints) {
    make(400, 300);
    configure(200, 100);
    view->setMode(VXImageViewModeVignetteCenter);
    const ns::Rect O = visible();
    const double pixel = 200 / O.size.width;  // image pixels per view point
    QTest::mousePress(view, Qt::LeftButton, {}, at({O.midX(), O.midY()}));
    QTest::mouseRelease(view, Qt::LeftButton, {}, at({O.midX(), O.midY()}));
    QTest::mousePress(view, Qt::LeftButton, {}, at({O.minX(), O.minY()}));
    // The second click is already recorded while its button is still down, so the report comes
    // with the press.
    ASSERT_EQ(input->vignettes.size(), 2u);
    for (const ns::Point p : {input->vignettes[0].first, input->vignettes[0].second}) {
        EXPECT_NEAR(p.x, 0, 2 * pixel);
        EXPECT_NEAR(p.y, 0, 4 * pixel);
    }
    EXPECT_NEAR(input->vignettes[1].first.x, -100, 2 * pixel);
    // The corner is at -100 in y although half the image height is only 50 pixels, so this axis is
    // scaled to 100 as well. One view point is therefore twice as many units in y as in x, and the
    // tolerances of 2 and 4 times pixel both equal two view points.
    EXPECT_NEAR(input->vignettes[1].first.y, -100, 4 * pixel);
    QTest::mouseRelease(view, Qt::LeftButton, {}, at({O.minX(), O.minY()}));

    view->setMode(VXImageViewModePipette);
    click({O.midX(), O.midY()});
    ASSERT_EQ(input->pipets.size(), 1u);
    // The pipette measures from a corner in image pixels, not from the centre, so the middle of a
    // 200 x 100 image is (100, 50).
    EXPECT_NEAR(input->pipets[0].x, 100, 2 * pixel);
    EXPECT_NEAR(input->pipets[0].y, 50, 2 * pixel);
}

TEST_F(CanvasInput, SpaceBarHoldsHandModeUntilTheDragEnds) {
    make(400, 300);
    configure(200, 100);
    window.activateWindow();
    QCursor::setPos(view->mapToGlobal(QPoint(200, 150)));
    bool inside = false;
    QKeyEvent probe(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    // Hand mode depends on the pointer being over the view, and some platforms ignore setPos. The
    // probe asks about that without being reported to the delegate, as the count of 1 further down
    // shows.
    ASSERT_TRUE(view->isEventSpaceBar(&probe, &inside));
    if (!inside) GTEST_SKIP() << "the platform does not move the pointer";

    key(QEvent::KeyPress);
    key(QEvent::KeyRelease, true);  // a held key repeats: hand mode is entered once
    key(QEvent::KeyPress, true);
    EXPECT_EQ(view->mode(), VXImageViewModeHand);
    EXPECT_EQ(input->spaceBars, 1);
    key(QEvent::KeyRelease);
    EXPECT_EQ(view->mode(), VXImageViewModeIdle);
    // The first press and the final release are reported; the repeats between them are not.
    EXPECT_EQ(input->spaceBars, 2);
    EXPECT_FALSE(view->moveEnabledBySpacebar());

    // Zoomed in, a drag pans; releasing the key during it keeps hand mode until mouse-up.
    view->actualSizeShouldBeInCenter(true);
    ns::RunLoop::main().runUntilIdle();
    view->zoomToPercentage(800);
    // At 800 percent a 200 x 100 image measures 1600 x 800, more than the view can show, so there
    // is something to pan.
    ASSERT_TRUE(view->croppedImageLayer()->isImageMoveable());
    key(QEvent::KeyPress);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(view, QPoint(220, 160));
    ASSERT_TRUE(view->isDragging());
    key(QEvent::KeyRelease);
    EXPECT_EQ(view->mode(), VXImageViewModeHand);
    // The third report is the new press. The release during the drag was held back and has not
    // been reported here.
    EXPECT_EQ(input->spaceBars, 3);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(220, 160));
    EXPECT_EQ(view->mode(), VXImageViewModeIdle);

    // Refused by the delegate: the key passes on and nothing changes.
    input->navigateWithSpace = false;
    key(QEvent::KeyPress);
    EXPECT_EQ(view->mode(), VXImageViewModeIdle);
}

TEST_F(CanvasInput, AClickTogglesTheZoomADragPansADoubleClickGoesToTheDelegate) {
    make(400, 300);
    configure(200, 100);
    // Queued work is finished first, so that fit is the settled scale and not an interim one.
    ns::RunLoop::main().runUntilIdle();
    const double fit = view->imageScale();
    click({200, 150});
    ns::RunLoop::main().runUntilIdle();
    EXPECT_NE(view->imageScale(), fit);
    view->zoomToPercentage(800);
    ASSERT_TRUE(view->croppedImageLayer()->isImageMoveable());
    const double zoomed = view->imageScale();
    const ns::Point before = view->croppedImageLayer()->position();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseMove(view, QPoint(230, 150));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(230, 150));
    EXPECT_NEAR(view->croppedImageLayer()->position().x - before.x, 30, 1e-6);
    EXPECT_DOUBLE_EQ(view->imageScale(), zoomed);  // the end of a pan is no click
    // Qt's own double-click detection depends on timing: the events are sent as they arrive.
    const QPointF p(200, 150), g = view->mapToGlobal(p);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, p, g, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    EXPECT_EQ(input->doubleClicks, 1);
}

TEST_F(CanvasInput, CropDragsGoThroughTheDelegateAndCursorsFollowTheSide) {
    make(400, 300);
    configure(200, 100);
    view->setMode(VXImageViewModeCrop);
    view->cropLayer()->setActiveSide(VXCropSideInside);
    EXPECT_EQ(view->cursorForCurrentState().shape(), Qt::OpenHandCursor);
    // Side and rotation are flags that combine: top with rotate gives the top rotation cursor,
    // while rotate without a side falls back to the arrow.
    view->cropLayer()->setActiveSide(VXCropSideTop | VXCropSideRotate);
    EXPECT_EQ(view->cursorForCurrentState().pixmap().cacheKey() != 0, true);
    EXPECT_EQ(view->cursorForCurrentState().pixmap().toImage(), VXBrushCursor::rotationTopCursor().pixmap().toImage());
    view->cropLayer()->setActiveSide(VXCropSideRotate);
    EXPECT_EQ(view->cursorForCurrentState().shape(), Qt::ArrowCursor);

    // Dragging the right edge: the delegate accepts, the crop changes, the cursor carries the size.
    view->cropLayer()->setActiveSide(VXCropSideRight);
    const ns::Rect before = view->cropDescription()->cropRect();
    const ns::Rect F = view->cropLayer()->boundsInOriginalImageLayer(view->originalImageLayer().get());
    // The edge is known in image coordinates. Converting it through the rotating layer gives the
    // view point that at() needs, so the press lands on the edge at whatever scale the view chose.
    const ns::Point edge = view->rotatingLayer()->convertPointToLayer({F.maxX(), F.midY()}, view->viewLayer().get());
    const QCursor plain = view->cursorForCurrentState();
    QTest::mousePress(view, Qt::LeftButton, {}, at(edge));
    QTest::mouseMove(view, at({edge.x - 20, edge.y}));
    ASSERT_FALSE(delegate->crops.empty());
    EXPECT_LT(view->cropDescription()->cropRect().size.width, before.size.width);
    EXPECT_GT(view->cursorForCurrentState().pixmap().width(), plain.pixmap().width());
    QTest::mouseRelease(view, Qt::LeftButton, {}, at({edge.x - 20, edge.y}));
    EXPECT_FALSE(view->isDragging());
}
