/*
 * Tests how pending stroke points are split into batches: takeBatch removes the points within 0.1
 * s of the first one, and takeAll empties the queue whatever the dates.
 */
#include <deque>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Clock.h"
#include "VXCore/ImageProcessing/VXStrokeBatching.h"

namespace {

using Dates = std::vector<double>;

// Works on its own copy of the queue and calls takeBatch until nothing is left. This ends only
// because each call removes at least one point.
std::vector<Dates> batches(std::deque<double> pending) {
    std::vector<Dates> out;
    while (!pending.empty()) out.push_back(VXStrokeBatching::takeBatch(pending, [](double d) { return d; }));
    return out;
}

}  // namespace

TEST(VXStrokeBatching, PointsGoInWindowsOfATenthOfASecond) {
    struct Case {
        std::deque<double> dates;
        std::vector<Dates> expected;
    };
    const std::vector<Case> cases = {
        {{0.0}, {{0.0}}},
        {{0.0, 0.05, 0.2}, {{0.0, 0.05}, {0.2}}},
        {{0.0, 0.05, 0.09, 0.20}, {{0.0, 0.05, 0.09}, {0.20}}},
        // The window is measured from the batch's first point, not from the previous one.
        {{0.0, 0.06, 0.12, 0.18}, {{0.0, 0.06}, {0.12, 0.18}}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(batches(c.dates), c.expected);
}

TEST(VXStrokeBatching, APointExactlyOneWindowLaterBelongsToTheBatch) {
    // 5.1 − 5.0 is a hair above 0.1 in doubles; the boundary must not depend on where time starts.
    for (const double start : {0.0, 5.0, 1234.5}) {
        auto clock = std::make_shared<ns::ManualClock>(start);
        ns::ScopedClock scoped(clock);
        std::deque<double> pending;
        // The points lie at 0, 0.1 and 0.2 s after the start. The second sits on the boundary and
        // joins the first; the third opens a new batch.
        for (int i = 0; i < 3; ++i) {
            pending.push_back(VXStrokeBatching::pointDate());
            clock->advance(0.1);
        }
        const auto found = batches(pending);
        ASSERT_EQ(found.size(), 2u) << start;
        EXPECT_EQ(found[0].size(), 2u) << start;
    }
}

// The items come out in queue order, and the queue itself is drained.
TEST(VXStrokeBatching, TakeAllIgnoresDates) {
    std::deque<int> pending{1, 2, 3};
    EXPECT_EQ(VXStrokeBatching::takeAll(pending), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(pending.empty());
}
