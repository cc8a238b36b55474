/*
 * Shows popovers over a small host window and checks where they attach, which clicks close them
 * and whether those clicks still reach what lies below. The fixture's controller wraps a
 * fixed-size content view, and its close callback counts closings. Tests present it either with a
 * mouse event, which anchors it at the click, or without one, which anchors it to the given view.
 * The menu test only inspects the controller a menu makes and shows nothing.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Platform/AppKit/Qt/ViewController.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"
#include "VXSharedClasses/VXAExtensionPopover.h"
#include "VXSharedClasses/VXAExtensionPopoverBackgroundView.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXASuperPopoverController.h"
#include "support/HeardNotifications.h"

namespace {

using Edge = VXASuperPopoverController::Edge;

// A right click that reaches a view is counted there.
struct RightClicks : QWidget {
    using QWidget::QWidget;
    int count = 0;
    // The base handler is not called, so the press stays accepted here and does not travel on to
    // the window.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) ++count;
    }
};

// The host's window with the editor's view, a button and a right-click target, and a popover
// over fixed-size content.
struct SystemPopover : ::testing::Test {
    QWidget window;
    QWidget* view = new QWidget(&window);
    QPushButton* button = new QPushButton("Press", &window);
    RightClicks* target = new RightClicks(&window);
    ns::ViewController content;
    // Declared after the window and the content it points to, so it is destroyed before them.
    std::shared_ptr<VXASuperPopoverController> popover;
    int buttonPresses = 0, closed = 0;

    void SetUp() override {
        window.resize(600, 400);
        view->setGeometry(0, 0, 300, 200);
        button->setGeometry(400, 300, 80, 30);
        target->setGeometry(400, 50, 80, 80);
        window.show();
        QObject::connect(button, &QPushButton::pressed, [this] { ++buttonPresses; });
        content.view()->setFixedSize(120, 60);
        popover = std::make_shared<VXASuperPopoverController>(&content, &window);
        popover->closeCallback = [this] { ++closed; };
    }
    void TearDown() override {
        // A test may have closed the popover already; forcing it shut is only for one still open.
        if (popover->systemPopover) popover->forceClosePopover(nullptr);
        QApplication::processEvents();
    }
    void presentAtClick(QPoint at) {
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // The whole view is passed as the rectangle and 8 as the arrow, yet the event decides the
        // anchor: a click at (40, 30) does not use the view's edges.
        popover->presentPopoverFromRect(QRectF(view->rect()), view, &click, 8, true);
    }
};

}  // namespace

TEST(SystemPopoverEdges, ArrowDirectionGivesTheEdge) {
    EXPECT_EQ(VXASuperPopoverController::preferredEdgeForArrowDirection(2), Edge::MaxX);
    EXPECT_EQ(VXASuperPopoverController::preferredEdgeForArrowDirection(4), Edge::MinX);
    EXPECT_EQ(VXASuperPopoverController::preferredEdgeForArrowDirection(16), Edge::MaxY);
    EXPECT_EQ(VXASuperPopoverController::preferredEdgeForArrowDirection(8), Edge::MinY);
    // 0 names no direction and falls back to the same edge as 8.
    EXPECT_EQ(VXASuperPopoverController::preferredEdgeForArrowDirection(0), Edge::MinY);
}

TEST_F(SystemPopover, OpenedByAClickItHangsFromATenPointViewAtTheClick) {
    apptest::Heard heard(nullptr, {kVXSuperPopoverDidShow});
    presentAtClick(QPoint(40, 30));
    ASSERT_TRUE(popover->systemPopover);
    EXPECT_TRUE(popover->systemPopover->isVisible());
    EXPECT_EQ(heard[kVXSuperPopoverDidShow], 1);
    ASSERT_TRUE(popover->systemPopoverFromView);
    EXPECT_EQ(popover->systemPopoverFromView->parentWidget(), view);
    EXPECT_EQ(popover->systemPopoverFromView->geometry(), QRect(40, 30, 10, 10));
    // Arrow 8 alone would map to MinY; opened by this click, the popover goes to the right of its
    // anchor instead.
    EXPECT_EQ(popover->shownEdge, Edge::MaxX);
    // The anchor starts at x = 40 and is 10 wide, so its right edge, where the popover begins, is
    // at 50.
    const QPoint anchorRight = view->mapToGlobal(QPoint(50, 0));
    EXPECT_EQ(popover->systemPopover->geometry().left(), anchorRight.x());
    // The content sits on the popover's background view.
    ASSERT_TRUE(popover->systemPopoverBackground);
    EXPECT_EQ(content.view()->parentWidget(), popover->systemPopoverBackground.data());
    EXPECT_EQ(popover->systemPopoverAppearance, "NSAppearanceNameVibrantLight");
}

TEST_F(SystemPopover, LeftClickOutsideClosesAndIsSwallowed) {
    presentAtClick(QPoint(40, 30));
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_FALSE(popover->systemPopover);
    EXPECT_FALSE(popover->systemPopoverFromView);
    // The press that closes the popover never reaches the button, so a user has to click again to
    // press it.
    EXPECT_EQ(buttonPresses, 0);
    EXPECT_EQ(closed, 1);
    // Gone for good: presenting again shows nothing.
    presentAtClick(QPoint(40, 30));
    // A closed controller is spent: showing the content again takes a new one.
    EXPECT_FALSE(popover->systemPopover);
}

TEST_F(SystemPopover, RightClickOutsideClosesAndPasses) {
    // Without a mouse event no anchor view is made, and the arrow value is followed: 4 gives MinX.
    popover->presentPopoverFromRect(QRectF(view->rect()), view, nullptr, 4, true);
    EXPECT_EQ(popover->shownEdge, Edge::MinX);
    EXPECT_FALSE(popover->systemPopoverFromView);
    QTest::mousePress(target, Qt::RightButton);
    EXPECT_FALSE(popover->systemPopover);
    // Unlike a left press, the right press both closes the popover and arrives at the view below,
    // so one click can do both.
    EXPECT_EQ(target->count, 1);
    EXPECT_EQ(closed, 1);
}

TEST_F(SystemPopover, ClickIntoAnotherPopoverPassesAndKeepsItOpen) {
    presentAtClick(QPoint(40, 30));
    // A second popover is a window of its own, outside the first one's bounds. A press there must
    // not count as a click outside, or controls in nested popovers would be swallowed like the
    // button above.
    auto other = VXAExtensionPopover::make();
    other->resize(100, 60);
    auto* inside = new QPushButton("In", other.get());
    inside->setGeometry(0, 0, 100, 60);
    int insidePresses = 0;
    QObject::connect(inside, &QPushButton::pressed, [&] { ++insidePresses; });
    other->show();
    QTest::mousePress(inside, Qt::LeftButton);
    QTest::mouseRelease(inside, Qt::LeftButton);
    EXPECT_EQ(insidePresses, 1);
    EXPECT_TRUE(popover->systemPopover);
    EXPECT_EQ(closed, 0);
    other->hide();
}

TEST(ExtensionSuperMenu, ShowsAsASystemPopoverAndFollowsNoPointer) {
    QWidget window;
    auto* sender = new QPushButton("Menu", &window);
    auto menu = std::make_shared<VXASuperMenu>();
    const auto controller = menu->popoverControllerForSender(sender);
    ASSERT_TRUE(controller);
    // typeid compares the exact class, so a controller of a derived class would fail here.
    EXPECT_EQ(typeid(*controller), typeid(VXASuperPopoverController));
    EXPECT_TRUE(controller->alignWithFromViewEdge);
    // No monitor is installed for pointer moves, so the menu does not track the mouse.
    EXPECT_EQ(menu->mouseMoveMonitor(), nullptr);
}
