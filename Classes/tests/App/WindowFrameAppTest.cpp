// The window's frame across two runs of the real application: a bracket merged, the window
// moved and resized, the application quit from the menu; the next start, with files and
// without, opens where the window was.
#include "App/AppFixture.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Window/StoredDefault.h"

using namespace apptest;

TEST_F(RealApplication, TheNextStartOpensWhereTheWindowWasWhenTheApplicationQuit) {
    openEditor(samples());
    const QRect frame(70, 50, 1100, 700);
    window()->setGeometry(frame);
    ASSERT_TRUE(pressKey("q", kCommand));
    ASSERT_TRUE(pump([] { return ns::Application::sharedApplication().isTerminated(); }));
    EXPECT_EQ(exitStatus(), 0);
    EXPECT_EQ(stored(kVXWindowSizeBeforeCloseKey), "{{70, 50}, {1100, 700}}");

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
        EXPECT_EQ(window()->geometry(), frame) << (withFiles ? "with the bracket" : "without files");
        ns::Application::sharedApplication().terminate(nullptr);
        ASSERT_TRUE(ns::Application::sharedApplication().isTerminated());
        EXPECT_EQ(exitStatus(), 0);
        EXPECT_EQ(stored(kVXWindowSizeBeforeCloseKey), "{{70, 50}, {1100, 700}}");
    }
}
