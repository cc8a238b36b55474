/*
 * Pins down the arithmetic of the geometry types with small tables and single checks: clipping,
 * containment, emptiness, area, rounding and the conversion to and from platform rectangles. The
 * names of the load states are checked as well. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <vexa/core/Geometry.h>
#include <vexa/core/PlatformGeometry.h>
#include <vexa/core/PixelTypes.h>

using vexa::Rect;
using vexa::RectF;
using vexa::Size;

TEST(Geometry, ClipContainAndWholeImageRules) {
    struct Case {
        Rect r;
        // An empty pair of braces stands for the default rectangle. A rectangle without overlap
        // clips to that, not to a zero-width strip at the border: {100, 0, 5, 5} gives {}.
        Rect clip100;  // clipped to 100 x 100
        bool inside;
        // True for the full {0, 0, 100, 100} and also for the all-zero rectangle, but not for {0,
        // 0, 0, 5}.
        bool whole;
    };
    const Case cases[] = {
        {{-10, -10, 20, 20}, {0, 0, 10, 10}, false, false},
        {{100, 0, 5, 5}, {}, false, false},
        {{0, 0, 0, 0}, {}, true, true},
        {{0, 0, 100, 100}, {0, 0, 100, 100}, true, true},
        {{0, 0, 0, 5}, {}, true, false},
        {{5, 5, 0, 3}, {}, true, false},
        {{90, 90, 20, 20}, {90, 90, 10, 10}, false, false},
        {{10, 20, 30, 40}, {10, 20, 30, 40}, true, false},
        {{99, 99, 1, 1}, {99, 99, 1, 1}, true, false},
        {{-5, 0, 5, 10}, {}, false, false},
    };
    for (const Case& c : cases) {
        // Names the rectangle in a failure, as every row passes through the same three checks.
        SCOPED_TRACE(testing::Message() << c.r.x << "," << c.r.y << "," << c.r.width << "," << c.r.height);
        EXPECT_EQ(c.r.clipped(100, 100), c.clip100);
        EXPECT_EQ(c.r.isInside(Size{100, 100}), c.inside);
        EXPECT_EQ(c.r.isWholeImage(Size{100, 100}), c.whole);
    }
}

TEST(Geometry, EmptyAreaAndRounding) {
    EXPECT_TRUE(Rect().isEmpty());
    // The position counts too: a rectangle of zero size away from the origin is not empty, so
    // isEmpty() is no test for zero area.
    EXPECT_FALSE(Rect(5, 5, 0, 0).isEmpty());
    EXPECT_TRUE(Size().isEmpty());
    // The product is beyond the range of a 32-bit int, so it has to be formed in a wider type.
    EXPECT_EQ(Size(70000, 70000).area(), 4900000000LL);
    EXPECT_EQ(Rect(1, 2, 3, 4).area(), 12);

    struct Case {
        RectF in;
        Rect out;
    };
    // Halves move away from zero, 2.5 to 3 and -0.5 to -1, where rounding to even would give 2 and
    // 0. Every field is rounded by itself, not the edges.
    const Case rounding[] = {
        {{0.5f, 1.5f, 2.5f, -0.5f}, {1, 2, 3, -1}},
        {{-1.5f, -2.4f, 2.49f, 0.51f}, {-2, -2, 2, 1}},
        {{10.0f, 0.0f, 3.5f, 4.4999f}, {10, 0, 4, 4}},
    };
    for (const Case& c : rounding) EXPECT_EQ(vexa::roundRect(c.in), c.out);
}

TEST(Geometry, LoadStateNames) {
    EXPECT_STREQ(vexa::imageLoadStateName(vexa::LOAD_ERROR), "LOAD_ERROR");
    EXPECT_STREQ(vexa::imageLoadStateName(vexa::THUMBNAIL), "THUMBNAIL");
    EXPECT_STREQ(vexa::imageLoadStateName(vexa::QUARTER_LOADED), "QUARTER_LOADED");
    EXPECT_STREQ(vexa::imageLoadStateName(vexa::FULL_LOADED), "FULL_LOADED");
}

TEST(Geometry, PlatformRectanglesFlipTheVerticalAxis) {
    const auto roi = vexa::rectRoiFromCGRect({0, 0, 10, 10}, {100, 100});
    // The new y is reference height minus y minus height: 100 - 0 - 10 = 90. The same step undoes
    // itself on the way back; the last case gives 200 - 20 - 40 = 140.
    EXPECT_EQ(roi, vexa::RectF(0, 90, 10, 10));
    EXPECT_EQ(vexa::cgRectFromRectROI(roi, {100, 100}), (vexa::_Rect<double>(0, 0, 10, 10)));
    // The width of the reference size plays no part.
    EXPECT_EQ(vexa::rectRoiFromCGRect({5, 20, 30, 40}, {1, 200}), vexa::RectF(5, 140, 30, 40));
}
