/*
 * Checks how a window gets its opening frame from the user defaults and when that frame is written
 * back. Constructing a VXWindowParamsSyncer places the widget, and close or activate events sent
 * to the widget then make it record the frame. The tests therefore seed the defaults, set the
 * minimum size, build the syncer and only then read the geometry or the stored strings. The
 * placement arithmetic is also checked from a table, without a window.
 */
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <string>

#include <gtest/gtest.h>

#include "Classes/Application/Window/VXWindow.h"
#include "Classes/Application/Window/VXWindowParamsSyncer.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "Window/StoredDefault.h"

namespace {

class WindowFrame : public ::testing::Test {
protected:
    void SetUp() override {
        auto& d = ns::UserDefaults::standardUserDefaults();
        // The defaults object is shared by the whole process, so a flag or frame left by an
        // earlier test would change where the next window opens.
        for (const char* k : {kVXFirstLaunchKey, kVXWindowSizeBeforeCloseKey, kVXCachedWindowSizeKey})
            d.removeObjectForKey(k);
    }
    // Constructed with the fixture, so it is in place before SetUp touches the defaults.
    vxtest::ScopedUserFolders folders;
};

}  // namespace

TEST_F(WindowFrame, TheFirstWindowTakesItsDefaultPlaceThenTheClosingFrameIsUsed) {
    // The first-launch flag is absent at this point, so this frame must lose to the default place
    // although it is stored.
    ns::UserDefaults::standardUserDefaults().setString(kVXWindowSizeBeforeCloseKey, "{{10, 20}, {900, 700}}");
    {
        VXWindow window;
        window.setMinimumSize(500, 400);
        VXWindowParamsSyncer syncer(&window);
        // The default size is 1.2 times the minimum: 500 x 400 gives 600 x 480. The minimum
        // therefore has to be set before the syncer is built.
        EXPECT_EQ(window.size(), QSize(600, 480));
        EXPECT_TRUE(ns::UserDefaults::standardUserDefaults().boolForKey(kVXFirstLaunchKey));
        EXPECT_FALSE(stored(kVXCachedWindowSizeKey).empty());
        window.setGeometry(30, 40, 700, 520);
        QCloseEvent close;
        // sendEvent delivers synchronously, so the frame is already stored when the next line
        // reads it.
        QCoreApplication::sendEvent(&window, &close);
        EXPECT_EQ(stored(kVXWindowSizeBeforeCloseKey), "{{30, 40}, {700, 520}}");
    }
    // The first window set the flag, so this one takes the stored closing frame instead of the
    // default.
    VXWindow next;
    next.setMinimumSize(500, 400);
    VXWindowParamsSyncer syncer(&next);
    EXPECT_EQ(next.geometry(), QRect(30, 40, 700, 520));
}

// A closing frame larger than the screen, or partly off it (a full-screen window, another
// monitor's), comes back inside the screen's available area.
TEST_F(WindowFrame, AClosingFrameOffTheScreenComesBackInsideIt) {
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    defaults.setBool(kVXFirstLaunchKey, true);
    VXWindow probe;
    const QRect screen = probe.screen()->availableGeometry();
    const auto text = [](const QRect& r) {
        return "{{" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + "}, {" + std::to_string(r.width()) + ", " +
               std::to_string(r.height()) + "}}";
    };
    // Sticks out on all four sides: 210 wider and 180 taller than the available area, so it has to
    // shrink as well as move.
    const QRect larger = screen.adjusted(-10, -30, 200, 150);
    const QRect beyond(screen.right() - 100, screen.bottom() - 50, 500, 400);
    // QRect::right() is x + width - 1, hence the + 1 in the expected corner. On a 1920 x 1080 area
    // at the origin, the second frame starts at (1819, 1029) and must come back to (1420, 680)
    // with its size kept. Inside the loop the name `stored` is the binding, not the helper
    // function.
    for (const auto& [stored, expected] :
         {std::pair{larger, screen}, std::pair{beyond, QRect(screen.right() + 1 - 500, screen.bottom() + 1 - 400, 500, 400)}}) {
        defaults.setString(kVXWindowSizeBeforeCloseKey, text(stored));
        VXWindow window;
        window.setMinimumSize(400, 300);
        VXWindowParamsSyncer syncer(&window);
        EXPECT_EQ(window.geometry(), expected) << text(stored);
    }
}

// The window manager's frame around the content (under openbox 1 px at the sides, a 20 px title
// bar and a 5 px bottom edge) is what must stay on the screen, the title bar above all.
TEST(WindowFrameInside, TheFrameKeepsInsideTheAvailableArea) {
    // QMargins takes left, top, right, bottom. On the full screen the content keeps 1920 - 1 - 1 =
    // 1918 by 1080 - 20 - 5 = 1055.
    const QMargins openbox(1, 20, 1, 5);
    const QRect screen(0, 0, 1920, 1080), underPanel(0, 30, 1920, 1050);
    // Decides only the last case: a 640 x 480 screen leaves 638 x 455 inside the frame, so the
    // minimum wins and the excess runs off to the right and bottom, keeping the title bar in view.
    const QSize minimum(800, 533);
    struct Case {
        const char* what;
        QRect content;
        QMargins frame;
        QRect available;
        QRect expected;
    };
    // For the bottom-right case, x is 1920 - 1 - 900 = 1019 and y is 1080 - 5 - 600 = 475.
    for (const Case& c : {
             Case{"the screen's whole area", screen, openbox, screen, QRect(1, 20, 1918, 1055)},
             Case{"below a panel", screen, openbox, underPanel, QRect(1, 50, 1918, 1025)},
             Case{"off at the top left", QRect(-50, -30, 900, 600), openbox, screen, QRect(1, 20, 900, 600)},
             Case{"off at the bottom right", QRect(1500, 900, 900, 600), openbox, screen, QRect(1019, 475, 900, 600)},
             Case{"inside already", QRect(100, 100, 900, 600), openbox, screen, QRect(100, 100, 900, 600)},
             Case{"no frame", screen, QMargins(), screen, screen},
             Case{"a screen below the minimum", QRect(0, 0, 1000, 700), openbox, QRect(0, 0, 640, 480),
                  QRect(1, 20, 800, 533)},
         })
        EXPECT_EQ(VXWindow::contentKeepingFrameInside(c.content, c.frame, c.available, minimum), c.expected) << c.what;
}

TEST_F(WindowFrame, OnlyADocumentWindowRecordsItsFrame) {
    ns::UserDefaults::standardUserDefaults().setBool(kVXFirstLaunchKey, true);
    // A plain QWidget is still placed by the syncer, but closing it must leave the closing-frame
    // key unset.
    QWidget plain;
    plain.setMinimumSize(100, 100);
    VXWindowParamsSyncer syncer(&plain);
    EXPECT_EQ(plain.size(), QSize(120, 120));  // nothing stored: the default place
    QCloseEvent close;
    QCoreApplication::sendEvent(&plain, &close);
    EXPECT_TRUE(stored(kVXWindowSizeBeforeCloseKey).empty());
}

TEST_F(WindowFrame, AfterADocumentLoadsBecomingKeyRecordsTheFrame) {
    ns::UserDefaults::standardUserDefaults().setBool(kVXFirstLaunchKey, true);
    VXWindow window;
    window.setMinimumSize(400, 300);
    VXWindowParamsSyncer syncer(&window);
    // Building the syncer can store this key itself, so it is cleared to make sure that a later
    // value comes from an activation.
    ns::UserDefaults::standardUserDefaults().removeObjectForKey(kVXCachedWindowSizeKey);
    window.setGeometry(5, 6, 500, 400);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
    EXPECT_TRUE(stored(kVXCachedWindowSizeKey).empty());
    // The int is never read; its address just gives the notification an object to carry.
    int document = 0;
    ns::NotificationCenter::defaultCenter().post(kVXDocumentDidLoad, &document);
    QCoreApplication::sendEvent(&window, &activate);
    EXPECT_EQ(stored(kVXCachedWindowSizeKey), "{{5, 6}, {500, 400}}");
}

TEST_F(WindowFrame, ASyncerMadeForAWindowGoesWithIt) {
    auto* window = new VXWindow;
    // QPointer turns null when its object is destroyed, so the last check can see the deletion
    // without touching freed memory.
    QPointer<VXWindowParamsSyncer> syncer = new VXWindowParamsSyncer(window);
    EXPECT_EQ(syncer->parent(), window);
    delete window;
    EXPECT_TRUE(syncer.isNull());
}
