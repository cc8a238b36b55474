/*
 * Exercises the document window and its controller: cursor counting, image full screen, key
 * routing, saved frames, popovers and the exchange of content. The fixture joins a VXWindow to a
 * fake document, and the tests read results from the window, the document's state, the commands
 * the fake ran and the stored defaults. Keys enter either as ns::Event through the window's own
 * methods or as Qt events through sendEvent, and both routes have to agree. Deferred work happens
 * only when a test runs the main run loop, and the content test also moves a manual clock.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTabletEvent>

#include <gtest/gtest.h>

#include "support/FakeKeyDocument.h"
#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainMenuBar.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainViewController.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Application/UserStories/VXStartView.h"
#include "Classes/Application/Window/VXWindow.h"
#include "Classes/Application/Window/VXWindowController.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXArrowCursorView/VXCustomCursorProtocol.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Classes/Service/Services/VXKeyEventService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/AppKit/Event.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "Window/StoredDefault.h"

namespace {

constexpr uint64_t kShift = 0x20000, kCommand = 0x100000;

// Both character fields get the same text, so a flag such as kShift changes only modifierFlags and
// the caller passes the character it wants seen.
ns::Event key(const char* characters, uint64_t flags = 0, ns::Event::Type type = ns::Event::Type::KeyDown) {
    ns::Event e;
    e.type = type;
    e.characters = e.charactersIgnoringModifiers = characters;
    e.modifierFlags = flags;
    return e;
}

class DocumentWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        // A frame left by an earlier run must not influence the window or the checks on the stored
        // value.
        ns::UserDefaults::standardUserDefaults().removeObjectForKey(kVXCachedWindowSizeKey);
        window.setToolBar(&toolBar);
        window.setMainModel(document);
        // 131 is the mark that releasing the backslash key is expected to run.
        document->react->commands.insert(131);
        document->state->forceTransit(VXModeHand);
    }
    // The bundle path is global to the process, so it is cleared for the tests that follow.
    void TearDown() override { ns::Bundle::setMainBundlePath({}); }

    vxtest::ScopedUserFolders folders;
    std::shared_ptr<FakeDocument> document = std::make_shared<FakeDocument>();
    VXWindow window;
    // A child of the window but also a member, so it has to be declared after it. It is then
    // destroyed first and leaves the window's child list; in the other order the window would
    // delete an object that was not made with new.
    QWidget toolBar{&window};
};

}  // namespace

TEST_F(DocumentWindow, NestedCursorDisablesNeedAsManyEnables) {
    // The counter runs 1, 2, 1, 0, and the last row is one enable too many: it stays at 0 instead
    // of going negative, so the next disable takes effect at once.
    struct Step { bool disable; int64_t counter; bool enabled; } steps[] = {
        {true, 1, false}, {true, 2, false}, {false, 1, false}, {false, 0, true}, {false, 0, true},
    };
    for (const Step& s : steps) {
        s.disable ? window.disableCursorRects() : window.enableCursorRects();
        EXPECT_EQ(window.disableCursorCounter(), s.counter);
        EXPECT_EQ(window.cursorRectsEnabled(), s.enabled);
    }
}

TEST_F(DocumentWindow, ViewsOwningTheCursorShareTheDocumentWindowsCount) {
    // Two views show their own cursor; the first to stop gives nothing back yet.
    VXSetWindowCursorRectsDisabled(&window, true);
    VXSetWindowCursorRectsDisabled(&window, true);
    VXSetWindowCursorRectsDisabled(&window, false);
    // Asked through the tool bar, so the answer has to come from the window that contains the
    // widget. The count is 1 here after two disables and one enable.
    EXPECT_TRUE(VXWindowCursorRectsDisabled(&toolBar));
    VXSetWindowCursorRectsDisabled(&window, false);
    EXPECT_FALSE(VXWindowCursorRectsDisabled(&toolBar));
    // Any other window simply takes the state.
    QWidget plain;
    VXSetWindowCursorRectsDisabled(&plain, true);
    EXPECT_TRUE(VXWindowCursorRectsDisabled(&plain));
    VXSetWindowCursorRectsDisabled(&plain, false);
    EXPECT_FALSE(VXWindowCursorRectsDisabled(&plain));
}

TEST_F(DocumentWindow, ImageFullScreenFromWindowFullScreenHidesOnlyTheToolBar) {
    window.show();
    window.showFullScreen();
    // The state is set before the switch because switchImageFullScreen() takes no argument and
    // reads the direction from the document.
    document->state->setImageFullScreen(true);
    window.switchImageFullScreen();
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_TRUE(toolBar.isHidden());
    // Remembers that the window was full screen beforehand, which is why leaving image full screen
    // brings back the tool bar and nothing else.
    EXPECT_TRUE(window.cameFromFullScreen());
    document->state->setImageFullScreen(false);
    window.switchImageFullScreen();
    EXPECT_TRUE(window.isFullScreen());  // the window keeps its full screen
    EXPECT_FALSE(toolBar.isHidden());
    EXPECT_FALSE(window.cameFromFullScreen());

    // Starting from a normal window the roles change: the window itself goes full screen and comes
    // back, and the tool bar stays visible throughout.
    window.showNormal();
    document->state->setImageFullScreen(true);
    window.switchImageFullScreen();
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_FALSE(toolBar.isHidden());
    document->state->setImageFullScreen(false);
    window.switchImageFullScreen();
    EXPECT_FALSE(window.isFullScreen());
}

TEST_F(DocumentWindow, KeysInImageFullScreenProgressAndTab) {
    document->state->setImageFullScreen(true);
    // An allowed key (a zoom shortcut) is handled as usual.
    EXPECT_FALSE(window.performKeyEquivalent(key("=", kCommand)));
    EXPECT_TRUE(document->state->isImageFullScreen());
    // Any other key leaves image full screen and goes no further.
    EXPECT_TRUE(window.performKeyEquivalent(key("x")));
    EXPECT_FALSE(document->state->isImageFullScreen());
    // False means the key was not taken: with image full screen already left, the same key passes
    // on.
    EXPECT_FALSE(window.performKeyEquivalent(key("x")));

    // The same through the window system's key press, which the focused view never sees.
    document->state->setImageFullScreen(true);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(&window, &press);
    EXPECT_FALSE(document->state->isImageFullScreen());

    // Tab goes to the keyboard shortcuts, which take it outside a text view.
    EXPECT_TRUE(window.performKeyEquivalent(key("\t")));

    // Every key is swallowed while a progress sheet covers the document's window.
    document->state->setCurrentWindow(&window);
    VXProgress::beginProgressForWindow(&window, "Working", false);
    ASSERT_TRUE(VXProgress::isProgressActive(&window));
    EXPECT_TRUE(window.performKeyEquivalent(key("x")));
    VXProgress::endProgressForWindow(&window, false);
    // Work queued by the end of the progress is run before the window is asked again.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(window.performKeyEquivalent(key("x")));
}

TEST_F(DocumentWindow, EscapeAndBackslashReleaseBecomeCommands) {
    EXPECT_TRUE(window.cancelOperation(key("\x1b")));
    EXPECT_TRUE(window.keyUp(key("\\", 0, ns::Event::Type::KeyUp)));
    // With Shift held the release is not a command, and neither is the release of another key.
    EXPECT_FALSE(window.keyUp(key("\\", kShift, ns::Event::Type::KeyUp)));
    EXPECT_FALSE(window.keyUp(key("a", 0, ns::Event::Type::KeyUp)));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    QApplication::sendEvent(&window, &escape);
    QKeyEvent backslash(QEvent::KeyRelease, Qt::Key_Backslash, Qt::NoModifier, "\\");
    QApplication::sendEvent(&window, &backslash);
    // The direct calls and the Qt events each give 193 for Escape and 131 for backslash, once per
    // key. The two refused releases leave no entry.
    EXPECT_EQ(document->react->ran, (std::vector<VXUIMark>{193, 131, 193, 131}));
}

TEST_F(DocumentWindow, AFrameIsSavedUnlessBelowTheMinimumBothWays) {
    // The window system keeps a shown window at its minimum; the rule is checked on its own.
    struct Case { QSize frame, minimum; bool saved; } cases[] = {
        {{700, 400}, {800, 500}, false}, {{700, 600}, {800, 500}, true}, {{900, 400}, {800, 500}, true},
        {{900, 600}, {800, 500}, true},  {{900, 600}, {0, 0}, false},
    };
    // A frame is refused when both sides are too small, as 700x400 is against 800x500. One
    // sufficient side is enough: 700x600 passes by its height and 900x400 by its width. With a
    // zero minimum even 900x600 is refused.
    for (const Case& c : cases)
        EXPECT_EQ(VXWindow::frameIsSaveable(c.frame, c.minimum), c.saved) << c.frame.width() << "x" << c.frame.height();
    window.setMinimumSize(800, 500);
    window.setGeometry(QRect(QPoint(10, 20), QSize(900, 600)));
    window.saveInfo();
    EXPECT_EQ(stored(kVXCachedWindowSizeKey), "{{10, 20}, {900, 600}}");
}

TEST_F(DocumentWindow, FitToScreenSavesThenRestoresTheFrame) {
    // A minimum is needed for the frame to be saved at all, and 300x200 lies above this one.
    window.setMinimumSize(100, 100);
    window.show();
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect visible = screen->availableGeometry();
    // Set in from the corner and small, so it cannot be mistaken for the filled area.
    const QRect frame(visible.topLeft() + QPoint(10, 10), QSize(300, 200));
    window.setGeometry(frame);
    window.zoom();
    // The frame, title bar and borders included, fills the area.
    EXPECT_EQ(window.frameGeometry(), visible);
    // The stored text is the geometry from before the zoom, without title bar and borders; the
    // second zoom returns to it.
    EXPECT_EQ(stored(kVXCachedWindowSizeKey), ns::stringFromRect(ns::Rect(frame.x(), frame.y(), 300, 200)));
    window.zoom();
    EXPECT_EQ(window.geometry(), frame);
}

TEST_F(DocumentWindow, PressureEventsAreSwallowedWhileAPopoverIsShown) {
    VXWindowController controller;
    VXWindow* w = controller.vxWindow();
    ASSERT_NE(w, nullptr);
    auto* child = new QWidget(w);
    int tablets = 0;
    struct Counter : QObject {
        int* n;
        explicit Counter(int* c) : n(c) {}
        // Returning false lets the event continue to the child, so counting does not alter what is
        // tested.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::TabletMove) ++*n;
            return false;
        }
    } counter(&tablets);
    child->installEventFilter(&counter);
    auto sendPen = [&] {
        QTabletEvent pen(QEvent::TabletMove, QPointingDevice::primaryPointingDevice(), QPointF(1, 1), QPointF(1, 1),
                         0.5, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::NoButton, Qt::NoButton);
        QApplication::sendEvent(child, &pen);
    };
    sendPen();
    // The notification alone switches interception on; no popover has to exist. Of the three pen
    // events, only the one sent between show and close is lost.
    ns::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidShow, nullptr);
    EXPECT_TRUE(w->interceptPressureEvents());
    sendPen();
    ns::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidClose, nullptr);
    sendPen();
    // The counter's filter runs after the application's: only the swallowed one is missing.
    EXPECT_EQ(tablets, 2);

    // Minimising the window closes every popover (its window hidden is its close).
    QWidget popover;
    // The property is what marks a widget as a popover; the second widget lacks it and has to stay
    // visible.
    popover.setProperty(kVXPopoverWindowProperty, true);
    popover.show();
    QWidget other;
    other.show();
    controller.windowWillMiniaturize();
    EXPECT_FALSE(popover.isVisible());
    EXPECT_TRUE(other.isVisible());
}

TEST(WindowController, ShowsTheStartViewUntilADocumentAndHandsTheDocumentOn) {
    vxtest::ScopedUserFolders folders;
    auto clock = std::make_shared<ns::ManualClock>(10.0);
    // Installed before the controller exists, so the delay below is measured on the manual clock,
    // which stands still until it is advanced.
    ns::ScopedClock scoped(clock);
    auto controller = std::make_shared<VXWindowController>();
    VXWindow* w = controller->vxWindow();
    ASSERT_NE(w, nullptr);
    auto content = std::dynamic_pointer_cast<VXMainViewController>(controller->contentViewController());
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(controller->startView()->isHidden());
    // No top bar in this build: its container stays empty and out of the way.
    EXPECT_EQ(controller->topbarController(), nullptr);
    EXPECT_TRUE(controller->topbarContainer()->isHidden());

    auto doc = std::make_shared<VXDocument>();
    controller->setDocument(doc);
    EXPECT_EQ(controller->mainModel(), doc);
    EXPECT_EQ(content->mainModel(), doc);
    EXPECT_EQ(w->mainModel(), doc);
    EXPECT_TRUE(controller->startView()->isHidden());
    EXPECT_EQ(content->view()->parentWidget(), controller->contentContainer());

    // The document's own main view controller takes the window's content after the delay.
    controller->updateContentControllerImmediately(false);
    controller->updateContentControllerImmediately(false);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(controller->contentViewController(), content);
    // The small extra puts the time safely past the due moment, and the run loop then carries out
    // the change.
    clock->advance(VXWindowController::kContentUpdateDelay + 0.01);
    ns::RunLoop::main().runUntilIdle();
    auto own = std::dynamic_pointer_cast<VXContainerProtocol>(doc->mainViewController());
    EXPECT_EQ(controller->contentViewController(), own);
    EXPECT_EQ(own->mainModel(), doc);
    // The old view is taken out of the container but not destroyed, as the test still holds its
    // controller.
    EXPECT_EQ(content->view()->parentWidget(), nullptr);

    controller->setDocument(nullptr);
    EXPECT_FALSE(controller->startView()->isHidden());
    controller.reset();
    // Lets work queued during teardown run while the manual clock and the temporary folders are
    // still there.
    ns::RunLoop::main().runUntilIdle();
}

TEST(WindowController, TheApplicationsMenuBarSitsAtTheTopOfTheWindow) {
    vxtest::ScopedUserFolders folders;
    // A QPointer turns null if the bar is destroyed along with a parent, so the delete at the end
    // then does nothing instead of deleting twice.
    QPointer<QMenuBar> qbar = new QMenuBar;
    auto menuBar = VXMainMenuBar::loadMainMenu(qbar);
    ASSERT_EQ(VXMainMenuBar::shared(), menuBar.get());
    // Created after the menu is loaded, because the window takes the shared menu bar into its
    // layout.
    auto controller = std::make_shared<VXWindowController>();
    ASSERT_TRUE(controller->vxWindow() && controller->vxWindow()->layout());
    EXPECT_EQ(controller->vxWindow()->layout()->menuBar(), qbar.data());
    // The window goes first, then the menu object, and the Qt bar that both referred to last.
    controller.reset();
    menuBar.reset();
    delete qbar.data();
}
