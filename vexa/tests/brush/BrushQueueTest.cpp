/*
 * Exercises the queue that runs brush operations in order, either on a background worker or at
 * once on the pushing thread. Small operations defined here record their ids or count their runs,
 * and can hold the worker at a known point through a promise and a future, which makes the timing
 * repeatable. The tests cover dropping superseded operations, nested suspension, cancelling,
 * counting and a stress run. Results are read after wait, or where no worker can be running.
 */
#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/brush/BrushQueue.h>

#include "BrushTestSupport.h"

using namespace vexa;
using namespace brushtest;

namespace {

// Records its id when executed; optionally holds the worker until released.
class RecordingOp : public BaseBrushOperation {
public:
    // Written on the worker's thread and read on the test's, hence the lock; snapshot hands out a
    // copy, so the caller can compare it without holding the lock.
    struct Log {
        std::mutex lock;
        std::vector<int> ids;
        std::vector<int> snapshot() {
            std::lock_guard g(lock);
            return ids;
        }
    };

    RecordingOp(Log& log, int id, bool independent = false, bool cancellable = false)
        : log_(log), id_(id), independent_(independent), cancellable_(cancellable) {}

    // The order matters: started tells the test that the worker has arrived, then release holds it
    // there, and the id is logged last. The lock is taken after the wait, so a held operation does
    // not block snapshot.
    void execute(std::shared_ptr<BaseBrushContext> c) override {
        BaseBrushOperation::execute(c);
        if (started) started->set_value();
        if (release) release->wait();
        std::lock_guard g(log_.lock);
        log_.ids.push_back(id_);
    }
    bool isIndependent() const override { return independent_; }
    bool couldBeCancelledByIndependentOperation() const override { return cancellable_; }

    std::promise<void>* started = nullptr;
    // Not owned: the future, like the promise above, must outlive the operation's run. Both are
    // optional, and null means no signal or no hold.
    std::shared_future<void>* release = nullptr;

private:
    Log& log_;
    int id_;
    bool independent_, cancellable_;
};

// False asks for a background worker; with true, operations run inside pushOperation.
std::shared_ptr<BrushQueue> workerQueue() { return std::make_shared<BrushQueue>(std::make_shared<BaseBrushContext>(), false); }

struct CollapseCase {
    const char* name;
    std::vector<bool> independent;  // after the held operation 0; every one is cancellable
    std::vector<int> executed;
};

TEST(BrushQueue, CollapsesSupersededOperationsBehindABusyWorker) {
    // Ids are the position in the list plus one. An independent last operation makes earlier
    // cancellable ones needless, except the one directly before it: in the first case 1 and 2 go
    // while 3 stays. In the last case the only operation before the independent one is 0, which is
    // not cancellable, so all run.
    const CollapseCase cases[] = {
        // [Stroke, Stroke, Stroke, Clear]: the first two are dropped.
        {"ThreeStrokesThenClear", {false, false, false, true}, {0, 3, 4}},
        {"StrokeThenClear", {false, true}, {0, 1, 2}},
        {"NoIndependentLast", {true, false, false}, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOp::Log log;
        auto queue = workerQueue();
        std::promise<void> go;
        std::shared_future<void> release = go.get_future().share();
        auto held = std::make_shared<RecordingOp>(log, 0);
        // Set before the push, because the worker may start the operation immediately. Holding it
        // lets the rest pile up behind it.
        held->release = &release;
        queue->pushOperation(held);
        for (size_t i = 0; i < c.independent.size(); ++i)
            queue->pushOperation(std::make_shared<RecordingOp>(log, int(i + 1), c.independent[i], true));
        go.set_value();
        queue->wait();
        EXPECT_EQ(log.snapshot(), c.executed);
    }
}

TEST(BrushQueue, SuspensionsNest) {
    RecordingOp::Log log;
    auto queue = workerQueue();
    queue->setSuspended(true);
    queue->setSuspended(true);
    queue->setSuspended(false);
    EXPECT_TRUE(queue->isSuspended());
    queue->pushOperation(std::make_shared<RecordingOp>(log, 1));
    // Still suspended, so the worker has not taken it.
    EXPECT_EQ(queue->getOperationsCount(), 1u);
    queue->setSuspended(false);
    EXPECT_FALSE(queue->isSuspended());
    queue->setSuspended(false);  // a resume too many changes nothing
    EXPECT_FALSE(queue->isSuspended());
    queue->wait();
    EXPECT_EQ(log.snapshot(), std::vector<int>{1});
    EXPECT_EQ(queue->getOperationsCount(), 0u);
}

TEST(BrushQueue, ImmediateQueueRunsOnPushAndNeverWaits) {
    RecordingOp::Log log;
    auto context = std::make_shared<BaseBrushContext>();
    BrushQueue queue(context, true);
    queue.pushOperation(std::make_shared<RecordingOp>(log, 7));
    EXPECT_EQ(log.snapshot(), std::vector<int>{7});
    EXPECT_TRUE(context->success);
    queue.wait();
    queue.cancel();
    EXPECT_EQ(queue.getOperationsCount(), 0u);
}

TEST(BrushQueue, CancelDiscardsWhatHasNotStarted) {
    RecordingOp::Log log;
    auto queue = workerQueue();
    queue->setSuspended(true);
    for (int i = 0; i < 5; ++i) queue->pushOperation(std::make_shared<RecordingOp>(log, i));
    // Cancelled while still suspended; after a resume the worker could already have taken some of
    // the five.
    queue->cancel();
    queue->setSuspended(false);
    EXPECT_EQ(queue->getOperationsCount(), 0u);
    EXPECT_TRUE(log.snapshot().empty());
    // The queue still works afterwards.
    queue->pushOperation(std::make_shared<RecordingOp>(log, 9));
    queue->wait();
    EXPECT_EQ(log.snapshot(), std::vector<int>{9});
}

TEST(BrushQueue, CountWaitsForTheOperationInHand) {
    RecordingOp::Log log;
    auto queue = workerQueue();
    std::promise<void> started, go;
    std::shared_future<void> release = go.get_future().share();
    auto last = std::make_shared<RecordingOp>(log, 1);
    last->started = &started;
    last->release = &release;
    queue->pushOperation(last);
    started.get_future().wait();
    // Asked on a second thread because the call may block until the running operation ends. On
    // this thread it could then never reach the line that releases that operation.
    auto count = std::async(std::launch::async, [&] { return queue->getOperationsCount(); });
    go.set_value();
    EXPECT_EQ(count.get(), 0u);
    EXPECT_EQ(log.snapshot(), std::vector<int>{1});
}

// Counts executions and notices two running at once.
class CountingOp : public BaseBrushOperation {
public:
    CountingOp(std::atomic<int>& count, std::atomic<int>& inFlight, std::atomic<bool>& overlap)
        : count_(count), inFlight_(inFlight), overlap_(overlap) {}
    void execute(std::shared_ptr<BaseBrushContext>) override {
        // fetch_add returns the value before the addition, so anything but zero means another
        // operation is inside execute at this moment.
        if (inFlight_.fetch_add(1) != 0) overlap_ = true;
        count_.fetch_add(1);
        inFlight_.fetch_sub(1);
    }

private:
    std::atomic<int>& count_;
    std::atomic<int>& inFlight_;
    std::atomic<bool>& overlap_;
};

TEST(BrushQueue, BurstsUnderStressLoseNothingAndNeverRunTwoWorkers) {
    // The operations keep references to these atomics, so they are declared before the queue and
    // outlive it.
    std::atomic<int> count{0}, inFlight{0};
    std::atomic<bool> overlap{false}, done{false};
    auto queue = workerQueue();
    // Another thread keeps suspending and resuming the worker meanwhile.
    std::thread meddler([&] {
        while (!done) {
            queue->getOperationsCount();
            std::this_thread::yield();
        }
    });
    int pushed = 0;
    for (int round = 0; round < 400; ++round) {
        // Bursts run from 1 to 17 operations, with a yield or a full wait now and then, so the
        // worker meets both an empty queue and a filling one.
        const int burst = 1 + round % 17;
        for (int i = 0; i < burst; ++i, ++pushed) queue->pushOperation(std::make_shared<CountingOp>(count, inFlight, overlap));
        if (round % 3 == 0) std::this_thread::yield();
        if (round % 50 == 0) queue->wait();
    }
    queue->wait();
    // The flag must be set before the join, or the other thread would loop forever.
    done = true;
    meddler.join();
    EXPECT_EQ(count.load(), pushed);
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(queue->getOperationsCount(), 0u);
}

}  // namespace
