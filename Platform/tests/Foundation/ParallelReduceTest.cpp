// loops::parallelReduce cuts its range into parts folded side by side and joins them in order on
// the caller. The parts must cover the range once, in order, whatever its size and grain; under
// the thread sanitizer the parts' values must reach the caller without a report.
#include <cstdint>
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
