/*
 * Drives a radial gradient control with synthetic hovers, mouse drags and posted notifications,
 * then reads back its state, radii, tilt and origin. The fixture shows a 400 by 300 view whose y
 * counts up from the bottom, and sorts callbacks by their last flag. A drag updates the state at
 * its start point before the press, so that state is in place when the button goes down.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cmath>

#include "Classes/Application/UserStories/Toolbar/Controllers/RadialGradientControlView/VXRadialGradientControlView.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/Bundle.h"

namespace {

using R = VXRadialGradientControlView;

struct RadialGradient : ::testing::Test {
    QWidget window;
    R* view = nullptr;
    // Calls with the last flag set count as quick, the others as finals; a drag with a single move
    // is expected to give one of each.
    int finals = 0, quick = 0;

    void SetUp() override {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        window.resize(400, 300);
        view = VXSMouseEventTrackingView::make<R>(&window);
        view->setGeometry(0, 0, 400, 300);  // minimum side 300: radii 60 and 120 around (200, 150)
        view->setWindowKeyOverride(true);
        view->setCallback([this](double, double, double, double, ns::Point, bool, bool, bool low) { ++(low ? quick : finals); });
        window.show();
    }
    // The bundle path is global, so it is emptied here to keep it from reaching the next test.
    void TearDown() override { ns::Bundle::setMainBundlePath({}); }
    // Flips y, because widget rows count down, and rounds to whole pixels: (242.4, 192.4) becomes
    // widget (242, 108), which is view point (242, 192).
    QPoint at(ns::Point p) const { return QPoint(int(std::lround(p.x)), int(std::lround(view->height() - p.y))); }
    int32_t hover(ns::Point p) {
        view->updateStateForPoint(p);
        return view->state();
    }
    void drag(ns::Point from, ns::Point to) {
        view->updateStateForPoint(from);
        QTest::mousePress(view, Qt::LeftButton, {}, at(from));
        QTest::mouseMove(view, at(to));
        QTest::mouseRelease(view, Qt::LeftButton, {}, at(to));
    }
    // The ratio is y over x, so an x radius of 3 with a y radius of 60 means a ratio of 20.
    double innerY() const { return view->innerRadiusX() * view->aspectRatio(); }
};

}  // namespace

TEST_F(RadialGradient, HandlesBeatOutlinesAndAxesRotate) {
    struct Case { ns::Point p; int32_t state; };
    // Offsets from the centre (200, 150) pick the state: 42.4 along both axes is a distance of 60,
    // the inner outline, and 84.9 along both is 120, the outer one. (230, 152) is 2 points off the
    // x axis and rotates, while (230, 180) is 30 off and moves.
    const Case cases[] = {
        {{260, 150}, R::StateInnerRight},  // on the inner outline too
        {{140, 150}, R::StateInnerLeft},   {{200, 210}, R::StateInnerTop},   {{200, 30}, R::StateOuterBottom},
        {{320, 150}, R::StateOuterRight},  {{242.4, 192.4}, R::StateInnerOutline},
        {{200 + 84.9, 150 + 84.9}, R::StateOuterOutline},
        {{201, 151}, R::StateMove},        {{230, 152}, R::StateRotate},     // inside, near the x axis
        {{230, 180}, R::StateMove},        {{380, 290}, R::StateRotate},     // outside the outer ellipse
        {{500, 150}, R::StateNone},
    };
    for (const Case& c : cases) EXPECT_EQ(hover(c.p), c.state) << c.p.x << ", " << c.p.y;
    EXPECT_FALSE(view->isVisible());  // the last pointer was outside
    view->setWaitForBeginning(true);
    // This corner is 236 points from the centre, beyond the outer radius, so without the wait it
    // would rotate.
    EXPECT_EQ(hover({10, 10}), R::StateCreate);
}

TEST_F(RadialGradient, DragsStopAtTheirLimits) {
    drag({260, 150}, {200, 150});  // the inner right handle to the centre
    EXPECT_NEAR(view->innerRadiusX(), 3, 1e-9);
    EXPECT_NEAR(innerY(), 60, 1e-4);  // only the x radii change
    // Doubling the inner radius of 3 would give only 6; the gap of 6 demands at least 9.
    EXPECT_GE(view->outerRadiusX() - view->innerRadiusX(), 6 - 1e-9);
    EXPECT_EQ(finals, 1);
    EXPECT_EQ(quick, 1);

    view->reset();
    drag({200, 30}, {200, 150});  // the outer bottom handle to the centre
    // 9 is the smallest inner radius, 3, plus the gap of 6, here measured along y.
    EXPECT_NEAR(view->outerRadiusX() * view->aspectRatio(), 9, 1e-9);

    view->reset();
    drag({242.4, 192.4}, {200.5, 150.5});  // the inner outline almost to the centre: refused below 3 points
    EXPECT_GT(view->innerRadiusX(), 3);
    EXPECT_GE(view->outerRadiusX() - view->innerRadiusX(), 6 - 1e-9);

    // Created by a drag from a point: 3 and 6 points, then the inner outline follows.
    view->reset();
    view->setWaitForBeginning(true);
    view->updateStateForPoint({100, 100});
    QTest::mousePress(view, Qt::LeftButton, {}, at({100, 100}));
    QTest::mouseMove(view, at({110, 100}));  // the first step only turns creation into resizing
    EXPECT_EQ(view->state(), R::StateInnerOutline);
    EXPECT_NEAR(view->innerRadiusX(), 3, 1e-9);
    QTest::mouseMove(view, at({130, 100}));
    QTest::mouseRelease(view, Qt::LeftButton, {}, at({130, 100}));
    EXPECT_NEAR(view->relativeOrigin().x, 0.25, 1e-9);
    // The pointer is 30 points from where it was pressed, and the outer radius stays twice the
    // inner one.
    EXPECT_NEAR(view->innerRadiusX(), 30, 1e-6);
    EXPECT_NEAR(view->outerRadiusX(), 60, 1e-6);
}

TEST_F(RadialGradient, CommandsStepWithinTheirConditionsAndInversionSendsOnAChange) {
    auto post = [](const char* name, double step) {
        ns::NotificationCenter::defaultCenter().post(name, nullptr, {{"step", ns::Value(step)}});
    };
    view->setTilt(0.5);
    post(kVXChangeRadialGradientRotate, 0.2);
    // The step is subtracted: 0.5 - 0.2 = 0.3.
    EXPECT_NEAR(view->tilt(), 0.3, 1e-12);
    EXPECT_EQ(finals, 1);
    post(kVXChangeRadialGradientSize, -58);  // would leave 2 points: refused
    EXPECT_EQ(finals, 1);
    post(kVXChangeRadialGradientSize, 30);  // 60 → 90, the outer keeps its share: 180
    EXPECT_NEAR(view->innerRadiusX(), 90, 1e-4);
    EXPECT_NEAR(view->outerRadiusX(), 180, 1e-3);
    post(kVXChangeRadialGradientFeather, -90);  // the outer would meet the inner: refused
    EXPECT_NEAR(view->outerRadiusX(), 180, 1e-3);
    const double y = innerY();
    post(kVXChangeRadialGradientWidth, 10);
    EXPECT_NEAR(innerY(), y, 1e-9);
    post(kVXChangeRadialGradientHeight, 15);
    EXPECT_NEAR(innerY(), y + 15, 1e-6);
    ns::NotificationCenter::defaultCenter().post(kVXChangeRadialGradientHeight, nullptr, {});
    // Read after the post without a step, so the counts below depend on setInverted alone.
    const int before = finals;
    view->setInverted(false);  // unchanged
    EXPECT_EQ(finals, before);
    view->setInverted(true);
    EXPECT_EQ(finals, before + 1);
    view->setWaitForBeginning(true);
    view->setInverted(false);  // waiting: silent
    EXPECT_EQ(finals, before + 1);
}
