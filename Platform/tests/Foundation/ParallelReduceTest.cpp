// loops::parallelReduce cuts its range into parts folded side by side and joins them in order on
// the caller. The parts must cover the range once, in order, whatever its size and grain; under
// the thread sanitizer the parts' values must reach the caller without a report.
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Parallel/ParallelLoops.h"

namespace {

// No default constructor: the reduction keeps only what it is given.
struct Spans {
    explicit Spans(std::vector<std::pair<long, long>> s) : spans(std::move(s)) {}
    std::vector<std::pair<long, long>> spans;
};

TEST(ParallelReduce, PartsCoverTheRangeOnceInOrderAndJoinAsAFoldWould) {
    const struct {
        long first, last;
        size_t grain;
    } cases[] = {{0, 0, 1}, {5, 5, 1}, {3, 4, 1}, {0, 7, 1}, {-20, 1000, 3}, {0, 100000, 1}, {10, 60, 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " grain " << c.grain);
        const tbb::blocked_range<long> range(c.first, c.last, c.grain);
        const Spans found = loops::parallelReduce(
            range, Spans({}),
            [](const tbb::blocked_range<long>& r, Spans s) {
                s.spans.emplace_back(r.begin(), r.end());
                return s;
            },
            [](Spans a, const Spans& b) {
                a.spans.insert(a.spans.end(), b.spans.begin(), b.spans.end());
                return a;
            });
        long at = c.first;
        for (const auto& [b, e] : found.spans) {
            EXPECT_EQ(b, at);
            EXPECT_LT(b, e);
            at = e;
        }
        EXPECT_EQ(at, c.last);

        // The sum of squares, exact in 64 bits, as a serial loop gives it.
        int64_t serial = 0;
        for (long i = c.first; i < c.last; ++i) serial += int64_t(i) * i;
        const int64_t sum = loops::parallelReduce(
            range, int64_t(0),
            [](const tbb::blocked_range<long>& r, int64_t s) {
                for (long i = r.begin(); i != r.end(); ++i) s += int64_t(i) * i;
                return s;
            },
            [](int64_t a, int64_t b) { return a + b; });
        EXPECT_EQ(sum, serial);
    }
}

}  // namespace

// A plane of all-negative values keeps its negative top: a grain plane started from the smallest
// positive float as its highest once read a one-pixel plane as having a range.
TEST(ParallelReduce, ExtremesOfFloatsHoldForNegativeEmptyAndNaN) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<float> many(100000);
    for (size_t i = 0; i < many.size(); ++i) many[i] = -float((i * 7919) % 1000) - 1.0f;
    many[31337] = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::vector<float> values;
        float lowest, highest;
    } cases[] = {
        {{}, kInf, -kInf},
        {{-0.25f}, -0.25f, -0.25f},
        {{-3.0f, -1.0f, -2.0f}, -3.0f, -1.0f},
        {{0.0f, 5.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}, -5.0f, 5.0f},
        {many, -1000.0f, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.values.size() << " values");
        const auto [lowest, highest] = loops::extremes(c.values.data(), c.values.size());
        EXPECT_EQ(lowest, c.lowest);
        EXPECT_EQ(highest, c.highest);
    }
}
