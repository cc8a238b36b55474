#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "vexa/image/ResultCache.h"

namespace {

using vexa::ImageCacheKey;
using IntCache = vexa::Cache<int, ImageCacheKey, 5>;

ImageCacheKey keyOf(int i, float value = 0.0f) { return {{i, 0, 10, 10}, 100, 100, {value}, 0}; }

TEST(ResultCache, KeepsTheLastFiveAndMovesHitsToTheBack) {
    IntCache cache;
    std::atomic<int> runs{0};
    auto task = [&runs](int v) {
        ++runs;
        return v * 2;
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cache.get(keyOf(i), task, i).get(), 2 * i);
    EXPECT_EQ(runs, 5);
    EXPECT_EQ(cache.get(keyOf(0), task, 0).get(), 0);  // front entry hit: moves to the back
    EXPECT_EQ(runs, 5);
    cache.get(keyOf(5), task, 5).get();  // evicts key 1, not key 0
    EXPECT_EQ(cache.size(), 5u);
    cache.get(keyOf(0), task, 0).get();
    EXPECT_EQ(runs, 6);
    cache.get(keyOf(1), task, 1).get();
    EXPECT_EQ(runs, 7);
    // Keys differing only in a setting are different entries.
    cache.get(keyOf(1, 0.5f), task, 1).get();
    EXPECT_EQ(runs, 8);
}

TEST(ResultCache, DisabledKeepsNothing) {
    IntCache cache;
    auto task = [](int v) { return v; };
    for (int i = 0; i < 3; ++i) cache.get(keyOf(i), task, i).get();
    cache.setEnabledLocked(false);
    EXPECT_EQ(cache.get(keyOf(0), task, 7).get(), 7);
    EXPECT_EQ(cache.size(), 0u);
}

TEST(ResultCache, AFailedRunReachesEveryWaiterAndIsComputedAgain) {
    IntCache cache;
    std::atomic<int> runs{0};
    // The run fails only once released, so the second ask always finds it still running.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    auto failing = [&runs, released](int) -> int {
        ++runs;
        released.wait();
        throw std::runtime_error("no memory");
    };
    auto first = cache.get(keyOf(1), failing, 0);
    auto second = cache.get(keyOf(1), failing, 0);  // joins the same run
    release.set_value();
    EXPECT_THROW(first.get(), std::runtime_error);
    EXPECT_THROW(second.get(), std::runtime_error);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(cache.get(keyOf(1), [](int v) { return v; }, 3).get(), 3);
}

TEST(ResultCache, StoredRunsOwnTheirImage) {
    vexa::Cache<float> cache;
    auto image = std::make_shared<vexa::ImageData>(vexa::Size{4, 4}, vexa::PixelRGB<float>{1, 1, 1},
                                                   vexa::ImageDataColorProfileType_sRGB);
    auto read = [](vexa::ImageDataPtrConst img) { return img->data()[0].r; };
    auto result = cache.get(keyOf(0), read, vexa::ImageDataPtrConst(image));
    image->data()[0].r = 5.0f;  // may happen before the task runs: the task reads its copy
    EXPECT_EQ(result.get(), 1.0f);

    vexa::Cache<float> copy(cache);
    EXPECT_EQ(copy.size(), 1u);
    copy.clear();
    EXPECT_EQ(cache.size(), 1u);  // copies share results, not the list
}

}  // namespace
