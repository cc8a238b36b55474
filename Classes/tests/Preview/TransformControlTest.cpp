#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <cmath>
#include <memory>
#include <numbers>

#include "Classes/Application/UserStories/Preview/Views/VXTransformControlView/VXTransformControlView.h"
#include "Classes/Common/Categories/NSCursor+BrushCursor.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"

namespace {

using CP = VXTransformControlView::ControlPoint;

void mouse(QWidget& w, QEvent::Type type, ns::Point at, Qt::MouseButtons held) {
    const QPointF local(at.x, w.height() - at.y);
    QMouseEvent e(type, local, w.mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// A 400 × 300 view with an upright 200 × 150 frame centred at (200, 150): its top-left handle at
// (100, 225), bottom-right at (300, 75).
class TransformControl : public ::testing::Test {
protected:
    void SetUp() override {
        view.reset(VXSMouseEventTrackingView::make<VXTransformControlView>());
        view->resize(400, 300);
        view->setAngle(0);
        view->setSize({0.5, 0.5});
        view->setControlPointRadius(6);
        view->setEventCallback([this](QInputEvent*) { ++callbacks; });
    }
    void press(ns::Point p) { mouse(*view, QEvent::MouseButtonPress, p, Qt::LeftButton); }
    void drag(ns::Point p) { mouse(*view, QEvent::MouseMove, p, Qt::LeftButton); }
    void release(ns::Point p) { mouse(*view, QEvent::MouseButtonRelease, p, Qt::NoButton); }
    ns::Size pixels() const { return {view->size().width * 400, view->size().height * 300}; }

    std::unique_ptr<VXTransformControlView> view;
    int callbacks = 0;
};

TEST_F(TransformControl, PressChoosesHandleBeforeFrameThenMoveThenRotate) {
    struct Case {
        ns::Point at;
        bool dragging;
        unsigned type;
        bool rotating;
    } cases[] = {
        {{104, 221}, true, CP::TopLeft, false},  // in the handle's square and inside the frame
        {{200, 150}, true, CP::None, false},     // inside, away from the handles: move
        {{20, 20}, true, CP::None, true},        // outside the frame, inside the view: rotate
        {{-5, 10}, false, CP::None, false},      // outside the view
    };
    for (const Case& c : cases) {
        press(c.at);
        EXPECT_EQ(view->isDragging(), c.dragging) << c.at.x;
        EXPECT_EQ(view->dragPointType(), c.type) << c.at.x;
        EXPECT_EQ(view->isRotating(), c.rotating) << c.at.x;
        release(c.at);
    }
    press({200, 150});
    drag({230, 120});
    EXPECT_EQ(view->center(), (ns::Point{230.0 / 400, 120.0 / 300}));
    EXPECT_EQ(callbacks, 1);
    release({230, 120});
    EXPECT_EQ(callbacks, 1);  // no callback on release
}

TEST_F(TransformControl, CornersAndSidesFollowTheLock) {
    // Unlocked: the corner follows the pointer and the opposite one stays.
    press({300, 225});
    drag({340, 215});
    EXPECT_NEAR(pixels().width, 240, 1e-9);
    EXPECT_NEAR(pixels().height, 140, 1e-9);
    EXPECT_NEAR(view->absoluteBottomLeft().x, 100, 1e-9);
    EXPECT_NEAR(view->absoluteBottomLeft().y, 75, 1e-9);
    release({340, 215});

    // Locked: the corner travels along the diagonal, keeping width over height.
    view->setSize({0.5, 0.5});
    view->setCenter({0.5, 0.5});
    view->setLocked(true);
    view->setAspectRatio(200.0 / 150);
    press({300, 225});
    drag({340, 225});
    EXPECT_NEAR(pixels().width / pixels().height, 200.0 / 150, 1e-9);
    EXPECT_NEAR(pixels().width, 225.6, 1e-9);
    release({340, 225});

    // Locked side handle: both sides change in the ratio; the side moves only across itself.
    view->setSize({0.5, 0.5});
    view->setCenter({0.5, 0.5});
    press({300, 150});
    drag({330, 157});
    EXPECT_NEAR(pixels().width, 230, 1e-9);
    EXPECT_NEAR(pixels().width / pixels().height, 200.0 / 150, 1e-9);
    EXPECT_NEAR(view->absoluteCenter().y, 150, 1e-9);
}

TEST_F(TransformControl, RotationTurnsAtMostAQuarterAndSkipsTheCentre) {
    press({20, 20});
    ASSERT_TRUE(view->isRotating());
    drag({380, 20});  // a 108° turn between the two pointer positions
    EXPECT_GT(view->angle(), 0);
    EXPECT_LE(view->angle(), std::numbers::pi / 2);
    const double turned = view->angle();
    drag({200, 150});  // the frame's centre: no direction to turn by
    EXPECT_EQ(view->angle(), turned);
    drag({380, 150});
    EXPECT_TRUE(std::isfinite(view->angle()));
}

TEST_F(TransformControl, DraggingACornerPastTheOppositeMirrorsTheFrameAndItsMarks) {
    const QRectF upright = view->bezierPathForType(CP::TopLeft).boundingRect();
    EXPECT_NEAR(upright.right() - upright.left(), 17 + 1, 1e-9);  // the arm reaches right of the corner
    press({100, 225});
    drag({350, 200});  // past the right side only
    EXPECT_LT(view->size().width, 0);
    EXPECT_GT(view->size().height, 0);
    const ns::Point corner = view->controlPointCenterForType(CP::TopLeft);
    const QRectF mirrored = view->bezierPathForType(CP::TopLeft).boundingRect();
    EXPECT_NEAR(mirrored.right(), corner.x + 2, 1e-9);  // the arm now points left, along the side
    EXPECT_NEAR(mirrored.left(), corner.x + 1 - 17, 1e-9);
}

TEST_F(TransformControl, FitToCornersOrLogAShear) {
    ns::AffineTransform t;
    t.translateBy(200, 150);
    t.rotateByRadians(0.3);
    auto at = [&](double x, double y) { return t.transformPoint({x * 100, y * 60}); };
    ASSERT_TRUE(view->adjustParametersForPoints(
        {{CP::TopLeft, at(-0.5, 0.5)}, {CP::BottomLeft, at(-0.5, -0.5)}, {CP::BottomRight, at(0.5, -0.5)}}));
    EXPECT_NEAR(view->center().x, 0.5, 1e-9);
    EXPECT_NEAR(view->center().y, 0.5, 1e-9);
    EXPECT_NEAR(pixels().width, 100, 1e-6);
    EXPECT_NEAR(pixels().height, 60, 1e-6);
    EXPECT_NEAR(view->angle(), 0.3, 1e-9);

    testing::internal::CaptureStderr();
    const bool sheared =
        view->adjustParametersForPoints({{CP::TopLeft, {30, 60}}, {CP::BottomLeft, {0, 0}}, {CP::BottomRight, {100, 0}}});
    const bool tooFew = view->adjustParametersForPoints({{CP::TopLeft, {30, 60}}});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(sheared);
    EXPECT_FALSE(tooFew);
    EXPECT_NE(log.find("Could not adjust parameters."), std::string::npos);
    EXPECT_NEAR(view->angle(), 0.3, 1e-9);
}

TEST_F(TransformControl, HoveredHandleIsHighlightedWithACursorTurnedWithTheFrame) {
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    auto same = [](const QCursor& a, const QCursor& b) { return a.pixmap().toImage() == b.pixmap().toImage(); };
    view->show();
    const double corner = std::atan2(75, 100);  // the top-right handle's direction in the frame
    view->adjustCursorAtPoint({300, 225});
    EXPECT_EQ(view->highlightedControlPoint(), CP::TopRight);
    EXPECT_TRUE(same(view->cursor(), VXBrushCursor::resizingCursor(corner)));
    view->setAngle(std::numbers::pi / 2);
    const ns::Point turned = view->getAfffineTransform().transformPoint(view->controlPointCenterForType(CP::TopRight));
    view->adjustCursorAtPoint(turned);
    EXPECT_EQ(view->highlightedControlPoint(), CP::TopRight);
    EXPECT_TRUE(same(view->cursor(), VXBrushCursor::resizingCursor(std::numbers::pi / 2 + corner)));
    view->adjustCursorAtPoint({200, 150});
    EXPECT_EQ(view->highlightedControlPoint(), CP::None);
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);
    ns::Bundle::setMainBundlePath({});
}

// Lets the window system deliver the redraws asked for, until the phase reaches `until` (or for a
// short while when it should not move).
void paint(const VXTransformControlView& view, double until = -1) {
    QElapsedTimer clock;
    clock.start();
    const qint64 limit = until < 0 ? 100 : 20000;
    while (clock.elapsed() < limit && (until < 0 || view.dashPhase() < until))
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST_F(TransformControl, ShownFrameRedrawsEveryTwentiethOfASecondWithTheDashesMarching) {
    auto clock = std::make_shared<ns::ManualClock>(100.0);
    ns::ScopedClock scoped{clock};
    ns::RunLoop::main().runUntilIdle();
    view->show();
    paint(*view, 1);
    const double start = view->dashPhase();
    for (int frame = 1; frame <= 3; ++frame) {
        clock->advance(0.051);  // the period is 0.05 in single precision, a hair above
        ns::RunLoop::main().runUntilIdle();
        paint(*view, start + frame);
        EXPECT_EQ(view->dashPhase(), start + frame);
    }
    view->hide();
    clock->advance(0.051);
    ns::RunLoop::main().runUntilIdle();
    paint(*view);
    clock->advance(0.051);
    ns::RunLoop::main().runUntilIdle();
    paint(*view);
    EXPECT_EQ(view->dashPhase(), start + 3);  // a hidden frame does not draw, so the loop stops
}

}  // namespace
