#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include <vexa/image/model/AsyncFuture.h>

using namespace vexa;

namespace {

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

}  // namespace
