/*
 * Tests the curve effect from its table building up to whole pictures. A curve description is one
 * power value followed by x, y pairs; CreateTable turns it into evenly spaced samples and
 * ApplyTable looks a value up in them. The static helpers are checked first with chosen points,
 * including ones that yield an empty table, and then the effect is run with a master curve
 * followed by a channel curve.
 */
#include <cmath>
#include <string>

#include <boost/variant/get.hpp>
#include <gtest/gtest.h>

#include <vexa/tone_effects/CurveEffect.h>

#include "ToneTestSupport.h"

namespace {

using namespace tonetest;

// 10000 steps give 10001 entries, since both ends are included. An unusable description gives an
// empty table.
std::vector<float> table(const std::vector<float>& description) { return CurveEffect::CreateTable(description, 10000); }

// The parameter list is a local copy, so the edit takes effect only once it is handed back.
// Position 0 holds the master curve and position 1 the red one.
void setCurve(CurveEffect& effect, size_t position, const ParameterOptionalData& data) {
    auto list = effect.getCurrentParameters();
    list[position].setOptionalData(data);
    effect.setParameters(list);
}

// An empty table also counts as finite, so tests that need a curve check its size too.
bool finite(const std::vector<float>& t) {
    return std::all_of(t.begin(), t.end(), [](float v) { return std::isfinite(v); });
}

TEST(CurveEffect, DefaultsPassEverythingExactly) {
    CurveEffect effect;
    EXPECT_EQ(effect.id(), "VEXACurveEffect");
    const auto in = greys({-0.5f, 0.0f, 0.3f, 1.0f, 1.7f, 25.0f});
    EXPECT_TRUE(sameBytes(*run(effect, in), *in));
}

TEST(CurveEffect, PowerWarpsTheAxis) {
    // The input is raised to the reciprocal of this result. With straight end points, power value
    // 0 takes 0.5 to 0.5^(1/3.5) = 0.8203, and power value 1 takes it to 0.5^4 = 0.0625.
    EXPECT_EQ(CurveEffect::PowerFunction(0.0f), 3.5f);
    EXPECT_EQ(CurveEffect::PowerFunction(0.5f), 1.0f);
    EXPECT_EQ(CurveEffect::PowerFunction(1.0f), 0.25f);
    const struct {
        std::vector<float> description;
        float input, expected, tolerance;
    } cases[] = {
        {{0.5f, 0, 0, 1, 1}, 0.25f, 0.25f, 1e-4f},
        {{0.0f, 0, 0, 1, 1}, 0.5f, 0.8203f, 1e-3f},
        {{1.0f, 0, 0, 1, 1}, 0.5f, 0.0625f, 1e-3f},
        {{0.5f, 0, 0, 1, 1}, 1.7f, 1.0f, 0.0f},  // a curve clamps its input first
        {{0.5f, 0, 0.2f, 1, 0.9f}, -3.0f, 0.2f, 1e-6f},
    };
    for (const auto& c : cases) {
        const auto t = table(c.description);
        ASSERT_EQ(t.size(), 10001u);
        EXPECT_NEAR(CurveEffect::ApplyTable(t, c.input), c.expected, c.tolerance) << c.description[0];
    }
}

TEST(CurveEffect, PointsInAnyOrderAndAStrayNumberGiveOneTable) {
    const auto ascending = table({0.5f, 0, 0, 0.25f, 0.4f, 0.7f, 0.65f, 1, 1});
    // Exact equality shows that the points are put in order before the spline is built. In the
    // next call the final 0.3 has no partner and is ignored.
    EXPECT_EQ(table({0.5f, 1, 1, 0.7f, 0.65f, 0, 0, 0.25f, 0.4f}), ascending);
    EXPECT_EQ(table({0.5f, 0, 0, 0.25f, 0.4f, 0.7f, 0.65f, 1, 1, 0.3f}), ascending);
    EXPECT_NEAR(CurveEffect::ApplyTable(ascending, 0.25f), 0.4f, 2e-4f);  // through the points
    EXPECT_NEAR(CurveEffect::ApplyTable(ascending, 0.7f), 0.65f, 2e-4f);
}

TEST(CurveEffect, TheEndPointsHoldBeyondThem) {
    const auto t = table({0.5f, 0.2f, 0.3f, 0.8f, 0.6f});
    // At 0.8 itself within one table step of the spline's end.
    for (const float v : {0.8f, 0.85f, 0.99f, 1.0f, 1.7f}) EXPECT_NEAR(CurveEffect::ApplyTable(t, v), 0.6f, 1e-4f) << v;
    // Below the first point at x = 0.2 its y of 0.3 holds, with no extrapolation.
    for (const float v : {-1.0f, 0.0f, 0.1f, 0.19f}) EXPECT_NEAR(CurveEffect::ApplyTable(t, v), 0.3f, 1e-4f) << v;
    EXPECT_EQ(CurveEffect::ApplyTable(t, 1.0f), t.back());
}

// Points no spline can pass: equal x count once, fewer than two distinct x, or a power value
// whose exponent is not positive.
TEST(CurveEffect, DegeneratePointsGiveAFiniteCurveOrNone) {
    const auto merged = table({0.5f, 0, 0, 0.5f, 0.2f, 0.5f, 0.6f, 1, 1});
    ASSERT_EQ(merged.size(), 10001u);
    EXPECT_TRUE(finite(merged));
    // The two points at x = 0.5 become one with the mean of their y: (0.2 + 0.6) / 2 = 0.4.
    EXPECT_NEAR(CurveEffect::ApplyTable(merged, 0.5f), 0.4f, 2e-4f);
    EXPECT_EQ(table({0.5f, 1.2f, 0, 1, 0.5f, 0.3f}).size(), 0u);  // both x clamp to 1
    EXPECT_EQ(table({0.5f, 0.3f, 0.2f, 0.3f, 0.8f}).size(), 0u);
    EXPECT_EQ(table({0.5f, 0.3f, 0.2f}).size(), 0u);
    EXPECT_EQ(CurveEffect::CreatePreparedSplineCurve({{0.4f, 0.4f}}, 100, 1.0f).size(), 0u);
    EXPECT_EQ(table({2.0f, 0, 0, 1, 1}).size(), 0u);
    const float nan = std::nanf("");
    const auto t = table({0.5f, nan, 0.5f, 1, 1});
    // For a NaN coordinate either a finite table or an empty one is acceptable.
    EXPECT_TRUE(finite(t));
}

TEST(CurveEffect, TwoPointsMakeAStraightSpline) {
    const std::vector<PointF> points = {{0, 10}, {100, 60}};
    // Second derivatives of zero at both points mean a straight line. Halfway, y is 10 + 25 = 35,
    // and divided by the scale of 100 that gives 0.35 at index 50.
    EXPECT_EQ(CurveEffect::SecondDerivative(points), (std::vector<float>{0, 0}));
    const auto s = CurveEffect::CreateSplineCurve(points, 100);
    ASSERT_EQ(s.size(), 102u);
    EXPECT_NEAR(s[50], 0.35f, 1e-6f);
    EXPECT_NEAR(s[101], 0.6f, 1e-6f);
    EXPECT_TRUE(CurveEffect::SecondDerivative({{1, 1}}).empty());
}

TEST(CurveEffect, MasterThenChannelCurves) {
    CurveEffect effect;
    setCurve(effect, 0, std::vector<float>{1.0f, 0, 0, 1, 1});  // x^4 on every channel
    setCurve(effect, 1, std::vector<float>{0.0f, 0, 0, 1, 1});  // then x^(1/3.5) on red
    EXPECT_TRUE(effect.isNeedProcessing());
    const auto out = run(effect, greys({0.6f}));
    // Green sees only the master curve, 0.6^4 or about 0.13; red also passes through its own
    // curve, which brings it back up to about 0.56.
    EXPECT_NEAR(out->data()[0].g, std::pow(0.6f, 4.0f), 2e-3f);
    EXPECT_NEAR(out->data()[0].r, std::pow(std::pow(0.6f, 4.0f), 1 / 3.5f), 3e-3f);

    // An effect built from the parameter list alone must render the same bytes, so the curve data
    // travels with the list.
    CurveEffect copy(effect.getCurrentParameters());
    EXPECT_TRUE(sameBytes(*run(copy, greys({0.6f})), *out));
}

TEST(CurveEffect, DataOtherThanNumbersIsRefusedBeforeAnyPixel) {
    CurveEffect effect;
    setCurve(effect, 2, std::string("0.5 0 0 1 1"));
    EffectCallContext ctx = callFor(greys({0.2f, 0.4f}));
    EXPECT_THROW(effect.processImage(ctx), boost::bad_get);
    // The output still holds its earlier -7, so the exception came before a pixel was written.
    EXPECT_EQ(ctx.output->data()[0].r, -7.0f);
}

}  // namespace
