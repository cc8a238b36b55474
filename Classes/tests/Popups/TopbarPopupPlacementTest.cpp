// Where the top bar's popups land on the screen, on the test program's own X server: a user finds
// each one under the button that opened it and wholly on the screen, whatever the window's place
// and size.
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/Topbar/Controllers/VXTopbarViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "Topbar/TopbarFakes.h"

using namespace topbartest;

namespace {

// Popups are told from other top-level windows by a property. Visibility is checked as well, since
// a hidden popup can remain among the top-level widgets.
std::vector<QWidget*> shownPopups() {
    std::vector<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->property(kVXPopoverWindowProperty).toBool() && w->isVisible()) shown.push_back(w);
    return shown;
}

// The widget's rectangle in screen coordinates, so that it can be compared with a popup's frame.
// Its right() and bottom() are the last pixel inside, not the edge beyond.
QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

class TopbarPopupPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        // Resources are looked up from the source tree, so this comes before a bar is made.
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        doc->history->levels = 3;  // the History button needs something to list
        doc->state->forceTransit(VXModeLoad);
        doc->state->transitStartWithRelease(VXModeHand);
    }
    void TearDown() override {
        // Closes what a failed check may have left open, so that the next test does not count it.
        for (QWidget* popup : shownPopups()) popup->hide();
        // The application object is shared by the whole program, so its menu and delegate are
        // cleared and not left for the next test.
        ns::Application::sharedApplication().setMainMenu(nullptr);
        ns::Application::sharedApplication().setDelegate(nullptr);
    }

    vxtest::ScopedUserFolders folders;
    std::shared_ptr<Document> doc = std::make_shared<Document>();
};

TEST_F(TopbarPopupPlacement, EachPopupShowsUnderItsButtonAndOnTheScreenWhereverTheWindowIs) {
    // The offscreen platform's 800 x 600 screen has no room for a window away from its corners
    // that still shows the whole bar.
    if (!std::getenv("VX_TEST_X_DISPLAY")) GTEST_SKIP() << "no X server (Xvfb) could be started";
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    // The part of the screen free of panels and docks; popups are checked against this and not the
    // full screen.
    const QRect area = screen->availableGeometry();
    ASSERT_GE(area.width(), 800);
    ASSERT_GE(area.height(), 600);
    // The last frame ends flush with the far corner. For an area of 1280 x 1024 at 0,0, right() is
    // 1279, so its left edge is 1279 + 1 - 780 = 500 and 500 + 780 = 1280. The middle frame would
    // start at 213,146.
    struct Frame {
        const char* name;
        QRect geometry;
    } frames[] = {
        {"filling the screen", area},
        {"away from the corner", QRect(area.left() + area.width() / 6, area.top() + area.height() / 7, 760, 480)},
        {"against the far corner", QRect(area.right() + 1 - 780, area.bottom() + 1 - 500, 780, 500)},
    };
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.name);
        // Each frame gets a new bar and window, so nothing measured for one placement is carried
        // into the next.
        auto bar = std::dynamic_pointer_cast<VXTopbarViewController>(
            VXInjectorService::makeInstanceByProtocol("VXTopbarProtocol", doc));
        ASSERT_TRUE(bar);
        // Called by hand so that the bar takes in the history levels set up by the fixture before
        // its buttons are used.
        bar->historyManagerDidChange();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar->view());
        // The stretch takes up the spare height and keeps the bar at the top of the window.
        layout->addStretch();
        window.setGeometry(frame.geometry);
        window.show();
        // Global positions are dependable once the X server has really shown the window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();

        struct Button {
            const char* name;
            VXButton* button;
        } buttons[] = {{"Open", bar->openButton()},
                       {"Export", bar->shareButton()},
                       {"zoom", bar->zoomPercentButton()},
                       {"History", bar->historyButton()}};
        // Twice round: a menu shown before knows its real size the second time.
        for (int round = 0; round < 2; ++round) {
            for (const auto& b : buttons) {
                SCOPED_TRACE(std::string(b.name) + (round ? ", again" : ""));
                // A hidden or disabled button would swallow the click, and the missing popup would
                // then be blamed on placement.
                ASSERT_TRUE(b.button && b.button->isVisible() && b.button->isEnabled());
                QTest::mouseClick(b.button, Qt::LeftButton);
                QApplication::processEvents();
                const auto shown = shownPopups();
                // Exactly one also means that the popup of the previous button is gone.
                ASSERT_EQ(shown.size(), 1u);
                QWidget* popup = shown.front();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
                const QRect at = popup->frameGeometry();
                const QRect under = globalRect(b.button);
                EXPECT_TRUE(area.contains(at)) << "popup " << at.x() << "," << at.y() << " " << at.width() << "x"
                                               << at.height();
                // Just below the button, the arrow's tip over it.
                EXPECT_GE(at.top(), under.bottom());
                // Allows a gap of up to 16 pixels. For a button whose bottom() is 33, the popup's
                // top may lie from 33 to 49.
                EXPECT_LE(at.top(), under.bottom() + 16);
                auto* controller = VXSuperPopoverController::popoverControllerIfAvailable(popup);
                ASSERT_TRUE(controller);
                // The arrow's position counts from the popup's left edge; without one the middle
                // is taken. A popup at 100 with a width of 200 and no position has its tip at 200.
                const double tip = at.left() + controller->arrowPosition().value_or(popup->width() / 2.0);
                EXPECT_GE(tip, under.left()) << "button " << under.left() << ".." << under.right();
                // right() is the last pixel column, so one more reaches the button's true edge.
                EXPECT_LE(tip, under.right() + 1) << "button " << under.left() << ".." << under.right();
                popup->hide();
                QApplication::processEvents();
                EXPECT_TRUE(shownPopups().empty());
                // Hiding the popup must also release the button, or it would stay drawn as
                // pressed.
                EXPECT_FALSE(b.button->isPushed());
            }
        }
        layout->removeWidget(bar->view());
        // A Qt parent deletes its children. The view is detached so that the window's end, at the
        // close of this pass, does not delete it under the bar.
        bar->view()->setParent(nullptr);
    }
}

}  // namespace
