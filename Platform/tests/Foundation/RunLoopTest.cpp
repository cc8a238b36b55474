/*
 * Exercises the main run loop, the queues that feed it, dispatch groups and the replaceable
 * process clock. The test body is the main thread: worker threads post blocks, and these run only
 * when the test pumps the loop with runOnce, runUntil or runUntilIdle. The fixture's cases install
 * a manual clock, so delayed work falls due when the test advances the time, not by waiting.
 * RunLoop::main() is shared between the cases, so a timer or block left in it could run in a later
 * case, after the locals it refers to are gone.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Thread.h"

namespace {

using ns::RunLoop;

// Installs a manual clock for the length of one case. The order of members matters: scoped_ is
// built from clock_, and being destroyed in reverse order it goes before clock_ does.
class MainRunLoop : public ::testing::Test {
protected:
    // Time starts at 100.0 and moves only through advance, so due dates are exact: a timer of 0.5
    // is due at 100.5.
    std::shared_ptr<ns::ManualClock> clock_ = std::make_shared<ns::ManualClock>(100.0);
    ns::ScopedClock scoped_{clock_};
    RunLoop& loop_ = RunLoop::main();
};

TEST_F(MainRunLoop, PostsFromEightWorkerThreadsArriveInEachThreadsOrder) {
    constexpr int kThreads = 8, kPosts = 300;
    std::vector<std::vector<int>> seen(kThreads);  // main thread only
    int total = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i)
                ns::MainQueue::async([&, t, i] {
                    // The vectors and the counter are touched only by these blocks and by the test
                    // body, both on the main thread, so they need no lock. t and i are captured by
                    // value because the worker's loop has moved on by the time a block runs.
                    EXPECT_TRUE(ns::isMainThread());
                    seen[t].push_back(i);
                    ++total;
                });
        });
    }
    // An EXPECT, so that the joins below are reached even on failure: returning with threads still
    // joinable would end the program through std::terminate.
    EXPECT_TRUE(loop_.runUntil([&] { return total == kThreads * kPosts; }));
    for (auto& w : workers) w.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kPosts));
        // Order is asked for within each thread only; how the eight streams interleave is left
        // open.
        for (int i = 0; i < kPosts; ++i) EXPECT_EQ(seen[t][i], i);
    }
}

TEST_F(MainRunLoop, ADefaultModePerformWaitsWhileTheLoopTracksAndACommonModesTimerFires) {
    std::vector<std::string> fired;
    loop_.perform([&] { fired.push_back("perform"); }, 0.1);
    auto timer = ns::Timer::timer(0.1, false, [&](ns::Timer&) { fired.push_back("timer"); });
    loop_.addTimer(timer, ns::RunLoopCommonModes);

    clock_->advance(0.05);
    // At 100.05 neither is due, as both wait for 100.1, so the pass reports 0.
    EXPECT_EQ(loop_.runOnce(ns::EventTrackingRunLoopMode), 0u);
    clock_->advance(0.05);  // both due now
    loop_.runOnce(ns::EventTrackingRunLoopMode);
    EXPECT_EQ(fired, std::vector<std::string>{"timer"});
    EXPECT_FALSE(timer->isValid());
    // A second tracking pass changes nothing: the one-shot timer is spent, and the overdue perform
    // is kept, not dropped, until a pass in the default mode.
    loop_.runOnce(ns::EventTrackingRunLoopMode);
    EXPECT_EQ(fired.size(), 1u);
    loop_.runOnce(ns::DefaultRunLoopMode);
    EXPECT_EQ(fired, (std::vector<std::string>{"timer", "perform"}));
}

TEST_F(MainRunLoop, CancelledPerformsNeverRunEvenWhenDueInTheSamePass) {
    int target = 0;
    std::vector<int> ran;
    // Captured by reference and filled in only after the first perform is queued; the first block
    // reads it when it runs, and so cancels the right one.
    uint64_t second = 0;
    loop_.perform([&] { ran.push_back(1), loop_.cancelPerform(second); }, 0.01);
    second = loop_.perform([&] { ran.push_back(2); }, 0.01);
    // The address of target serves as a tag here: both performs carry it, and one cancelPerforms
    // call takes out the two of them.
    loop_.perform([&] { ran.push_back(3); }, 0.02, {ns::DefaultRunLoopMode}, &target);
    loop_.perform([&] { ran.push_back(4); }, 0.02, {ns::DefaultRunLoopMode}, &target);
    EXPECT_EQ(loop_.cancelPerforms(&target), 2u);
    clock_->advance(1.0);
    loop_.runUntilIdle();
    EXPECT_EQ(ran, std::vector<int>{1});
}

TEST_F(MainRunLoop, RepeatingTimerFiresOncePerDueDateAndStopsWhenInvalidated) {
    int count = 0;
    auto timer = ns::Timer::scheduledTimer(0.5, true, [&](ns::Timer& t) {
        if (++count == 3) t.invalidate();
    });
    EXPECT_DOUBLE_EQ(*loop_.nextFireDate(), 100.5);
    for (int i = 0; i < 10; ++i) {
        clock_->advance(0.5);
        loop_.runOnce();
    }
    EXPECT_EQ(count, 3);
    // With the timer invalidated from inside its own callback the loop has no date left to wait
    // for. This also needs earlier cases to have left nothing scheduled.
    EXPECT_FALSE(loop_.nextFireDate().has_value());
    // A late pass fires a missed repeating timer once, not once per missed date.
    int late = 0;
    auto other = ns::Timer::scheduledTimer(0.1, true, [&](ns::Timer&) { ++late; });
    clock_->advance(1.0);
    loop_.runOnce();
    // Ten periods of 0.1 fit into the 1.0 that passed, yet the callback runs once.
    EXPECT_EQ(late, 1);
    // The callback refers to the local variable late, so the timer must be out of the shared loop
    // before the test returns.
    other->invalidate();
    loop_.runOnce();
}

TEST_F(MainRunLoop, WorkAddedDuringAPassWaitsForTheNextPass) {
    std::vector<int> ran;
    ns::MainQueue::async([&] {
        ran.push_back(1);
        ns::MainQueue::async([&] { ran.push_back(2); });
    });
    // A pass takes only the work queued when it began. Otherwise a block that posts itself again
    // would keep one pass running for ever.
    loop_.runOnce();
    EXPECT_EQ(ran, std::vector<int>{1});
    loop_.runOnce();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(MainRunLoop, AsyncAfterUsesTheClockTestsAdvance) {
    std::atomic<bool> ran{false};
    ns::MainQueue::asyncAfter(2.0, [&] { ran = true; });
    // Idle means that nothing is due now: the call returns although a block is still pending for
    // 102.0.
    loop_.runUntilIdle();
    EXPECT_FALSE(ran);
    clock_->advance(2.0);
    loop_.runUntilIdle();
    EXPECT_TRUE(ran);
}

// A worker reading the time while a test replaces the clock it read (the image cache's delayed
// save, as a test's manual clock went): the clock it holds is still there to read. Before, the
// replaced clock was destroyed with the test's last reference (the sanitizers report the read).
TEST(ProcessClock, AClockReplacedWhileAnotherThreadReadsItStaysReadable) {
    std::atomic<bool> stop{false};
    // Adding only the lowest bit of each reading puts the value to use while keeping the sum
    // small, so it cannot realistically overflow.
    std::atomic<int64_t> sum{0};
    std::thread reader([&] {
        while (!stop.load()) sum += ns::nowNanoseconds() & 1;
    });
    // Watches the first clock without owning it; a shared_ptr here would keep it alive by itself
    // and prove nothing.
    std::weak_ptr<ns::ManualClock> first;
    for (int i = 0; i < 2000; ++i) {
        auto manual = std::make_shared<ns::ManualClock>(double(i));
        if (i == 0) first = manual;
        ns::ScopedClock installed(manual);
    }
    stop = true;
    reader.join();
    // Replaced and let go by the test, the first clock is still alive, and so is what it holds.
    ASSERT_FALSE(first.expired());
    EXPECT_EQ(first.lock()->nowNanoseconds(), 0);
    EXPECT_GE(sum.load(), 0);
}

TEST_F(MainRunLoop, MainQueueRunsInlineOnlyWhenAskedAndOnTheMainThread) {
    std::vector<int> ran;  // main thread only
    ns::MainQueue::async([&] { ran.push_back(1); });
    ns::MainQueue::async([&] { ran.push_back(2); }, ns::MainQueue::RunInline);
    EXPECT_EQ(ran, std::vector<int>{2});  // the queued one waits for a pass
    loop_.runOnce();
    EXPECT_EQ(ran, (std::vector<int>{2, 1}));
    // From a worker nothing runs inline: both wait for the main thread, sync until its block ran.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ns::MainQueue::async([&] { ran.push_back(3); }, ns::MainQueue::RunInline);
        ns::MainQueue::sync([&] { ran.push_back(4); });
        done = true;
    });
    // The loop must be pumped before the join: the worker blocks in sync until the main thread
    // runs its block, so joining first would deadlock.
    EXPECT_TRUE(loop_.runUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(ran, (std::vector<int>{2, 1, 3, 4}));
}

TEST(MainQueue, PostsFromWorkersArriveOnTheMainThreadInOrder) {
    std::vector<int> seen;
    auto obs = ns::NotificationCenter::defaultCenter().addObserver("VXTestPost", nullptr, [&](const ns::Notification& n) {
        EXPECT_TRUE(ns::isMainThread());
        seen.push_back(int(n.userInfo.at("i").integerValue()));
    });
    std::thread worker([] {
        for (int i = 0; i < 50; ++i) ns::MainQueue::postNotification("VXTestPost", nullptr, {{"i", i}});
    });
    worker.join();
    // The worker has finished, so the 50 posts are queued, and none was delivered on the worker's
    // own thread.
    EXPECT_TRUE(seen.empty());
    ns::RunLoop::main().runUntilIdle();
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);
    ns::MainQueue::postNotification("VXTestPost", nullptr, {{"i", 99}});
    EXPECT_EQ(seen.back(), 99);  // on the main thread: at once
}

TEST(DispatchGroup, NotifiesAtOnceWhenEmptyAndAfterTheLastLeaveOtherwise) {
    ns::DispatchGroup group;
    int notified = 0;
    group.notify(ns::DispatchQueue::main(), [&] { ++notified; });
    // Even for an empty group the block goes through the main queue, so a pass is needed before
    // the count changes.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(notified, 1);

    group.enter();
    group.enter();
    group.notify(ns::DispatchQueue::main(), [&] { ++notified; });
    group.leave();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(notified, 1);
    group.leave();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(notified, 2);
    // The count stays at 0 and does not drop to -1, which would throw off the next enter.
    group.leave();  // unmatched: refused
    EXPECT_EQ(group.count(), 0);
}

TEST(DispatchGroup, GlobalAndSerialQueuesRunEveryBlockInsideTheGroup) {
    ns::DispatchGroup group;
    auto serial = ns::DispatchQueue::serial("test.serial");
    std::atomic<int> globalCount{0};
    std::vector<int> serialOrder;  // serial queue only
    for (int i = 0; i < 100; ++i) {
        group.async(ns::DispatchQueue::global(), [&] { ++globalCount; });
        group.async(*serial, [&, i] {
            EXPECT_TRUE(serial->isCurrent());
            serialOrder.push_back(i);
        });
    }
    ASSERT_TRUE(group.wait(std::chrono::seconds(60)));
    EXPECT_EQ(globalCount, 100);
    // The vector can be read here without a lock, since wait returns true only after the blocks
    // have left the group.
    ASSERT_EQ(serialOrder.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(serialOrder[i], i);
    int inline_ = 0;
    // The inner sync targets the queue it already runs on. Queued behind the outer block it would
    // wait for ever, so it has to run in place.
    serial->sync([&] { serial->sync([&] { inline_ = 1; }); });
    EXPECT_EQ(inline_, 1);
}

}  // namespace
