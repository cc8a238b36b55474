/*
 * Tests a queue that collects notification requests and posts them together on the main run loop
 * once an interval of 0.03 s has passed. The fixture replaces the clock with a manual one and
 * records each posted info dictionary, so the tests step time with runFor and compare what arrived
 * and in which order. Equal requests collapse, while exceptional keys, marks, suspension and
 * forced posts change that path. The last test covers the shared dispatch group, which calls back
 * once every entered job has left.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXDodgeBurnDispatchGroup.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXNotificationQueue.h"

namespace {

const char* const kName = kVXImageProcessorStateDidChange;

class NotificationQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        queue_ = VXNotificationQueue::initWithNotificationName(kName, sender_);
        queue_->setAllowsSendingNotifications(true);
        observation_ = ns::NotificationCenter::defaultCenter().addObserver(kName, nullptr, [this](const ns::Notification& n) {
            EXPECT_EQ(n.object, sender_.get());
            posted_.push_back(n.userInfo);
        });
    }
    // Passes the loop at 0.01 s steps for the given time.
    void runFor(double seconds) {
        // Adding 0.5 rounds to the nearest step count, so a quotient that lands just below 3 still
        // gives three steps.
        for (int i = 0; i < int(seconds / 0.01 + 0.5); ++i) {
            clock_->advance(0.01);
            ns::RunLoop::main().runUntilIdle();
        }
    }
    static ns::Dictionary info(const char* key, int v) { return {{key, v}}; }

    // Members are built in declaration order, so the clock must stand before the scope that
    // installs it, and both are in place before SetUp creates the queue.
    std::shared_ptr<ns::ManualClock> clock_ = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped_{clock_};
    std::shared_ptr<int> sender_ = std::make_shared<int>(0);
    std::shared_ptr<VXNotificationQueue> queue_;
    ns::Observation observation_;
    std::vector<ns::Dictionary> posted_;
};

TEST_F(NotificationQueueTest, EqualRequestsWithinTheIntervalPostOnceAndDifferentOnesInTheOrderOfTheirLastRequest) {
    for (int i = 0; i < 10; ++i) queue_->queueNotificationWithInfo(info("k", 1));
    // Two steps are short of the interval; the third one below completes it.
    runFor(0.02);
    EXPECT_TRUE(posted_.empty());
    runFor(0.01);
    EXPECT_EQ(posted_, std::vector<ns::Dictionary>{info("k", 1)});

    posted_.clear();
    queue_->queueNotificationWithInfo(info("k", 1));
    queue_->queueNotificationWithInfo(info("k", 2));
    queue_->queueNotificationWithInfo(info("k", 1));
    runFor(0.03);
    // The second request for 1 replaces the first and takes its place at the end, hence 2 before
    // 1.
    EXPECT_EQ(posted_, (std::vector<ns::Dictionary>{info("k", 2), info("k", 1)}));
}

TEST_F(NotificationQueueTest, AnExceptionalKeyPostsBeforeEarlierQueuedRequests) {
    queue_->setExceptionalInfoKeys({"urgent"});
    queue_->queueNotificationWithInfo(info("k", 1));
    queue_->queueNotificationWithInfo(info("urgent", 1));
    // No loop has run yet, so the urgent request was posted inside the call itself, and the
    // earlier one keeps waiting for its timer.
    EXPECT_EQ(posted_, std::vector<ns::Dictionary>{info("urgent", 1)});
    runFor(0.03);
    EXPECT_EQ(posted_, (std::vector<ns::Dictionary>{info("urgent", 1), info("k", 1)}));
}

TEST_F(NotificationQueueTest, AMarkedRequestIsNeverCollapsed) {
    queue_->queueNotificationWithInfo(info("k", 1), true);
    queue_->queueNotificationWithInfo(info("k", 1));
    queue_->queueNotificationWithInfo(std::nullopt, true);  // nothing to carry the mark: queued plain
    runFor(0.03);
    ns::Dictionary marked = info("k", 1);
    // The mark travels as an extra key in the posted info, which also makes the marked request
    // differ from the plain one with the same content.
    marked[kVXNonReplaceableNotificationKey] = true;
    EXPECT_EQ(posted_, (std::vector<ns::Dictionary>{marked, info("k", 1), {}}));
}

// While suspended, requests pile up and the elapsed 0.1 s does not count: the interval starts at
// the resume. A forced post ignores both the suspension and the timer.
TEST_F(NotificationQueueTest, SuspendedRequestsGoOutOneIntervalAfterResumingOrAtOnceWhenForced) {
    queue_->setSuspended(true);
    queue_->queueNotificationWithInfo(info("k", 1));
    queue_->queueNotificationWithInfo(info("k", 2));
    runFor(0.1);
    EXPECT_TRUE(posted_.empty());
    queue_->setSuspended(false);
    runFor(0.02);
    EXPECT_TRUE(posted_.empty());
    runFor(0.01);
    EXPECT_EQ(posted_.size(), 2u);

    posted_.clear();
    queue_->setSuspended(true);
    queue_->queueNotificationWithInfo(info("k", 3));
    queue_->forcePostDefferedNotifications();
    EXPECT_EQ(posted_, std::vector<ns::Dictionary>{info("k", 3)});
}

TEST_F(NotificationQueueTest, WithPostingOffRequestsAreDroppedButAForcedPostStillGoesOut) {
    queue_->queueNotificationWithInfo(info("k", 1));
    queue_->setAllowsSendingNotifications(false);  // pending ones are discarded at the flush
    queue_->queueNotificationWithInfo(info("k", 2));
    runFor(0.1);
    EXPECT_TRUE(posted_.empty());
    queue_->forcePostNotificationWithInfo(info("k", 4));
    EXPECT_EQ(posted_, std::vector<ns::Dictionary>{info("k", 4)});
}

TEST_F(NotificationQueueTest, TheTimerFiresWhileTheLoopTracksAndRequestsFromWorkersArriveOnTheMainThread) {
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) queue_->queueNotificationWithInfo(info("k", i));
    });
    worker.join();
    // This pass must come before the clock moves, so that the requests are already queued on the
    // main thread when the 0.03 s go by.
    ns::RunLoop::main().runOnce(ns::EventTrackingRunLoopMode);  // the queued blocks reach the main thread
    clock_->advance(0.03);
    ns::RunLoop::main().runOnce(ns::EventTrackingRunLoopMode);
    ASSERT_EQ(posted_.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(posted_[i], info("k", i));
}

// An observer that queues from inside a post must not lose its request or have it sent in the same
// flush. The again flag limits this to one extra request, since otherwise every post would queue
// another.
TEST_F(NotificationQueueTest, ARequestMadeWhileTheQueuePostsGetsATimerOfItsOwn) {
    bool again = true;
    auto reentrant = ns::NotificationCenter::defaultCenter().addObserver(kName, nullptr, [&](const ns::Notification&) {
        if (again) queue_->queueNotificationWithInfo(info("k", 9));
        again = false;
    });
    queue_->queueNotificationWithInfo(info("k", 1));
    runFor(0.03);
    runFor(0.03);
    EXPECT_EQ(posted_, (std::vector<ns::Dictionary>{info("k", 1), info("k", 9)}));
}

// The group is a process-wide object, so enter and leave have to balance here or later users would
// wait for ever. After two enters, one leave keeps the count of callbacks at 1, and the second
// leave brings it to 2.
TEST(VXDodgeBurnDispatchGroup, AnEmptyGroupNotifiesAtOnceAndAFullOneAfterTheLastJobLeaves) {
    auto& group = VXDodgeBurnDispatchGroup::shared();
    EXPECT_EQ(&group, &VXDodgeBurnDispatchGroup::shared());
    int notified = 0;
    group.notifyOnQueue(ns::DispatchQueue::main(), [&] { ++notified; });
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(notified, 1);
    group.enter();
    group.enter();
    group.notifyOnQueue(ns::DispatchQueue::main(), [&] { ++notified; });
    std::thread job([&] { group.leave(); });
    job.join();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(notified, 1);
    group.leave();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(notified, 2);
}

}  // namespace
