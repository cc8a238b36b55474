/*
 * Runs a table of named checks on a rectangle that can be rotated, moved, resized about an anchor
 * and fitted into bounds. Each check builds its own GRRect, so no state passes between them, and
 * the suite turns each table entry into a separate test. Within a check the order matters: the
 * anchor is set before the offset or constraint that depends on it.
 */
#include <cmath>
#include <functional>
#include <numbers>

#include <gtest/gtest.h>

#include "VXCore/Common/GRRect.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Measured along the side from a to d, so the result holds for a rotated rectangle too, where a
// plain difference of x would not.
double width(const GRRect& r) { return GRRect::distanceBetweenPoint1(r.a(), r.d()); }
double height(const GRRect& r) { return GRRect::distanceBetweenPoint1(r.a(), r.b()); }
bool whole(ns::Point p) { return p.x == std::round(p.x) && p.y == std::round(p.y); }

struct GRRectCase {
    const char* name;
    std::function<void()> check;
};

const GRRectCase kCases[] = {
    {"OriginalRatioFromTheRectItself",
     [] {
         // The longer side of the ratio becomes 1: 300 by 200 gives 1 and 200 / 300. With no
         // anchor set it is 10, the centre.
         GRRect r = GRRect::rectWithCGRect(ns::Rect(10, 20, 300, 200), GRAspectRatioOriginal);
         EXPECT_EQ(r.aspectRatio().width, 1.0);
         EXPECT_DOUBLE_EQ(r.aspectRatio().height, 2.0 / 3.0);
         EXPECT_EQ(r.anchorPoint(), 10);
         EXPECT_EQ(r.rotation(), 0.0);
         EXPECT_EQ(r.a(), (ns::Point{10, 20}));
         EXPECT_EQ(r.b(), (ns::Point{10, 220}));
         EXPECT_EQ(r.c(), (ns::Point{310, 220}));
         EXPECT_EQ(r.d(), (ns::Point{310, 20}));
         ns::Rect out;
         double rotation = -1;
         r.getCGRect(&out, &rotation);
         EXPECT_EQ(out, ns::Rect(10, 20, 300, 200));
         EXPECT_EQ(rotation, 0.0);
         EXPECT_EQ(GRRect(ns::Rect(0, 0, 100, 400), GRAspectRatioTransposed).aspectRatio(), (ns::Size{0.25, 1}));
         EXPECT_EQ(GRRect(ns::Rect(0, 0, 100, 400), GRAspectRatioFreeform).aspectRatio(), (ns::Size{0, 0}));
     }},
    {"RotationIsKeptBetweenZeroAndAFullTurn",
     [] {
         GRRect r(ns::Rect(0, 0, 100, 50), GRAspectRatioFreeform);
         r.setRotation(-kPi / 2);
         EXPECT_DOUBLE_EQ(r.rotation(), 3 * kPi / 2);
         // A full turn is kept as it is, not folded to zero, while 5 pi loses two full turns and
         // leaves pi.
         r.setRotation(2 * kPi);
         EXPECT_DOUBLE_EQ(r.rotation(), 2 * kPi);
         r.setRotation(5 * kPi);
         EXPECT_NEAR(r.rotation(), kPi, 1e-12);
     }},
    {"RotatingFractionalCornersLeavesWholeNumbers",
     [] {
         GRRect r(ns::Rect(0.3, 0.7, 100.2, 50.5), GRAspectRatioFreeform);
         r.setRotation(0.3);
         for (ns::Point p : {r.a(), r.b(), r.c(), r.d()}) EXPECT_TRUE(whole(p)) << p.x << ", " << p.y;
         r.addTranslation(3.4, -2.2);
         for (ns::Point p : {r.a(), r.b(), r.c(), r.d()}) EXPECT_TRUE(whole(p));
     }},
    {"FreeOffsetWithCornerAnchorGrowsAwayFromThatCorner",
     [] {
         GRRect r(ns::Rect(10, 10, 100, 50), GRAspectRatioFreeform);
         r.setAnchorPoint(0);
         r.addOffset(10, 0);
         EXPECT_EQ(r.a(), (ns::Point{10, 10}));
         EXPECT_EQ(width(r), 110.0);
         EXPECT_EQ(height(r), 50.0);
     }},
    {"RatioWithCornerAnchorTurnsPortraitOrLandscapeWithTheNewShape",
     [] {
         GRRect r(ns::Rect(0, 0, 200, 100), ns::Size{2, 1});
         r.setAnchorPoint(2);
         // With 150 more in height the shape is 200 by 250, taller than wide, so the 2:1 ratio is
         // turned to 0.5:1. The later 300 in width makes it landscape again, and corner c stays
         // put both times.
         r.addOffset(0, 150);
         EXPECT_EQ(r.aspectRatio(), (ns::Size{0.5, 1}));
         EXPECT_NEAR(width(r) / height(r), 0.5, 1e-9);
         EXPECT_EQ(r.c(), (ns::Point{200, 100}));
         r.addOffset(300, 0);
         EXPECT_EQ(r.aspectRatio(), (ns::Size{1, 0.5}));
         EXPECT_NEAR(width(r) / height(r), 2.0, 1e-9);
         EXPECT_EQ(r.c(), (ns::Point{200, 100}));
     }},
    {"CentreAnchorOffsetIgnoresTheRatio",
     [] {
         GRRect r(ns::Rect(0, 0, 200, 100), ns::Size{2, 1});
         // The anchor is still the centre, so the 20 is shared as 10 on both sides, and the height
         // stays 100 although 2:1 would ask for 110.
         r.addOffset(20, 0);
         EXPECT_EQ(width(r), 220.0);
         EXPECT_EQ(height(r), 100.0);
         EXPECT_EQ(r.pointAtZone(10), (ns::Point{100, 50}));
     }},
    {"AWholeNumberFreeRectInsideTheBoundsStaysPutForEveryAnchor",
     [] {
         for (int anchor = 0; anchor <= 10; ++anchor) {
             GRRect r(ns::Rect(10, 20, 50, 40), GRAspectRatioFreeform);
             r.setAnchorPoint(anchor);
             r.constrainByRect(ns::Rect(0, 0, 100, 100));
             EXPECT_EQ(r.a(), (ns::Point{10, 20})) << anchor;
             EXPECT_EQ(r.c(), (ns::Point{60, 60})) << anchor;
         }
     }},
    {"CentreAnchorScalesALargerRectDownAboutItsCentreAndShiftsItInside",
     [] {
         GRRect r(ns::Rect(-50, -50, 300, 200), GRAspectRatioFreeform);
         const ns::Rect bounds(0, 0, 100, 100);
         // The width needs a factor of 100 / 300, giving 100 by 66.7. About the centre (100, 50)
         // that spans x from 50 to 150, so it must also move 50 to the left; y already fits.
         r.constrainByRect(bounds);
         const ns::Rect box = r.boundingRect();
         EXPECT_GE(box.minX(), bounds.minX() - 1e-9);
         EXPECT_LE(box.maxX(), bounds.maxX() + 1e-9);
         EXPECT_GE(box.minY(), bounds.minY() - 1e-9);
         EXPECT_LE(box.maxY(), bounds.maxY() + 1e-9);
         EXPECT_NEAR(box.width(), 100.0, 1.0);
         EXPECT_NEAR(box.height(), 200.0 / 3.0, 1.0);
     }},
    {"RatioWithSideAnchorIsPulledBackInsideAndKeepsItsRatio",
     [] {
         GRRect r(ns::Rect(0, 0, 200, 100), ns::Size{2, 1});
         r.setAnchorPoint(4);  // the left side stays
         // The width would become 300, and at 2:1 the height 150. The bounds have 100 to spare
         // above and below, so only the right edge at 250 forces the rectangle to shrink, and the
         // height has to follow.
         r.addOffset(100, 0);
         r.constrainByRect(ns::Rect(0, -100, 250, 300));
         EXPECT_LE(r.maxX(), 250.0 + 1e-6);
         EXPECT_NEAR(width(r) / height(r), 2.0, 1e-6);
         EXPECT_NEAR(r.minX(), 0.0, 1e-6);
     }},
};

class GRRectTable : public ::testing::TestWithParam<GRRectCase> {};

TEST_P(GRRectTable, Holds) { GetParam().check(); }

// GoogleTest needs these names unique and without spaces or punctuation, so table names must be
// plain identifiers.
INSTANTIATE_TEST_SUITE_P(EdgeCases, GRRectTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
