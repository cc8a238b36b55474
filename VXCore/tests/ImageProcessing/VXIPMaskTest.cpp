/*
 * Checks the value arithmetic of masks and what comes back when two masks cannot be combined.
 * Union and intersection return new masks and leave their inputs alone; on a mismatch they return
 * a mask of no size instead of failing.
 */
#include <vector>

#include <gtest/gtest.h>

#include "VXCore/ImageProcessing/VXIPMask.h"

namespace {

// The buffer length comes from valueCount, so size and buffer agree; the mismatch test builds its
// broken masks by hand.
std::shared_ptr<VXIPMask> filled(ns::Size size, float value) {
    return VXIPMask::make(size, std::make_shared<const std::vector<float>>(VXIPMask::valueCount(size), value));
}

// A null result does not count as empty: callers must get a mask, one of size zero with a null or
// empty buffer.
bool isEmptyMask(const std::shared_ptr<VXMaskProtocol>& m) {
    return m && m->size() == ns::Size{} && (!m->buffer() || m->buffer()->empty());
}

}  // namespace

TEST(VXIPMask, UnionAndIntersectionStayWithinZeroAndOne) {
    struct Case {
        float a, b, united, intersected;
    };
    // Union adds and stops at 1: 0.7 + 0.6 gives 1. Intersection subtracts the second mask from
    // the first and stops at 0: 0.7 − 0.2 gives 0.5 but 0.2 − 0.7 gives 0, so the order of the two
    // matters.
    for (const Case c : {Case{0.7f, 0.6f, 1.0f, 0.1f}, Case{0.2f, 0.3f, 0.5f, 0.0f}, Case{0.7f, 0.2f, 0.9f, 0.5f},
                         Case{0.2f, 0.7f, 0.9f, 0.0f}}) {
        const auto a = filled({3, 2}, c.a);
        const auto b = filled({3, 2}, c.b);
        const auto u = a->unionMask(b);
        const auto i = a->intersectMask(b);
        ASSERT_EQ(u->buffer()->size(), 6u);
        ASSERT_EQ(i->buffer()->size(), 6u);
        EXPECT_EQ(u->size(), (ns::Size{3, 2}));
        EXPECT_EQ(i->size(), (ns::Size{3, 2}));
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR((*u->buffer())[k], c.united, 1e-6) << c.a << " + " << c.b;
            EXPECT_NEAR((*i->buffer())[k], c.intersected, 1e-6) << c.a << " - " << c.b;
        }
        // The makers leave both masks as they were.
        EXPECT_FLOAT_EQ(a->buffer()->front(), c.a);
        EXPECT_FLOAT_EQ(b->buffer()->front(), c.b);
    }
}

TEST(VXIPMask, EmptyMasksAndMissingBuffers) {
    // Empty here means zeros at the full size, unlike the sizeless mask a mismatch gives.
    const auto empty = filled({3, 2}, 0.4f)->createEmptyMask();
    EXPECT_EQ(empty->size(), (ns::Size{3, 2}));
    EXPECT_EQ(*empty->buffer(), std::vector<float>(6, 0.0f));

    const auto none = filled({0, 0}, 0.5f);
    EXPECT_TRUE(none->unionMask(filled({0, 0}, 0.5f))->buffer()->empty());
    EXPECT_TRUE(none->intersectMask(filled({0, 0}, 0.5f))->buffer()->empty());

    // Intersecting from a mask without values gives zeros of the argument's size.
    const auto zeros = VXIPMask::make()->intersectMask(filled({2, 2}, 0.5f));
    EXPECT_EQ(zeros->size(), (ns::Size{2, 2}));
    EXPECT_EQ(*zeros->buffer(), std::vector<float>(4, 0.0f));
}

TEST(VXIPMask, MasksThatDoNotMatchGiveAnEmptyMask) {
    const auto a = filled({3, 2}, 0.5f);
    // A larger or smaller partner, a buffer shorter than its size, or no partner at all.
    const auto shortBuffer = VXIPMask::make({3, 2}, std::make_shared<const std::vector<float>>(2, 0.5f));
    for (const auto& other : std::vector<std::shared_ptr<VXMaskProtocol>>{
             filled({30, 20}, 0.5f), filled({1, 1}, 0.5f), shortBuffer, VXIPMask::make({3, 2}, nullptr), nullptr}) {
        EXPECT_TRUE(isEmptyMask(a->unionMask(other)));
        EXPECT_TRUE(isEmptyMask(a->intersectMask(other)));
        // The short buffer is refused on the left side as well.
        EXPECT_TRUE(isEmptyMask(shortBuffer->unionMask(a)));
    }
    // A negative side counts as no values rather than wrapping to a huge unsigned number.
    EXPECT_EQ(VXIPMask::valueCount({-3, 2}), 0u);
    EXPECT_EQ(VXIPMask::valueCount({3, 2}), 6u);
}
