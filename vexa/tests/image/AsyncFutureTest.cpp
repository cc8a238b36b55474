#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <vexa/image/model/AsyncFuture.h>

using vexa::AsyncFuture;

// Under a one-thread limit (the process's or the caller's arena) the task runs on the caller
// before start returns, so that no thread works beside it; its result and its exception reach
// get as from a thread of its own.
TEST(AsyncFutureTest, OneThreadLimitRunsTheTaskOnTheCaller) {
    auto check = [] {
        const std::thread::id caller = std::this_thread::get_id();
        bool ran = false;
        auto future = AsyncFuture<std::thread::id>::start([&] {
            ran = true;
            return std::this_thread::get_id();
        });
        EXPECT_TRUE(ran);
        EXPECT_EQ(future->get(), caller);
        auto failing = AsyncFuture<int>::start([]() -> int { throw std::runtime_error("no"); });
        EXPECT_THROW(failing->get(), std::runtime_error);
        int value = 0;
        auto done = AsyncFuture<void>::start([&] { value = 7; });
        done->get();
        EXPECT_EQ(value, 7);
    };
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
        check();
    }
    tbb::task_arena single(1);
    single.execute(check);
}

TEST(AsyncFutureTest, SeveralThreadsAllowedRunTheTaskOnAThreadOfItsOwn) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core";
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 2);
    const std::thread::id caller = std::this_thread::get_id();
    auto future = AsyncFuture<std::thread::id>::start([] { return std::this_thread::get_id(); });
    EXPECT_NE(future->get(), caller);
}

// A raw's detections are kept with the picture's record for the life of the document; what their
// tasks captured (the sensor data, the camera's preview, a reduced development) must go when they
// have run, not with the last copy of the future.
TEST(AsyncFutureTest, TaskReleasesWhatItCapturedOnceItHasRun) {
    for (const bool throws : {false, true}) {
        auto held = std::make_shared<int>(7);
        const std::weak_ptr<int> watch = held;
        const auto future = AsyncFuture<int>::start([held = std::move(held), throws] {
            if (throws) throw std::runtime_error("task failed");
            return *held * 6;
        });
        if (throws) {
            EXPECT_THROW(future->get(), std::runtime_error);
        } else {
            EXPECT_EQ(future->get(), 42);
            EXPECT_EQ(future->get(), 42);  // every get answers the same
        }
        EXPECT_TRUE(future->valid());
        EXPECT_TRUE(watch.expired()) << (throws ? "after a throw" : "after a result");
    }
}

