/*
 * Tests the painting code under the controllers, mostly by calling BrushUtils directly on a
 * context. A point becomes evenly spaced dabs, each dab stamps a cached tip into the coverage
 * mask, and the result mask is worked out from the snapshot taken before the stroke, the coverage
 * and the brush mode. Finishing makes the result the new snapshot, while cancelling restores the
 * old one. Preview contexts do the same at a view's scale on buffers of their own. The last tests
 * cover the base controller, which reports a refusal from both its own context and the queue's.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/brush/BaseBrushController.h>
#include <vexa/brush/BrushQueue.h>
#include <vexa/brush/BrushUtils.h>
#include <vexa/brush/StrokeOperations.h>

#include "BrushTestSupport.h"

using namespace vexa;
using namespace brushtest;

namespace {

// Radius as a fraction of the shorter side, opacity, softness: a hard, opaque disc.
constexpr BrushSetting kHard{0.1f, 1.0f, 0.0f};

TEST(BrushUtils, DabsFallEveryStepAndCarryTheRemainder) {
    auto c = mainContext({100, 100});
    // Set by hand because no start operation runs here; without it no dabs are generated.
    c->strokeInProgress = true;
    // Step 0.6 · 0.1 = 0.06 of the shorter side.
    auto dabs = BrushUtils::generateStrokeBrushes({0.5f, 0.5f}, kHard, c.get());
    ASSERT_EQ(dabs.size(), 1u);  // the first point always paints
    EXPECT_TRUE(BrushUtils::generateStrokeBrushes({0.53f, 0.5f}, kHard, c.get()).empty());
    // The last dab is still at 0.5, as the point at 0.53 painted nothing. From there 0.15 / 0.06 =
    // 2.5 steps give dabs at 0.56 and 0.62 and leave half a step over.
    dabs = BrushUtils::generateStrokeBrushes({0.65f, 0.5f}, kHard, c.get());  // 2.5 steps
    ASSERT_EQ(dabs.size(), 2u);
    EXPECT_NEAR(dabs[0].x, 0.56f, 1e-5f);
    EXPECT_NEAR(dabs[1].x, 0.62f, 1e-5f);
    // Measured from the second dab, not from the point.
    EXPECT_TRUE(BrushUtils::generateStrokeBrushes({0.67f, 0.5f}, kHard, c.get()).empty());
    // 0.69 is 0.07 past the dab at 0.62, just over one step, so a single dab falls at 0.62 + 0.06
    // = 0.68.
    dabs = BrushUtils::generateStrokeBrushes({0.69f, 0.5f}, kHard, c.get());
    ASSERT_EQ(dabs.size(), 1u);
    EXPECT_NEAR(dabs[0].x, 0.68f, 1e-5f);

    // Through the stroke: a point closer than a step paints nothing and reports false.
    auto stroke = mainContext({100, 100});
    stroke->strokeInProgress = true;
    Rect changed;
    EXPECT_TRUE(BrushUtils::processStroke({0.5f, 0.5f}, kHard, stroke.get(), changed));
    EXPECT_FALSE(BrushUtils::processStroke({0.52f, 0.5f}, kHard, stroke.get(), changed));
    EXPECT_FALSE(stroke->success);
    // Measured from the dab at 0.5 the distance is 0.1, more than a step, though 0.08 of it came
    // after the refused point.
    EXPECT_TRUE(BrushUtils::processStroke({0.6f, 0.5f}, kHard, stroke.get(), changed));

    // Softness shortens the step: 0.6 · 0.1 · (1 − 0.52) = 0.0288.
    auto soft = mainContext({100, 100});
    soft->strokeInProgress = true;
    BrushUtils::generateStrokeBrushes({0.2f, 0.2f}, {0.1f, 1.0f, 1.0f}, soft.get());
    // 0.1 / 0.0288 = 3.47, so three dabs fit.
    EXPECT_EQ(BrushUtils::generateStrokeBrushes({0.2f, 0.3f}, {0.1f, 1.0f, 1.0f}, soft.get()).size(), 3u);
}

TEST(BrushUtils, RefusesDabsOutsideAStrokeAndSurvivesBadSettings) {
    auto c = mainContext({100, 100});
    const std::string err = stderrOf([&] { EXPECT_TRUE(BrushUtils::generateStrokeBrushes({0.5f, 0.5f}, kHard, c.get()).empty()); });
    EXPECT_EQ(occurrences(err, "Can't stroke! Stroke isn't beeing in progress!"), 1) << err;

    // A zero radius or a NaN point must not turn into an endless run of dabs.
    c->strokeInProgress = true;
    BrushUtils::generateStrokeBrushes({0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, c.get());
    // With no radius the step would be zero and the run would never end. The diagonal is 1.41
    // long, so a smallest step of 0.0024 or more stays within this limit.
    EXPECT_LE(BrushUtils::generateStrokeBrushes({1.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, c.get()).size(), 600u);
    EXPECT_TRUE(BrushUtils::generateStrokeBrushes({NAN, 0.5f}, kHard, c.get()).empty());
}

TEST(BrushUtils, TipRadiusAndProfile) {
    struct Case {
        Size canvas;
        float radius, softness;
        float inner, outer;
    };
    // The pixel radius r is the fraction times the shorter side, and softness s spreads it into r
    // · (1 − s) and r · (1 + s). In the second case r = 0.1 · 200 = 20 and s = 0.5, which gives 10
    // and 30.
    const Case cases[] = {
        {{100, 100}, 0.1f, 0.0f, 10, 10},
        {{300, 200}, 0.1f, 0.5f, 10, 30},   // the shorter side counts
        {{100, 100}, 0.001f, 0.0f, 1, 1},   // never below one pixel
        {{100, 100}, 0.1f, 1.0f, 0, 20},
    };
    for (const auto& k : cases) {
        auto c = mainContext(k.canvas);
        // The key reuses BrushSetting with other meanings: radius holds the inner radius in
        // pixels, opacity the outer radius, and softness the opacity. It must not be passed on as
        // an ordinary setting.
        const BrushSetting key = BrushUtils::makeBrushSettingInternal({k.radius, 0.7f, k.softness}, c.get());
        EXPECT_FLOAT_EQ(key.radius, k.inner);
        EXPECT_FLOAT_EQ(key.opacity, k.outer);
        EXPECT_FLOAT_EQ(key.softness, 0.7f);
    }

    auto c = mainContext({100, 100});
    const auto hard = BrushUtils::makeBrush({0.1f, 0.7f, 0.0f}, c.get());
    // The tip is 2 · 10 + 1 pixels wide with its centre at index 10, so column 19 is 9 away and
    // still full, while column 20 lies on the rim.
    ASSERT_EQ(hard->width(), 21);
    EXPECT_FLOAT_EQ(hard->at(10, 10), 0.7f);
    EXPECT_FLOAT_EQ(hard->at(19, 10), 0.7f);
    EXPECT_FLOAT_EQ(hard->at(20, 10), 0.0f);  // the rim is 0
    EXPECT_FLOAT_EQ(hard->at(0, 0), 0.0f);

    const auto soft = BrushUtils::makeBrush({0.1f, 1.0f, 1.0f}, c.get());
    ASSERT_EQ(soft->width(), 41);
    EXPECT_FLOAT_EQ(soft->at(20, 20), 1.0f);
    // Walking outwards from the centre, a soft tip may never grow stronger.
    for (int x = 21; x < 41; ++x) EXPECT_LE(soft->at(x, 20), soft->at(x - 1, 20));
    EXPECT_LT(soft->at(39, 20), 0.01f);

    // Cached per key: a second call with the same setting keeps the tip.
    EXPECT_TRUE(BrushUtils::createBrush(kHard, c.get()));
    // The pointer is kept to show that the second call leaves the very same tip in place and does
    // not build an equal one.
    const auto tip = c->brushTip;
    EXPECT_FALSE(BrushUtils::createBrush(kHard, c.get()));
    EXPECT_EQ(c->brushTip, tip);
    // Opacity is part of the key, so changing it alone builds a new tip.
    EXPECT_TRUE(BrushUtils::createBrush({0.1f, 0.5f, 0.0f}, c.get()));
}

// Paints one stroke of `points` on a fresh context over a snapshot.
std::shared_ptr<BaseBrushContext> painted(const MaskImage& snapshot, BrushMode mode, BrushSetting s, const std::vector<PointF>& points) {
    auto c = mainContext(snapshot.size());
    // Snapshot and result need separate buffers: the result is worked out from the snapshot, which
    // would change under the brush if the two were shared. The stroke is left open, so that
    // callers can finish or cancel it.
    c->snapshotMask = std::make_shared<MaskImage>(snapshot);
    c->resultMask = std::make_shared<MaskImage>(snapshot);
    c->brushMode = mode;
    c->strokeInProgress = true;
    for (const PointF& p : points) {
        Rect changed;
        BrushUtils::processStroke(p, s, c.get(), changed);
    }
    return c;
}

TEST(BrushUtils, BlendModes) {
    const Size canvas{60, 60};
    std::vector<PointF> scribble;
    // Sixty points that keep returning to the same small triangle, so its pixels are covered many
    // times within one stroke.
    for (int i = 0; i < 20; ++i) scribble.insert(scribble.end(), {{0.45f, 0.5f}, {0.55f, 0.5f}, {0.5f, 0.56f}});
    const BrushSetting half{0.2f, 0.5f, 0.5f};

    // Paint with opacity 0.5 over nothing never goes above 0.5, however often it passes.
    auto c = painted(MaskImage(canvas, 0.0f), BrushModePaint, half, scribble);
    EXPECT_LE(maxOf(*c->resultMask), 0.5f + 1e-6f);
    EXPECT_GT(maxOf(*c->resultMask), 0.49f);

    // Erase over a full snapshot gives 1 − coverage.
    c = painted(MaskImage(canvas, 1.0f), BrushModeErase, {0.2f, 1.0f, 0.5f}, scribble);
    for (int64_t i = 0; i < c->resultMask->area(); ++i)
        ASSERT_NEAR(c->resultMask->data()[i], 1.0f - c->coverageMask->data()[i], 1e-6f);
    EXPECT_LT(minOf(*c->resultMask), 0.01f);

    // Towards one half: low values rise to at most 0.5, high ones fall to at least 0.5.
    MaskImage bands(canvas, 0.0f);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) bands.at(x, y) = x < 20 ? 0.2f : x < 40 ? 0.5f : 0.8f;
    // A radius of 0.5 · 60 = 30 pixels around (30, 30) reaches all three bands, and the samples at
    // columns 10 and 50 are 20 away. At full opacity each band must land exactly on one half.
    c = painted(bands, BrushModeTowardsHalf, {0.5f, 1.0f, 0.0f}, {{0.5f, 0.5f}});
    EXPECT_FLOAT_EQ(c->resultMask->at(10, 30), 0.5f);
    EXPECT_FLOAT_EQ(c->resultMask->at(30, 30), 0.5f);
    EXPECT_FLOAT_EQ(c->resultMask->at(50, 30), 0.5f);
    c = painted(bands, BrushModeTowardsHalf, half, scribble);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            // At half opacity a value may stop on the way, but it must not cross 0.5. A snapshot
            // value of 0.5 falls to the second branch, where both bounds together force it to stay
            // 0.5.
            const float v = c->resultMask->at(x, y), s = bands.at(x, y);
            if (s < 0.5f) ASSERT_TRUE(v >= s && v <= 0.5f) << x << "," << y;
            else ASSERT_TRUE(v <= s && v >= 0.5f) << x << "," << y;
        }
}

TEST(BrushUtils, OpacityZeroAndDabsOutsideChangeNothing) {
    MaskImage snapshot(Size(40, 40), 0.3f);
    // A hard and a soft tip. With opacity 0 a division by the opacity would give NaN or infinity,
    // which is what the finiteness checks below look for.
    for (const BrushSetting s : {BrushSetting{0.2f, 0.0f, 0.0f}, BrushSetting{0.2f, 0.0f, 1.0f}}) {
        auto c = painted(snapshot, BrushModePaint, s, {{0.5f, 0.5f}, {0.7f, 0.5f}});
        EXPECT_TRUE(sameValues(*c->resultMask, snapshot));
        EXPECT_TRUE(allFinite(*c->coverageMask));
        EXPECT_TRUE(allFinite(*c->resultMask));
    }
    auto c = mainContext({40, 40});
    c->strokeInProgress = true;
    // Filled with a nonzero rectangle, so that the test sees it being reset. The stroke still
    // reports true, because a dab was made even though it missed the canvas.
    Rect changed{1, 2, 3, 4};
    EXPECT_TRUE(BrushUtils::processStroke({5.0f, 5.0f}, kHard, c.get(), changed));
    EXPECT_EQ(changed, RectZero);
    EXPECT_EQ(c->resultRect, RectZero);
    EXPECT_EQ(maxOf(*c->resultMask), 0.0f);
}

TEST(BrushUtils, FinishCommitsAndCancelRollsBack) {
    Rect reported;
    auto c = painted(MaskImage(Size(50, 50), 0.0f), BrushModePaint, kHard, {{0.3f, 0.3f}, {0.6f, 0.6f}});
    c->updateListener = [&](Rect r) { reported = r; };
    // Kept now, since finishing clears the context's own rectangle.
    const Rect stroke = c->resultRect;
    ASSERT_FALSE(stroke.isEmpty());
    auto cancelled = std::make_shared<BaseBrushContext>(*c);
    // Copying a context shares its masks. Without copies of their own, finishing the first context
    // would clear the coverage and overwrite the snapshot that the second needs for its cancel.
    cancelled->resultMask = std::make_shared<MaskImage>(*c->resultMask);
    cancelled->snapshotMask = std::make_shared<MaskImage>(*c->snapshotMask);
    cancelled->coverageMask = std::make_shared<MaskImage>(*c->coverageMask);

    BrushUtils::processFinishStroke(c.get());
    EXPECT_FALSE(c->strokeInProgress);
    // Once committed, the snapshot equals the result and the coverage is empty, so the next stroke
    // builds on this one.
    EXPECT_TRUE(sameValues(*c->snapshotMask, *c->resultMask));
    EXPECT_EQ(maxOf(*c->coverageMask), 0.0f);
    EXPECT_GT(maxOf(*c->resultMask), 0.9f);
    EXPECT_EQ(c->resultRect, RectZero);

    Rect restored;
    EXPECT_TRUE(BrushUtils::processCancelStroke(cancelled.get(), restored));
    EXPECT_EQ(restored, stroke);
    EXPECT_EQ(reported, stroke);
    EXPECT_EQ(maxOf(*cancelled->resultMask), 0.0f);
    EXPECT_EQ(maxOf(*cancelled->coverageMask), 0.0f);
    // The first cancel has ended the stroke, so a second one has nothing to roll back and must be
    // refused.
    const std::string err = stderrOf([&] { EXPECT_FALSE(BrushUtils::processCancelStroke(cancelled.get(), restored)); });
    EXPECT_EQ(occurrences(err, "Can't cancel stroke! Itsn't already beeing in progress!"), 1);
}

TEST(BrushUtils, InconsistentBuffersAreRefused) {
    auto c = mainContext({40, 40});
    // A coverage of 10 by 10 beside masks of 40 by 40. The stroke must be refused before any pixel
    // is written, which the zero result confirms.
    c->coverageMask = std::make_shared<MaskImage>(Size(10, 10), 0.0f);
    c->strokeInProgress = true;
    Rect changed;
    const std::string err = stderrOf([&] { EXPECT_FALSE(BrushUtils::processStroke({0.5f, 0.5f}, kHard, c.get(), changed)); });
    EXPECT_EQ(occurrences(err, "Incosistence in buffers sizes."), 1);
    EXPECT_FALSE(c->success);
    EXPECT_EQ(maxOf(*c->resultMask), 0.0f);
}

TEST(BrushUtils, PreviewContextPaintsAtTheViewScale) {
    auto main = mainContext({100, 100});
    auto view = main->copyPreviewContext(canvasAt({100, 100}, {50, 50}));
    ASSERT_EQ(view->resultMask->size(), Size(50, 50));
    view->strokeInProgress = true;
    Rect changed;
    ASSERT_TRUE(BrushUtils::processStroke({0.5f, 0.5f}, {0.1f, 1.0f, 0.0f}, view.get(), changed));
    // A disc of radius 10 canvas pixels is one of about 5 view pixels around (25, 25).
    EXPECT_GT(view->resultMask->at(25, 25), 0.9f);
    // Eight view pixels from the centre, outside the disc of 5 but inside one of 10, so this fails
    // if the radius is not scaled to the view.
    EXPECT_EQ(view->resultMask->at(25, 33), 0.0f);
    EXPECT_TRUE(changed.width >= 9 && changed.width <= 12) << changed.width;
    EXPECT_EQ(maxOf(*main->resultMask), 0.0f);
}

TEST(BrushUtils, MaskPreviewShowsPendingOperationsAndLeavesTheQueue) {
    auto context = mainContext({64, 64});
    auto queue = std::make_shared<BrushQueue>(context, false);
    queue->setSuspended(true);
    queue->pushOperation(std::make_shared<StartStrokeOperation>());
    queue->pushOperation(std::make_shared<StrokeOperation>(kHard, PointF{0.5f, 0.5f}));
    // The preview runs the two pending operations on a copy of the context. The queue keeps both,
    // and its own context has neither the paint nor the open stroke.
    const auto preview = BrushUtils::getMaskPreview(queue, canvasAt({64, 64}, {32, 32}));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), Size(32, 32));
    EXPECT_GT(preview->at(16, 16), 0.9f);
    EXPECT_EQ(maxOf(*context->resultMask), 0.0f);
    EXPECT_FALSE(context->strokeInProgress);
    EXPECT_EQ(queue->getOperationsCount(), 2u);
    queue->setSuspended(false);
    queue->wait();
    EXPECT_GT(context->resultMask->at(32, 32), 0.9f);
}

TEST(BrushContext, CopiesShareOrDuplicateBuffers) {
    auto c = mainContext({8, 8});
    // The copy constructor shares the mask buffers, so a write through one context shows in the
    // other; copy() duplicates them.
    BaseBrushContext shared(*c);
    shared.resultMask->at(1, 1) = 0.25f;
    EXPECT_EQ(c->resultMask->at(1, 1), 0.25f);
    auto deep = c->copy();
    deep->resultMask->at(2, 2) = 0.5f;
    EXPECT_EQ(c->resultMask->at(2, 2), 0.0f);

    auto empty = std::make_shared<BaseBrushContext>();
    // There is no result mask to resample, so the conversion reports that and leaves the rectangle
    // as it is, yet the context still becomes a preview.
    empty->resultRect = {1, 2, 3, 4};
    const std::string err = stderrOf([&] { empty->convertToPreviewContext(canvasAt({8, 8}, {4, 4})); });
    EXPECT_EQ(occurrences(err, "Result buffer should be not nullptr"), 1);
    EXPECT_TRUE(empty->isPreview);
    EXPECT_EQ(empty->resultRect, Rect(1, 2, 3, 4));
    EXPECT_FALSE(empty->snapshotMask);
}

TEST(BrushContext, PreviewConversionMapsTheDirtyRectangles) {
    auto c = mainContext({200, 100});
    c->resultRect = {100, 40, 20, 10};
    // A panned view at half scale: region origin (50, 20).
    ImageTransformSettings s = canvasAt({200, 100}, {50, 25});
    s.roi = {50, 20, 100, 50};
    auto view = c->copyPreviewContext(s);
    // (100 − 50) / 2 = 25, (40 − 20) / 2 = 10; the rectangle grows a pixel for the resampling.
    EXPECT_EQ(view->resultRect, Rect(24, 9, 12, 7));
    // An empty rectangle is not grown; a pixel on each side would turn it into a false dirty area
    // of 2 by 2.
    EXPECT_EQ(view->coverageRect, RectZero);
}

TEST(BaseBrushController, RefusesAZeroSize) {
    std::unique_ptr<BaseBrushController> refused;
    const std::string err = stderrOf([&] { refused = std::make_unique<BaseBrushController>(Size(0, 0)); });
    EXPECT_EQ(occurrences(err, "Can't create BaseBrushController with zero size!"), 1);
    // The constructor does not throw: a refused controller exists without a queue, turns down
    // strokes and must still be destroyed cleanly, as the reset checks.
    EXPECT_FALSE(refused->getQueue());
    EXPECT_FALSE(refused->startStroke());
    refused.reset();

    // A size with one zero side is accepted, unlike one with both sides zero.
    BaseBrushController thin(Size(0, 5));
    EXPECT_TRUE(thin.getQueue());
    EXPECT_EQ(thin.getCanvasSize(), Size(0, 5));
    EXPECT_TRUE(thin.startStroke());
    EXPECT_TRUE(thin.finishStroke());
}

TEST(BaseBrushController, RefusalsAreReportedOncePerContext) {
    BaseBrushController controller(Size(40, 40));
    EXPECT_FALSE(controller.stroke(std::vector<PointF>{}, kHard));
    EXPECT_EQ(controller.getQueue()->getOperationsCount(), 0u);
    // Two messages are expected, one from the controller's context during the call and one from
    // the queue's when the worker runs the same operation. The wait sits inside the capture so
    // that the worker's message is caught too.
    const std::string cancel = stderrOf([&] {
        EXPECT_FALSE(controller.cancelStroke());
        controller.waitMask();
    });
    EXPECT_EQ(occurrences(cancel, "Can't cancel stroke! Itsn't already beeing in progress!"), 2);
    ASSERT_TRUE(controller.startStroke());
    const std::string twice = stderrOf([&] {
        EXPECT_FALSE(controller.startStroke());
        controller.waitMask();
    });
    EXPECT_EQ(occurrences(twice, "Can't start stroke! It's already beeing in progress!"), 2) << twice;

    const std::string mode = stderrOf([&] {
        controller.setBrushMode(BrushModeErase);
        controller.waitMask();
    });
    EXPECT_EQ(occurrences(mode, "Can't change brush mode while stoke is beeing processed!"), 2);
    // The refused mode must reach neither context, or painting on screen and in the full mask
    // would differ.
    EXPECT_EQ(controller.getBrushMode(), BrushModePaint);
    EXPECT_EQ(controller.getQueue()->getContext()->brushMode, BrushModePaint);
    EXPECT_TRUE(controller.finishStroke());
    controller.setBrushMode(BrushModeErase);
    // The controller's mode changes at once, but the queue's context changes when the worker gets
    // to it, so the wait has to come before the checks.
    controller.waitMask();
    EXPECT_EQ(controller.getBrushMode(), BrushModeErase);
    EXPECT_EQ(controller.getQueue()->getContext()->brushMode, BrushModeErase);
}

}  // namespace
