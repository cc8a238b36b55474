/*
 * Checks the linear and radial gradient operations and the feather and density pair, first on
 * hand-made contexts and then through BrushController on a layer. The gradients compute the result
 * mask from the snapshot mask, so a test sets the snapshot and reads the result. Feather and
 * density work the other way round: applying saves the painted result in the snapshot, and
 * unapplying brings it back. The controller tests add the stroke around a gradient, which decides
 * whether it reaches the layer's mask.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include <vexa/brush/BrushController.h>
#include <vexa/brush/MaskGradientOperations.h>
#include <vexa/layers/AdjustmentLayer.h>

#include "BrushTestSupport.h"

using namespace vexa;
using namespace brushtest;

namespace {

// Builds a BrushContext from the base context, with its canvas size and masks.
std::shared_ptr<BrushContext> maskContext(Size canvas, float snapshot) {
    auto c = std::make_shared<BrushContext>(*mainContext(canvas, snapshot));
    return c;
}

// One gradient centred on a 100 by 100 canvas, with the value expected along one row.
struct LinearCase {
    const char* name;
    float blend, rotation, snapshot;
    bool subtract;
    int row;
    float expected;
};

TEST(MaskGradients, LinearBand) {
    // The band reaches blend times the height to both sides of the centre, here rows 40 to 60, and
    // falls from 1 to 0. Row 45 gives (60 - 45) / 20 = 0.75. Subtracting takes this value from a
    // snapshot of 1, so row 30 ends at 0, and a rotation by pi swaps the two sides.
    const LinearCase cases[] = {
        {"AboveTheBand", 0.1f, 0.0f, 0.0f, false, 39, 1.0f},
        {"Centre", 0.1f, 0.0f, 0.0f, false, 50, 0.5f},
        {"Ramp", 0.1f, 0.0f, 0.0f, false, 45, 0.75f},
        {"BelowTheBand", 0.1f, 0.0f, 0.0f, false, 61, 0.0f},
        {"SubtractAbove", 0.1f, 0.0f, 1.0f, true, 30, 0.0f},
        {"SubtractBelow", 0.1f, 0.0f, 1.0f, true, 70, 1.0f},
        {"SubtractCentre", 0.1f, 0.0f, 1.0f, true, 50, 0.5f},
        {"HardAbove", 0.0f, 0.0f, 0.0f, false, 49, 1.0f},
        {"HardOnTheLine", 0.0f, 0.0f, 0.0f, false, 50, 0.0f},
        {"UpsideDown", 0.1f, float(M_PI), 0.0f, false, 30, 0.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = maskContext({100, 100}, k.snapshot);
        Rect told;
        c->updateListener = [&](Rect r) { told = r; };
        AppendGradientOperation(k.blend, {0.5f, 0.5f}, k.rotation, k.subtract).execute(c);
        // Without a tilt the value depends on the row alone, so both edges and the middle must
        // agree.
        for (int x : {0, 50, 99}) EXPECT_NEAR(c->resultMask->at(x, k.row), k.expected, 1e-4f);
        EXPECT_EQ(c->resultRect, Rect(0, 0, 100, 100));
        EXPECT_EQ(told, Rect(0, 0, 100, 100));
    }
}

// The snapshot varies by column, which tells a pixel kept from the snapshot from one left at the
// result's initial 0.
TEST(MaskGradients, RadialAddsOutsideTheInnerEllipse) {
    MaskImage snapshot(Size(100, 100), 0.0f);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) snapshot.at(x, y) = 0.01f * float(x % 7);
    auto run = [&](float inner, float outer, float aspect, bool invert) {
        auto c = maskContext({100, 100}, 0.0f);
        c->snapshotMask = std::make_shared<MaskImage>(snapshot);
        AppendRadialGradientOperation({0.5f, 0.5f}, 0.0f, inner, outer, aspect, invert).execute(c);
        return c->resultMask;
    };
    auto m = run(0.1f, 0.3f, 1.0f, false);
    EXPECT_EQ(m->at(50, 50), snapshot.at(50, 50));
    EXPECT_EQ(m->at(58, 50), snapshot.at(58, 50));
    // The snapshot holds 0.01 here and the gradient adds 1, so the sum is clamped to 1.
    EXPECT_EQ(m->at(85, 50), 1.0f);
    // Pixel 70 is 0.2 from the centre, halfway between the radii 0.1 and 0.3, so the gradient adds
    // 0.5.
    EXPECT_NEAR(m->at(70, 50), snapshot.at(70, 50) + 0.5f, 1e-5f);
    m = run(0.1f, 0.3f, 1.0f, true);
    EXPECT_EQ(m->at(50, 50), 1.0f);
    EXPECT_EQ(m->at(85, 50), snapshot.at(85, 50));
    // Aspect 2 stretches the ellipse along y: 0.2 down is still inside the inner radius 0.1 · 2.
    m = run(0.1f, 0.3f, 2.0f, false);
    EXPECT_EQ(m->at(50, 68), snapshot.at(50, 68));
    // Across the ellipse the radii are unchanged: 0.18 from the centre gives (0.18 - 0.1) / 0.2 =
    // 0.4, well over the limit tested.
    EXPECT_GT(m->at(68, 50), snapshot.at(68, 50) + 0.3f);
    // Flat: g = 0 everywhere, or 1 with invert.
    for (const auto& [inner, outer, aspect] : {std::tuple{0.2f, 0.2f, 1.0f}, std::tuple{0.1f, 0.3f, 0.0f}}) {
        // Equal radii leave no ramp to divide by, and aspect 0 leaves no ellipse. Both must still
        // give finite, defined masks.
        EXPECT_TRUE(sameValues(*run(inner, outer, aspect, false), snapshot));
        EXPECT_EQ(minOf(*run(inner, outer, aspect, true)), 1.0f);
    }
}

// A 10 by 10 snapshot cannot feed a 20 by 20 result. Both operations report it and leave the
// result at 0.
TEST(MaskGradients, SizesMustAgree) {
    auto c = maskContext({20, 20}, 0.0f);
    c->snapshotMask = std::make_shared<MaskImage>(Size(10, 10), 0.0f);
    const std::string err = stderrOf([&] {
        AppendGradientOperation(0.1f, {0.5f, 0.5f}, 0.0f, false).execute(c);
        AppendRadialGradientOperation({0.5f, 0.5f}, 0.0f, 0.1f, 0.3f, 1.0f, false).execute(c);
    });
    EXPECT_EQ(occurrences(err, "Sizes should be equal"), 2);
    EXPECT_EQ(maxOf(*c->resultMask), 0.0f);
}

TEST(FeatherAndDensity, ApplyAndUnapply) {
    auto c = maskContext({64, 64}, 0.0f);
    for (int y = 20; y < 40; ++y)
        for (int x = 10; x < 30; ++x) c->resultMask->at(x, y) = 0.8f;
    const MaskImage painted(*c->resultMask);

    ApplyFeatherAndDensityOperation().execute(c);  // neutral setting: nothing happens
    EXPECT_FALSE(c->featherApplied);
    EXPECT_TRUE(sameValues(*c->resultMask, painted));

    // The first value is the density in percent, the second the feather radius. A density of 50
    // halves the distance to 1: a mask value of 0 becomes 0.5, and 0.8 becomes 1 - 0.2 * 0.5 =
    // 0.9.
    c->maskSetting = {50.0f, 0.0f};
    ApplyFeatherAndDensityOperation().execute(c);
    EXPECT_TRUE(c->featherApplied);
    EXPECT_FLOAT_EQ(c->resultMask->at(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(c->resultMask->at(15, 25), 1.0f - 0.2f / 2.0f);
    EXPECT_TRUE(sameValues(*c->snapshotMask, painted));
    // Unapplying comes before the next setting, so that each one starts from the painted mask and
    // not from an altered one.
    UnapplyFeatherAndDensityOperation().execute(c);
    EXPECT_FALSE(c->featherApplied);
    EXPECT_TRUE(sameValues(*c->resultMask, painted));

    c->maskSetting = {0.0f, 0.0f};  // density 0 shows the layer everywhere
    ApplyFeatherAndDensityOperation().execute(c);
    EXPECT_EQ(minOf(*c->resultMask), 1.0f);
    UnapplyFeatherAndDensityOperation().execute(c);

    // Full density leaves the blur alone to act. The painted square starts at x = 10, so x = 8
    // gains some mask and x = 10 loses some.
    c->maskSetting = {100.0f, 6.0f};
    ApplyFeatherAndDensityOperation().execute(c);
    EXPECT_GT(c->resultMask->at(8, 30), 0.0f);  // blurred past the edge
    EXPECT_LT(c->resultMask->at(10, 30), 0.8f);
    UnapplyFeatherAndDensityOperation().execute(c);
    EXPECT_TRUE(sameValues(*c->resultMask, painted));
}

TEST(FeatherAndDensity, APreviewAtHalfScaleBlursWithHalfTheRadius) {
    MaskImage mask(Size(40, 40), 0.0f);
    for (int y = 10; y < 30; ++y)
        for (int x = 5; x < 20; ++x) mask.at(x, y) = 1.0f;
    auto canvas = maskContext({40, 40}, 0.0f);
    canvas->resultMask = std::make_shared<MaskImage>(mask);
    canvas->maskSetting = {100.0f, 4.0f};
    ApplyFeatherAndDensityOperation().execute(canvas);

    // The preview shows 80 canvas pixels on 40, so its feather of 8 must act as 8 * 40 / 80 = 4.
    // That is the radius of the canvas context above, and the two blurred masks must be identical.
    auto view = maskContext({80, 80}, 0.0f);
    view->isPreview = true;
    view->transformSettings = canvasAt({80, 80}, {40, 40});
    view->resultMask = std::make_shared<MaskImage>(mask);
    view->maskSetting = {100.0f, 8.0f};
    ApplyFeatherAndDensityOperation().execute(view);
    EXPECT_TRUE(sameValues(*view->resultMask, *canvas->resultMask));
}

// A layer with a painted mask at full view scale.
struct GradientFixture {
    std::shared_ptr<AdjustmentLayer> layer = std::make_shared<AdjustmentLayer>(0);
    std::unique_ptr<BrushController> controller;
    // The layer gets its transform and mask before the controller is built on it. The view shows
    // the 80 by 80 canvas at 40 by 40.
    GradientFixture() {
        layer->setTransform(canvasAt({80, 80}, {40, 40}));
        layer->createMaskWithSize({80, 80}, 0.0f);
        controller = std::make_unique<BrushController>(layer, Size(80, 80), false);
    }
};

TEST(MaskGradients, ControllerGradientsLiveInsideAStroke) {
    {
        GradientFixture f;
        ASSERT_TRUE(f.controller->startStroke());
        f.controller->appendGradient(0.1f, {0.5f, 0.5f}, 0.0f, true, false);
        // The gradient is drawn by the time waitMask returns, so the working mask is read after
        // it.
        f.controller->waitMask();
        EXPECT_EQ(f.layer->workingMask()->at(20, 5), 1.0f);
        EXPECT_EQ(maxOf(*f.layer->mask()), 0.0f);  // preview only
        ASSERT_TRUE(f.controller->finishStroke());
    }
    {
        GradientFixture f;
        ASSERT_TRUE(f.controller->startStroke());
        f.controller->appendGradient(0.1f, {0.5f, 0.5f}, 0.0f, false, false);
        f.controller->appendRadialGradient({0.5f, 0.5f}, 0.0f, 0.1f, 0.3f, 1.0f, false, false);  // the last one counts
        // Cancelling must drop the pending gradients from the working mask as well as from the
        // layer's mask.
        ASSERT_TRUE(f.controller->cancelStroke());
        f.controller->waitMask();
        EXPECT_EQ(maxOf(*f.layer->mask()), 0.0f);
        EXPECT_EQ(maxOf(*f.layer->workingMask()), 0.0f);
    }
    {
        GradientFixture f;
        ASSERT_TRUE(f.controller->startStroke());
        f.controller->appendRadialGradient({0.5f, 0.5f}, 0.0f, 0.1f, 0.3f, 1.0f, false, false);
        ASSERT_TRUE(f.controller->finishStroke());
        f.controller->waitMask();
        const BrushContext* main = f.controller->getBrushContext();
        // After the commit the snapshot equals the result, so a following stroke builds on this
        // gradient. The corner lies about 0.71 from the centre, beyond the outer radius 0.3, and
        // holds 1; the centre holds 0.
        EXPECT_TRUE(sameValues(*main->snapshotMask, *main->resultMask));
        EXPECT_EQ(f.layer->mask()->at(0, 0), 1.0f);
        EXPECT_EQ(f.layer->mask()->at(40, 40), 0.0f);
    }
}

}  // namespace
