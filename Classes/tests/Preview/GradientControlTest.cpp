/*
 * Drives the linear gradient control with simulated mouse events and notifications and records
 * what it hands to its callback. The fixture shows a 400 × 300 view; test points are in view
 * coordinates with y up, while the values sent are fractions, x of the width, y and height of the
 * view's height. A drag sends low-resolution values while the pointer moves and a full-resolution
 * set on release. What a drag changes depends on the view's state, which updateStateForPoint picks
 * or a test sets directly.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cmath>
#include <numbers>

#include "Classes/Application/UserStories/Preview/Views/VXGradientControlView/VXGradientControlView.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/Bundle.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct Values {
    double tilt, height;
    ns::Point origin;
    bool lowRes;
};

struct LinearGradient : ::testing::Test {
    QWidget window;
    VXGradientControlView* view = nullptr;
    std::vector<Values> sent;

    void SetUp() override {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        window.resize(400, 300);
        view = VXSMouseEventTrackingView::make<VXGradientControlView>(&window);
        view->setGeometry(0, 0, 400, 300);
        view->setWindowKeyOverride(true);
        view->setCallback([this](double t, double h, ns::Point o, bool, bool low) { sent.push_back({t, h, o, low}); });
        window.show();
    }
    void TearDown() override { ns::Bundle::setMainBundlePath({}); }
    // Mouse events count y from the top, the control from the bottom, hence the flip by the view's
    // height.
    QPoint at(ns::Point p) const { return QPoint(int(p.x), int(view->height() - p.y)); }
    void drag(ns::Point from, ns::Point to) {
        QTest::mousePress(view, Qt::LeftButton, {}, at(from));
        QTest::mouseMove(view, at(to));
        QTest::mouseRelease(view, Qt::LeftButton, {}, at(to));
    }
};

}  // namespace

TEST_F(LinearGradient, DrawingDownGivesTiltZeroUpGivesPiAndAClickSendsNothing) {
    QTest::mouseClick(view, Qt::LeftButton, {}, at({200, 150}));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(view->state(), VXGradientControlView::StateBeginDrawing);

    drag({200, 200}, {200, 100});  // straight down
    // One send for the move and one for the release. The origin is the middle of the stroke, (200,
    // 150), and the height is half its length, 50 of 300 points. A full turn equals tilt 0, so the
    // remainder is compared.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].lowRes);
    EXPECT_FALSE(sent[1].lowRes);
    EXPECT_NEAR(std::fabs(std::remainder(sent[1].tilt, 2 * kPi)), 0, 1e-9);
    EXPECT_NEAR(sent[1].height, 50.0 / 300, 1e-9);
    EXPECT_NEAR(sent[1].origin.x, 0.5, 1e-9);
    EXPECT_NEAR(sent[1].origin.y, 0.5, 1e-9);
    EXPECT_EQ(view->state(), VXGradientControlView::StateStretchLower);

    view->reset();
    sent.clear();
    drag({200, 100}, {200, 200});  // straight up
    ASSERT_FALSE(sent.empty());
    EXPECT_NEAR(sent.back().tilt, kPi, 1e-9);
}

TEST_F(LinearGradient, TheUpperLineDraggedPastTheLowerTurnsTheGradientRound) {
    view->setRelativeOrigin({0.5, 0.5});
    view->setRelativeHeight(0.1);  // lines at y = 120, 150, 180
    view->setState(VXGradientControlView::StateIdle);  // a placed gradient
    view->updateStateForPoint({300, 181});
    ASSERT_EQ(view->state(), VXGradientControlView::StateStretchUpper);
    // Ending at 100 puts the upper line below the lower one at 120. Instead of a negative height
    // the control keeps half the distance, 10 points, centres at 110 and adds half a turn.
    drag({300, 181}, {300, 100});
    ASSERT_FALSE(sent.empty());
    EXPECT_GT(view->relativeHeight(), 0);
    EXPECT_NEAR(view->relativeHeight(), 10.0 / 300, 1e-6);  // lower line stays at 120, upper now at 100
    EXPECT_NEAR(view->tilt(), kPi, 1e-9);
    EXPECT_NEAR(view->relativeOrigin().y * 300, 110, 1e-4);

    // A thin gradient: its middle line stretches instead of turning.
    view->reset();
    view->setRelativeOrigin({0.5, 0.5});
    view->setRelativeHeight(0.02);
    view->setState(VXGradientControlView::StateIdle);
    // Height 0.02 is 6 points, so the outer lines at 144 and 156 crowd the middle one. At 0.2 they
    // stand 60 points off, and the middle line is free for turning.
    view->updateStateForPoint({300, 150});
    EXPECT_EQ(view->state(), VXGradientControlView::StateStretchUpper);
    view->setRelativeHeight(0.2);
    view->updateStateForPoint({300, 150});
    EXPECT_EQ(view->state(), VXGradientControlView::StateRotate);
    view->updateStateForPoint({205, 145});
    EXPECT_EQ(view->state(), VXGradientControlView::StateMove);
    view->updateStateForPoint({300, 10});
    EXPECT_EQ(view->state(), VXGradientControlView::StateIdle);
}

TEST_F(LinearGradient, TheCentreStopsAtTheEdgeAndMovesAgainOnlyWhenThePointerIsBack) {
    view->setRelativeOrigin({0.5, 0.5});
    view->setRelativeHeight(0.1);
    view->setState(VXGradientControlView::StateMove);
    QTest::mousePress(view, Qt::LeftButton, {}, at({200, 150}));
    QTest::mouseMove(view, at({450, 150}));  // 50 points past the right edge
    EXPECT_DOUBLE_EQ(view->relativeOrigin().x, 1.0);
    // Still outside, so the 30 points back towards the view must not count; added to the clamped
    // edge they would leave the centre behind the pointer for the rest of the drag.
    QTest::mouseMove(view, at({420, 150}));
    EXPECT_DOUBLE_EQ(view->relativeOrigin().x, 1.0);
    QTest::mouseMove(view, at({390, 150}));
    EXPECT_NEAR(view->relativeOrigin().x, 390.0 / 400, 1e-9);
    QTest::mouseRelease(view, Qt::LeftButton, {}, at({390, 150}));
}

TEST_F(LinearGradient, CommandsPlaceAMissingGradientAndStepIt) {
    ns::NotificationCenter::defaultCenter().post(kVXChangeGradientSize, nullptr, {});  // no step: nothing
    EXPECT_TRUE(sent.empty());
    // The missing gradient is placed at the centre, and 30 of 300 points make the height 0.1.
    ns::NotificationCenter::defaultCenter().post(kVXChangeGradientSize, nullptr, {{"step", ns::Value(30.0)}});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].origin, (ns::Point{0.5, 0.5}));
    EXPECT_NEAR(sent[0].height, 0.1, 1e-12);
    EXPECT_FALSE(sent[0].lowRes);
    ns::NotificationCenter::defaultCenter().post(kVXChangeGradientSize, nullptr, {{"step", ns::Value(-300.0)}});
    EXPECT_EQ(view->relativeHeight(), 0.0);
    ns::NotificationCenter::defaultCenter().post(kVXChangeGradientRotate, nullptr, {{"step", ns::Value(0.5)}});
    EXPECT_NEAR(view->tilt(), 0.5, 1e-12);
    ns::NotificationCenter::defaultCenter().post(
        kVXGradientMoveMask, nullptr, {{"moveMask", ns::Value::object(std::make_shared<ns::Point>(ns::Point{-40, 300}))}});
    // The offset is subtracted: 0.5 + 40 / 400 = 0.6, while 0.5 - 300 / 300 falls below 0 and is
    // held there.
    EXPECT_NEAR(view->relativeOrigin().x, 0.6, 1e-12);
    EXPECT_EQ(view->relativeOrigin().y, 0.0);
    EXPECT_EQ(sent.size(), 4u);

    // The pointer leaving the view hides it; coming back shows it. No cursor in an inactive window.
    view->updateStateForPoint({-5, 10});
    EXPECT_FALSE(view->isVisible());
    view->updateStateForPoint({5, 10});
    EXPECT_TRUE(view->isVisible());
    view->setWindowKeyOverride(false);
    EXPECT_FALSE(view->cursorForStateAndEvent(VXControlEventKind::MouseMoved, {5, 10}));
}
