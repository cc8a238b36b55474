#include <atomic>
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

}  // namespace
