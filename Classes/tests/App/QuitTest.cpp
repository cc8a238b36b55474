#include <atomic>
#include <QCloseEvent>
#include <QPointer>
#include <QTest>
#include <csignal>

#include "App/AppFixture.h"
#include "Classes/Application/UserStories/Preview/Views/VXCloneAndStampView/VXCloneAndStampView.h"
#include "Classes/Common/Helpers/VXShadowpin/VXShadowpin.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainQueue.h"

using namespace apptest;

namespace {

// A block of the global queues still running at the end of a run (the merge dialog's exposure
// sort, a history picture being compressed) finishes before the run's end returns: after that
// the QApplication and the process's statics go. Like the sort, this one needs the main queue
// once more before it ends.
TEST_F(RealApplication, TheEndOfARunLetsTheBackgroundBlocksFinishFirst) {
    launch(samples());
    std::atomic<bool> finished{false};
    ns::DispatchQueue::global().async([&finished] {
        ns::MainQueue::sync([] {});
        finished = true;
    });
    ns::Application::sharedApplication().terminate(nullptr);
    EXPECT_EQ(exitStatus(), 0);
    EXPECT_TRUE(finished);
    EXPECT_EQ(ns::DispatchQueue::outstandingGlobalBlocks(), 0);
}

// Clone mode in the running application: the canvas's second-cursor link starts the built
// helper, which announces itself, and the application's end takes the helper with it at once.
TEST_F(RealApplication, CloneModeStartsTheSecondCursorHelperAndTheQuitEndsIt) {
    VXShadowpin::setHelperExecutablePath(VX_SHADOWPIN_HELPER);
    struct Restore {
        ~Restore() { VXShadowpin::setHelperExecutablePath({}); }
    } restore;
    openEditor(samples());
    ASSERT_TRUE(pressKey("j", kCommand));
    std::shared_ptr<VXPreviewViewController> preview;
    ASSERT_TRUE(pump([&] {
        auto main = optiontest::mainViewController();
        preview = main ? std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler()) : nullptr;
        return mode() == VXModeClone && preview && preview->cloneAndStampProcessor();
    }));
    // The source chosen as the user chooses it, with Alt and a click; the second cursor shows it.
    VXCloneAndStampView* view = preview->cloneAndStampView();
    ASSERT_TRUE(view);
    QTest::mouseClick(view, Qt::LeftButton, Qt::AltModifier, view->rect().center());
    ASSERT_TRUE(pump([&] { return view->hasShadowpin() && view->shadowpin().isLinked(); }));
    const int pid = view->shadowpin().processIdentifier();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), 0);
    preview.reset();
    ns::Application::sharedApplication().terminate(nullptr);
    EXPECT_EQ(exitStatus(), 0);
    EXPECT_TRUE(pump([&] { return ::kill(pid, 0) != 0; }));
}

// The title bar's × on the last window, as the window system delivers it (to the window's
// platform window, which hands its widget the close). Nothing would show the application once its
// last window had gone, so the close asks to quit: the edit's question first; Cancel keeps the
// window and the edit, Don't Save ends the run with status 0. On the start screen, with nothing to
// ask about, the close ends the run at once.
TEST_F(RealApplication, ClosingTheLastWindowQuitsAsQuitDoes) {
    auto& app = ns::Application::sharedApplication();
    const auto closeByUser = [](QWidget* w) {
        QCloseEvent close;
        QCoreApplication::sendEvent(w->windowHandle(), &close);
    };
    openEditor(samples());
    ASSERT_TRUE(pressKey("]", kCommand));
    ASSERT_TRUE(document()->isDocumentEdited());
    QPointer<QWidget> w = window();
    ASSERT_TRUE(w && w->isVisible() && w->windowHandle());
    // A process ends with its run; in this one the windows of runs ended before stay until let go.
    const auto hideOthers = [](QWidget* keep) {
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other != keep && other->isVisible()) other->hide();
    };
    hideOthers(w);

    answer = [](const ns::Alert& a) {
        return a.buttons.size() == 3 ? ns::AlertSecondButtonReturn : ns::AlertFirstButtonReturn;  // Cancel
    };
    const std::size_t asked = alerts->shown.size();
    closeByUser(w);
    ASSERT_TRUE(pump([&] { return alerts->shown.size() > asked; }));
    EXPECT_EQ(alerts->shown.back().buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(app.isTerminated());
    EXPECT_EQ(window(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(document()->isDocumentEdited());

    answer = [](const ns::Alert& a) {
        return a.buttons.size() == 3 ? ns::AlertFirstButtonReturn + 2 : ns::AlertFirstButtonReturn;  // Don't Save
    };
    closeByUser(w);
    ASSERT_TRUE(pump([&] { return app.isTerminated(); }));
    EXPECT_EQ(exitStatus(), 0);

    app.resetForTesting();
    answer = nullptr;
    launch({});
    ASSERT_TRUE(pump([&] { return window() && window()->isVisible() && window()->windowHandle(); }));
    hideOthers(window());
    const std::size_t before = alerts->shown.size();
    closeByUser(window());
    ASSERT_TRUE(pump([&] { return app.isTerminated(); }));
    EXPECT_EQ(alerts->shown.size(), before) << alerts->shown.back().messageText;
    EXPECT_EQ(exitStatus(), 0);
}

}  // namespace
