/*
 * Puts the result cache through shared runs, clearing, disabling, eviction and near-equal keys.
 * Each scenario is a plain void function, so it can use the ASSERT macros, and a table of them
 * feeds one parameterised test. The scenarios tell a cached result from a new one by counting how
 * often the task ran; where a task must still be running at a given moment, a gate holds it until
 * the scenario opens it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "vexa/image/ResultCache.h"
#include "vexa/imaging/SampledCurve.h"

namespace {

using vexa::ImageCacheKey;
using IntCache = vexa::Cache<int, ImageCacheKey, 5>;

// Keys from the same x are equal and those from different x are not; nothing else varies.
ImageCacheKey keyAt(int x) { return {{x, 0, 8, 8}, 64, 64, {}, 0}; }

// Polls for a condition with a generous deadline; false when it never came.
bool eventually(const std::function<bool()>& condition) {
    // Uses the steady clock, so a change of the system time cannot shorten or stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// A task that counts its runs and holds until released, so that callers can meet it running.
struct GatedTask {
    // The counter and the gate are held by shared pointer, so every copy of the task counts into
    // the same number and waits on the same gate.
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(false);
    int operator()() const {
        ++*runs;
        eventually([this] { return open->load(); });
        return 42;
    }
};

void sameKeyFromTwoThreadsRunsOnce() {
    IntCache cache;
    GatedTask task;
    std::atomic<int> asked{0};
    int results[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            auto f = cache.get(keyAt(1), task);
            // Counted after the ask but before the wait for its result, so asked == 2 means both
            // threads have asked while the gate still holds the run. Counted after f.get(), it
            // could not reach 2 until the gate opened.
            ++asked;
            results[t] = f.get();
        });
    ASSERT_TRUE(eventually([&] { return asked == 2; }));
    *task.open = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(*task.runs, 1);
    EXPECT_EQ(results[0], 42);
    EXPECT_EQ(results[1], 42);
}

void clearDuringATaskStillDelivers() {
    IntCache cache;
    GatedTask task;
    auto first = cache.get(keyAt(1), task);
    auto second = cache.get(keyAt(1), task);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    *task.open = true;
    EXPECT_EQ(first.get(), 42);
    EXPECT_EQ(second.get(), 42);
    // The gate is still open, so this second run finishes at once.
    EXPECT_EQ(cache.get(keyAt(1), task).get(), 42);  // gone from the cache: computed again
    EXPECT_EQ(*task.runs, 2);
}

void disabledRunsEveryGetAndEnablingStartsEmpty() {
    IntCache cache;
    std::atomic<int> runs{0};
    auto task = [&runs] { return ++runs; };
    cache.get(keyAt(1), task).get();
    cache.get(keyAt(2), task).get();
    cache.setEnabled(false);
    EXPECT_FALSE(cache.enabled());
    cache.get(keyAt(1), task).get();
    cache.get(keyAt(1), task).get();
    // Two runs filled the cache and two more came from asking twice for key 1 while disabled; had
    // the cache answered, the count would have stayed at 2.
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(cache.size(), 0u);
    cache.setEnabled(true);
    cache.get(keyAt(2), task).get();
    // Key 2 was stored before disabling, yet it runs again, so nothing survived.
    EXPECT_EQ(runs, 5);
    EXPECT_EQ(cache.size(), 1u);
}

void aCurveCacheHoldsTheLastValue() {
    vexa::CacheCurve cache;
    std::atomic<int> runs{0};
    auto curveFor = [&runs](float c) {
        return [&runs, c] {
            ++runs;
            return std::make_shared<const zaze::curve_t>([c](float x) { return c * x; });
        };
    };
    const auto a = cache.get(0.5f, curveFor(0.5f)).get();
    EXPECT_EQ(cache.get(0.5f, curveFor(0.5f)).get(), a);  // the same curve object
    const auto b = cache.get(0.7f, curveFor(0.7f)).get();
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_NEAR(b->lookup(1.0f), 0.7f, 1e-6f);
    EXPECT_NEAR(a->lookup(1.0f), 0.5f, 1e-6f);  // the caller's reference outlives its eviction
    cache.get(0.5f, curveFor(0.5f)).get();
    // One run for 0.5, one for 0.7, and one more for 0.5, which 0.7 had pushed out.
    EXPECT_EQ(runs, 3);
}

void floatKeysOneBitApartDiffer() {
    IntCache cache;
    std::atomic<int> runs{0};
    auto task = [&runs] { return ++runs; };
    const float v = 0.3f;
    // The closest float above 0.3, so a key compared with a tolerance would take the two for one.
    const float next = std::nextafter(v, 1.0f);
    ImageCacheKey a = keyAt(1), b = keyAt(1);
    a.values = {v};
    b.values = {next};
    EXPECT_EQ(cache.get(a, task).get(), 1);
    EXPECT_EQ(cache.get(b, task).get(), 2);
    EXPECT_EQ(cache.get(a, task).get(), 1);
    EXPECT_EQ(cache.size(), 2u);
}

struct CacheCase {
    const char* name;
    void (*scenario)();
};

const CacheCase kCacheCases[] = {
    {"SameKeyFromTwoThreadsRunsOnce", sameKeyFromTwoThreadsRunsOnce},
    {"ClearDuringATaskStillDelivers", clearDuringATaskStillDelivers},
    {"DisabledRunsEveryGetAndEnablingStartsEmpty", disabledRunsEveryGetAndEnablingStartsEmpty},
    {"ACurveCacheHoldsTheLastValue", aCurveCacheHoldsTheLastValue},
    {"FloatKeysOneBitApartDiffer", floatKeysOneBitApartDiffer},
};

class ResultCacheCases : public testing::TestWithParam<CacheCase> {};

TEST_P(ResultCacheCases, Behaves) { GetParam().scenario(); }

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ResultCacheCases, testing::ValuesIn(kCacheCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
