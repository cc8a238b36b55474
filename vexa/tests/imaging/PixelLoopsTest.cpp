/*
 * Checks that the row, run and index loops hand out every element of their range exactly once, and
 * that small regions stay on the calling thread. Callbacks may run concurrently, so hits are
 * counted in atomics and read after the loop returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <vexa/imaging/PixelLoops.h>

using namespace vexa;

namespace {

// Every row of the region once, nothing outside it, whether the loop ran inline or not.
TEST(PixelLoops, RowsOfARegionRunOnceEach) {
    const Rect cases[] = {{3, 5, 7, 4}, {0, 0, 1, 1}, {10, 2, 400, 300}, {0, 7, 2000, 40}};
    for (const Rect& region : cases) {
        for (const bool parallel : {true, false}) {
            // Two counters past the bottom catch an overrun: for the first region, rows 5 to 8
            // must count 1 and rows 0 to 4, 9 and 10 must stay 0.
            std::vector<std::atomic<int>> hits(size_t(region.bottom() + 2));
            forEachRowOf(region, [&](int y) { hits[size_t(y)].fetch_add(1); }, parallel);
            for (int y = 0; y < int(hits.size()); ++y)
                EXPECT_EQ(hits[size_t(y)].load(), y >= region.y && y < region.bottom() ? 1 : 0)
                    << region.width << 'x' << region.height << " row " << y;
        }
    }
    int calls = 0;
    // A negative width counts as empty, like a zero side.
    for (const Rect& empty : {Rect(0, 0, 0, 5), Rect(4, 4, 5, 0), Rect(0, 0, -3, 2)})
        forEachRowOf(empty, [&](int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(PixelLoops, TinyRegionsRunOnTheCallingThread) {
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    forEachRowOf(Rect(0, 0, 64, 64), [&](int) {
        if (std::this_thread::get_id() != caller) ++elsewhere;
    });
    EXPECT_EQ(elsewhere.load(), 0);
}

TEST(PixelLoops, RunsAndIndicesCoverTheirRangeOnce) {
    for (const size_t n : {size_t(0), size_t(1), size_t(17), size_t(100000)}) {
        std::vector<std::atomic<int>> runHits(n), indexHits(n);
        forEachRun(0, n, [&](size_t first, size_t last) {
            // An empty run must never be handed out, so for n = 0 the callback may not be called
            // at all. A failed ASSERT leaves only this callback; the loop goes on.
            ASSERT_LT(first, last);
            for (size_t i = first; i != last; ++i) runHits[i].fetch_add(1);
        });
        forEachIndex(n, [&](size_t i) { indexHits[i].fetch_add(1); });
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(runHits[i].load(), 1) << n << ' ' << i;
            ASSERT_EQ(indexHits[i].load(), 1) << n << ' ' << i;
        }
    }
}

}  // namespace
