// The window's frame across two runs of the real application: a bracket merged, the window
// moved and resized, the application quit from the menu; the next start, with files and
// without, opens where the window was.
#include "App/AppFixture.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Window/StoredDefault.h"

using namespace apptest;

TEST_F(RealApplication, TheNextStartOpensWhereTheWindowWasWhenTheApplicationQuit) {
    openEditor(samples());
    // The offscreen platform's screen is 800 x 600, a window's frame 2 px wider each side: the
    // window at its minimum width, its frame at the screen's left edge.
    const QRect frame(0, 40, 800, 550);
    window()->setGeometry(frame);
    ASSERT_TRUE(pressKey("q", kCommand));
    ASSERT_TRUE(pump([] { return ns::Application::sharedApplication().isTerminated(); }));
    EXPECT_EQ(exitStatus(), 0);
    EXPECT_EQ(stored(kVXWindowSizeBeforeCloseKey), "{{0, 40}, {800, 550}}");

    for (const bool withFiles : {false, true}) {
        ns::Application::sharedApplication().resetForTesting();
        if (withFiles) {
            launch(samples());
            ASSERT_TRUE(pump([&] {
                auto dialog = controller()->hdrMergeHandler();
                return dialog && dialog->createButton() && dialog->createButton()->isEnabled();
            }));
        } else {
            launch({});
            ASSERT_TRUE(pump([&] { return window() != nullptr; }));
        }
        // Where the window was, its frame kept on the screen (at most the frame's border to the
        // right) and at least the size the merge dialog needs.
        const QRect g = window()->geometry();
        const char* what = withFiles ? "with the bracket" : "without files";
        EXPECT_EQ(g.top(), frame.top()) << what;
        EXPECT_GE(g.left(), frame.left()) << what;
        EXPECT_LE(g.left(), frame.left() + 2) << what;
        EXPECT_GE(g.width(), frame.width()) << what;
        EXPECT_GE(g.height(), frame.height()) << what;
        if (!withFiles) EXPECT_EQ(g.size(), frame.size());
        ns::Application::sharedApplication().terminate(nullptr);
        ASSERT_TRUE(ns::Application::sharedApplication().isTerminated());
        EXPECT_EQ(exitStatus(), 0);
        EXPECT_EQ(stored(kVXWindowSizeBeforeCloseKey),
                  ns::stringFromRect(ns::Rect(g.x(), g.y(), g.width(), g.height())));
    }
}
