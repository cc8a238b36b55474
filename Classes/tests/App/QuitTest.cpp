#include <atomic>

#include "App/AppFixture.h"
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

}  // namespace
