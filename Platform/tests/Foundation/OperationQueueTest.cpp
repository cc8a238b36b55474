/*
 * Checks the order, waiting, cancelling and closing of OperationQueue, which runs its blocks one
 * at a time on a thread of its own. Many tests hold that thread with a promise or suspend the
 * queue, so that what they add next is certain to be pending when they cancel it, wait for it or
 * destroy the queue. An operation cancelled before it starts still finishes: its completion block
 * runs and its waiters wake, but its body never does. A wait made from inside the queue, or
 * through performAndWait while it is suspended, runs the operation on the waiting thread.
 */
#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/OperationQueue.h"

namespace {

using ns::BlockOperation;
using ns::OperationQueue;

TEST(OperationQueue, RunsOneBlockAtATimeInTheOrderAdded) {
    OperationQueue queue("serial");
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<int> order;  // touched by the queue's thread only, read after the wait
    for (int i = 0; i < 200; ++i) {
        queue.addOperationWithBlock([&, i] {
            // fetch_add returns the count from before the increment, so anything but 0 means
            // another block has not yet reached its fetch_sub.
            if (inside.fetch_add(1) != 0) overlapped = true;
            order.push_back(i);
            EXPECT_TRUE(queue.isCurrent());
            inside.fetch_sub(1);
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    // The test's own thread belongs to no queue, even right after it has waited on one.
    EXPECT_EQ(OperationQueue::currentQueue(), nullptr);
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, CancelledBeforeItStartsNeverRunsAndReleasesItsWaiters) {
    OperationQueue queue;
    std::promise<void> gate;
    auto gateOpen = gate.get_future().share();
    // Occupies the queue's thread so that the operation added next cannot start before it is
    // cancelled.
    queue.addOperationWithBlock([gateOpen] { gateOpen.wait(); });

    std::atomic<bool> ran{false}, completed{false};
    auto op = BlockOperation::create([&] { ran = true; });
    op->setCompletionBlock([&] { completed = true; });
    queue.addOperation(op);
    std::thread waiter([&] { op->waitUntilFinished(); });
    op->cancel();
    waiter.join();  // released although the queue is still busy with the first block
    EXPECT_TRUE(op->isFinished());
    EXPECT_TRUE(op->isCancelled());
    // Read while the gate is still shut, so the completion block must have run by the time
    // cancel() and the waiter have returned, without help from the queue's thread.
    EXPECT_TRUE(completed);

    gate.set_value();
    // Lets the queue go past the cancelled operation; if cancelling had only released the waiters,
    // the body would run here and set the flag.
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(ran);
}

TEST(OperationQueue, SuspendCancelAllResumeSkipsTheQueuedBlocksWhileTheRunningOneEnds) {
    OperationQueue queue;
    std::promise<void> started, gate;
    auto gateOpen = gate.get_future().share();
    std::atomic<bool> firstSawCancel{false}, firstEnded{false};
    // The type is spelled out because the block names the variable in its own initializer, which
    // auto does not allow. The capture is by reference, so the operation does not own itself, and
    // the variable is assigned before the queue can run the block.
    std::shared_ptr<BlockOperation> first = BlockOperation::create([&] {
        started.set_value();
        gateOpen.wait();
        firstSawCancel = first->isCancelled();
        firstEnded = true;
    });
    queue.addOperation(first);
    // The first block must be under way before the queue is suspended, or the suspension would
    // hold it back and the gate would never matter.
    started.get_future().wait();

    queue.setSuspended(true);
    std::atomic<int> laterRan{0};
    for (int i = 0; i < 3; ++i) queue.addOperationWithBlock([&] { ++laterRan; });
    // Three pending operations and the running one, which stays listed until it returns.
    EXPECT_EQ(queue.operations().size(), 4u);
    queue.cancelAllOperations();
    // Opened only after the cancelling, so the running block is sure to see isCancelled(). It is
    // told, not interrupted, and still reaches its last line.
    gate.set_value();
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(firstEnded);
    EXPECT_TRUE(firstSawCancel);
    EXPECT_EQ(laterRan, 0);
    first.reset();
}

TEST(OperationQueue, AWaitMadeInsideTheQueueRunsTheOperationInline) {
    OperationQueue queue;
    std::vector<std::string> steps;
    queue.addOperationWithBlock([&] {
        steps.push_back("outer begins");
        auto inner = BlockOperation::create([&] { steps.push_back("inner"); });
        queue.addOperation(inner);
        inner->waitUntilFinished();  // would wait on itself if it queued behind us
        steps.push_back("outer ends");
        // Waiting for everything from inside runs what is left inline too.
        queue.addOperationWithBlock([&] { steps.push_back("tail"); });
        // This wait has to leave out the outer block that makes it, which cannot finish before the
        // wait returns.
        queue.waitUntilAllOperationsAreFinished();
    });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(steps, (std::vector<std::string>{"outer begins", "inner", "outer ends", "tail"}));
}

// A wait on a suspended queue would last until the queue is resumed, which the waiting thread
// may be the one to do: the operation runs on the waiting thread, after the one under way.
TEST(OperationQueue, PerformAndWaitOnASuspendedQueueRunsAfterTheRunningOperation) {
    OperationQueue queue("held");
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::string> order;
    std::mutex orderMutex;
    // The lock is needed because the queue's thread notes "running" while the test's thread notes
    // "waited".
    const auto note = [&](const char* what) {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back(what);
    };
    queue.addOperationWithBlock([&] {
        started.set_value();
        released.wait();
        note("running");
    });
    started.get_future().wait();
    queue.setSuspended(true);
    // Added ahead of the waited operation and still expected to stay pending: performAndWait runs
    // the one operation it is given and does not drain what was queued before it.
    auto pending = queue.addOperationWithBlock([&] { note("pending"); });
    // The release comes from another thread because this one is about to block in performAndWait
    // until the running block ends.
    std::thread releaser([&] {
        std::this_thread::yield();
        release.set_value();
    });
    bool onThisThread = false;
    const auto self = std::this_thread::get_id();
    queue.performAndWait(BlockOperation::create([&] {
        onThisThread = std::this_thread::get_id() == self;
        note("waited");
    }));
    releaser.join();
    EXPECT_TRUE(onThisThread);
    EXPECT_EQ(order, (std::vector<std::string>{"running", "waited"}));
    EXPECT_FALSE(pending->isFinished());  // the queue itself still starts nothing
    queue.setSuspended(false);
    pending->waitUntilFinished();
    EXPECT_EQ(order.back(), "pending");
    // Not suspended: the queue's own thread runs it.
    bool onQueue = false;
    queue.performAndWait(BlockOperation::create([&] { onQueue = queue.isCurrent(); }));
    EXPECT_TRUE(onQueue);
}

TEST(OperationQueue, HigherPriorityRunsFirstAndEqualsKeepTheirOrder) {
    OperationQueue queue;
    // Suspended while adding, or the queue could start "low" before the others arrive and the
    // order would depend on timing.
    queue.setSuspended(true);
    std::vector<std::string> order;
    auto add = [&](const char* name, ns::Operation::QueuePriority p) {
        auto op = BlockOperation::create([&order, name] { order.push_back(name); });
        op->setQueuePriority(p);
        queue.addOperation(op);
    };
    add("low", ns::Operation::Low);
    add("normal1", ns::Operation::Normal);
    add("high", ns::Operation::VeryHigh);
    add("normal2", ns::Operation::Normal);
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    // Priority decides first and the order of adding second: "high" was added third and runs
    // first, while "normal1" stays ahead of "normal2".
    EXPECT_EQ(order, (std::vector<std::string>{"high", "normal1", "normal2", "low"}));
}

TEST(OperationQueue, DestroyingTheQueueReleasesWaitersOfItsPendingOperations) {
    auto queue = std::make_unique<OperationQueue>();
    queue->setSuspended(true);
    std::atomic<bool> ran{false};
    auto op = queue->addOperationWithBlock([&] { ran = true; });
    queue.reset();
    // The handle outlives the queue, so this wait can return only if destroying the queue has
    // already finished the operation; no thread is left to do it later.
    op->waitUntilFinished();
    EXPECT_TRUE(op->isCancelled());
    EXPECT_FALSE(ran);
}

TEST(OperationQueue, AnOperationAddedWhileTheQueueClosesEndsCancelledAndReleasesItsWaiter) {
    auto queue = std::make_unique<OperationQueue>();
    // The completion block needs a pointer of its own: unique_ptr::reset() stores null before it
    // deletes the queue, so queue.get() would give null while the destructor runs.
    OperationQueue* const closing = queue.get();
    queue->setSuspended(true);
    std::atomic<bool> lateRan{false}, lateCompleted{false}, lateFinished{false}, lateCancelled{false};
    auto first = queue->addOperationWithBlock([] {});
    // Cancelled pending operations complete on the queue's thread after it started closing.
    first->setCompletionBlock([&] {
        auto late = BlockOperation::create([&] { lateRan = true; });
        late->setCompletionBlock([&] { lateCompleted = true; });
        closing->addOperation(late);
        lateFinished = late->isFinished();
        lateCancelled = late->isCancelled();
        if (lateFinished) late->waitUntilFinished();  // left pending, it would hang the close
    });
    queue.reset();
    EXPECT_TRUE(first->isCancelled());
    EXPECT_TRUE(lateFinished);
    EXPECT_TRUE(lateCancelled);
    EXPECT_TRUE(lateCompleted);
    EXPECT_FALSE(lateRan);
}

}  // namespace

// At the process's end the running operation is counted until it returns and nothing queued
// starts any more (it ends cancelled, its waiters released). The stop is for the whole process,
// so it runs in a child.
[[noreturn]] void endOfProcessChild() {
    ns::OperationQueue queue("end");
    std::promise<void> entered, release;
    auto go = release.get_future().share();
    auto running = queue.addOperationWithBlock([&entered, go] {
        entered.set_value();
        go.wait();
    });
    std::atomic<bool> ran{false};
    auto queued = queue.addOperationWithBlock([&ran] { ran = true; });
    entered.get_future().wait();
    // The running block has announced itself and is held at its gate, so the count is exactly 1;
    // the queued operation is not part of it.
    bool ok = ns::OperationQueue::executingOperations() == 1;
    // Has to come before the release: while the first block holds the thread, the queued one
    // cannot have started, so the stop is certain to catch it.
    ns::OperationQueue::stopStartingOperations();
    release.set_value();
    queued->waitUntilFinished();
    ok = ok && running->isFinished() && !running->isCancelled() && queued->isCancelled() && !ran;
    ok = ok && ns::OperationQueue::executingOperations() == 0;
    // Adding after the stop is allowed, but the operation must end cancelled at once or the wait
    // below would never return.
    auto late = queue.addOperationWithBlock([&ran] { ran = true; });
    late->waitUntilFinished();
    ok = ok && late->isCancelled() && !ran;
    // The parent judges the child by its exit code alone, so the checks are gathered in one flag.
    // _Exit leaves without running destructors or exit handlers.
    std::_Exit(ok ? 0 : 1);
}

TEST(OperationQueue, AtTheProcessEndNothingMoreStartsAndTheRunningOneIsCounted) {
    // The threadsafe style starts the test program anew for the child instead of only forking, so
    // the child does not inherit the state of threads that a fork leaves behind.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endOfProcessChild(), testing::ExitedWithCode(0), "");
}
