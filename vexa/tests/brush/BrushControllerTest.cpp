/*
 * Follows brush strokes from a controller into the mask of the layer it is attached to. A stroke
 * shows up in two places: the layer's working mask, at the scale of the current view, and the full
 * mask, which a background worker fills in later. Tests therefore call waitMask before reading the
 * full mask, or suspend the worker to prove that views, previews and thumbnails do not depend on
 * it. The controller's lifetime matters too: it attaches on construction, and on destruction it
 * detaches, drops a mask that was never painted and writes the density into one that stays.
 */
#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <vexa/brush/BrushController.h>
#include <vexa/brush/MaskGradientOperations.h>
#include <vexa/layers/AdjustmentLayer.h>

#include "BrushTestSupport.h"

using namespace vexa;
using namespace brushtest;

namespace {

constexpr Size kCanvas{100, 100};
// Radius, opacity and softness. On the 100 pixel canvas this is a hard disc of radius 10, so a dab
// at (30, 30) cannot reach (80, 80).
constexpr BrushSetting kDab{0.1f, 1.0f, 0.0f};

// A layer shown at half the canvas's scale.
std::shared_ptr<AdjustmentLayer> viewedLayer(bool withMask, float value = 0.0f) {
    auto layer = std::make_shared<AdjustmentLayer>(0);
    layer->setTransform(canvasAt(kCanvas, {50, 50}));
    if (withMask) layer->createMaskWithSize(kCanvas, value);
    return layer;
}

// One complete stroke. The full mask may still lack it on return, so callers wait before reading
// that mask. A failed ASSERT here leaves this helper and not the calling test.
void paintDab(BrushController& c, PointF p) {
    ASSERT_TRUE(c.startStroke());
    c.stroke(p, kDab);
    ASSERT_TRUE(c.finishStroke());
}

TEST(BrushController, AttachesToTheLayerAndRemovesAnUnchangedMaskItMade) {
    auto layer = viewedLayer(false);
    {
        BrushController controller(layer, kCanvas, false);
        EXPECT_EQ(layer->brushController(), &controller);
        ASSERT_TRUE(layer->hasMask());
        // The new mask is all zero, which would hide the adjustment if it counted, so its use
        // stays off until something changes it.
        EXPECT_FALSE(layer->isUseMask());
        EXPECT_EQ(maxOf(*layer->mask()), 0.0f);
    }
    EXPECT_EQ(layer->brushController(), nullptr);
    EXPECT_FALSE(layer->hasMask());
    EXPECT_TRUE(layer->isUseMask());

    // The layer owned this mask before the controller came, so it must stay although nothing was
    // painted on it.
    auto kept = viewedLayer(true, 1.0f);
    { BrushController controller(kept, kCanvas, false); }
    EXPECT_TRUE(kept->hasMask());
}

TEST(BrushController, RefusesANullLayerAndAZeroSize) {
    const std::string err = stderrOf([] { BrushController c(nullptr, kCanvas, false); });
    EXPECT_EQ(occurrences(err, "Can't create BrushController with layer equals null!"), 1);
    auto layer = viewedLayer(false);
    const std::string zero = stderrOf([&] {
        BrushController c(layer, Size(0, 0), false);
        EXPECT_FALSE(c.startStroke());
    });
    // Both messages are expected: the base class refuses the size first, then the derived
    // constructor refuses as well and leaves the layer without a mask or a controller.
    EXPECT_EQ(occurrences(zero, "Can't create BaseBrushController with zero size!"), 1);
    EXPECT_EQ(occurrences(zero, "Can't create BrushController with zero size!"), 1);
    EXPECT_FALSE(layer->hasMask());
    EXPECT_EQ(layer->brushController(), nullptr);
}

TEST(BrushController, FirstStrokesOnAnUntouchedMask) {
    {  // Paint: mask use goes on and only the painted spot shows.
        auto layer = viewedLayer(false);
        BrushController c(layer, kCanvas, false);
        paintDab(c, {0.3f, 0.3f});
        EXPECT_TRUE(layer->isUseMask());
        c.waitMask();
        EXPECT_GT(layer->mask()->at(30, 30), 0.9f);
        EXPECT_EQ(layer->mask()->at(80, 80), 0.0f);
        const auto working = layer->workingMask();
        ASSERT_TRUE(working);
        // The view halves the canvas, so the dab at canvas (30, 30) appears at (15, 15) in the
        // working mask.
        EXPECT_EQ(working->size(), Size(50, 50));
        EXPECT_GT(working->at(15, 15), 0.9f);
    }
    {  // Erase starts from a full mask.
        auto layer = viewedLayer(false);
        BrushController c(layer, kCanvas, false);
        c.setBrushMode(BrushModeErase);
        paintDab(c, {0.3f, 0.3f});
        c.waitMask();
        EXPECT_LT(layer->mask()->at(30, 30), 0.1f);
        EXPECT_EQ(layer->mask()->at(80, 80), 1.0f);
        EXPECT_EQ(layer->workingMask()->at(40, 40), 1.0f);
    }
    {  // Cancelling the first stroke returns to untouched, and the mask goes again at the end.
        auto layer = viewedLayer(false);
        {
            BrushController c(layer, kCanvas, false);
            c.setBrushMode(BrushModeErase);
            ASSERT_TRUE(c.startStroke());
            c.stroke(PointF{0.3f, 0.3f}, kDab);
            EXPECT_TRUE(layer->isUseMask());
            ASSERT_TRUE(c.cancelStroke());
            // Checked before the wait: the flag goes back within cancelStroke itself, while the
            // pixels may follow later.
            EXPECT_FALSE(layer->isUseMask());
            c.waitMask();
            EXPECT_EQ(maxOf(*layer->mask()), 0.0f);
            EXPECT_EQ(maxOf(*layer->workingMask()), 0.0f);
        }
        EXPECT_FALSE(layer->hasMask());
        EXPECT_TRUE(layer->isUseMask());
    }
}

TEST(BrushController, InvertFillAndClear) {
    auto layer = viewedLayer(false);
    BrushController c(layer, kCanvas, false);
    c.invert();  // the untouched mask shows everything, so its inverse shows nothing
    c.waitMask();
    EXPECT_TRUE(layer->isUseMask());
    EXPECT_EQ(maxOf(*layer->mask()), 0.0f);
    c.invert();
    c.waitMask();
    EXPECT_EQ(minOf(*layer->mask()), 1.0f);
    EXPECT_EQ(minOf(*layer->workingMask()), 1.0f);
    c.clear();
    c.waitMask();
    EXPECT_EQ(maxOf(*layer->mask()), 0.0f);
    c.setFill();
    c.waitMask();
    EXPECT_EQ(minOf(*layer->mask()), 1.0f);
    EXPECT_EQ(minOf(*layer->workingMask()), 1.0f);
}

TEST(BrushController, MaskCommandsAreRefusedDuringAStroke) {
    // A quarter is a value that each refused command would alter: filling gives 1, inverting 0.75
    // and clearing 0. Finding 0.25 as both minimum and maximum shows that none of them ran.
    auto layer = viewedLayer(true, 0.25f);
    BrushController c(layer, kCanvas, false);
    ASSERT_TRUE(c.startStroke());
    const std::string err = stderrOf([&] {
        c.setFill();
        c.invert();
        c.clear();
    });
    EXPECT_EQ(occurrences(err, "Can't fill while stoke is beeing processed!"), 1);
    EXPECT_EQ(occurrences(err, "Can't invert while stoke is beeing processed!"), 1);
    EXPECT_EQ(occurrences(err, "Can't clear while stoke is beeing processed!"), 1);
    ASSERT_TRUE(c.finishStroke());
    c.waitMask();
    EXPECT_EQ(minOf(*layer->mask()), 0.25f);
    EXPECT_EQ(maxOf(*layer->mask()), 0.25f);
}

TEST(BrushController, CropRelativeStrokesLandInTheCrop) {
    auto layer = std::make_shared<AdjustmentLayer>(0);
    ImageTransformSettings view;
    view.size = kCanvas;
    view.crop.rect = {20, 10, 40, 30};
    view.roi = {0, 0, 40, 30};
    // The view shows exactly the crop at full scale, so a canvas point becomes a view point by
    // subtracting (20, 10): canvas (40, 25) is (20, 15) in the working mask.
    view.finalSize = {40, 30};
    layer->setTransform(view);
    BrushController c(layer, kCanvas, true);
    paintDab(c, {0.5f, 0.5f});
    c.waitMask();
    // The crop's centre, (20 + 20, 10 + 15), not the canvas's.
    EXPECT_GT(layer->mask()->at(40, 25), 0.9f);
    EXPECT_EQ(layer->mask()->at(50, 50), 0.0f);
    // The radius is a fraction of the crop's shorter side: 0.1 · 30 = 3 pixels.
    EXPECT_EQ(layer->mask()->at(45, 25), 0.0f);
    EXPECT_GT(layer->workingMask()->at(20, 15), 0.9f);
}

TEST(BrushController, AViewChangeShowsWhatTheWorkerHasNotRun) {
    auto layer = viewedLayer(true, 0.0f);
    BrushController c(layer, kCanvas, false);
    // From here the dab stays in the queue, so whatever shows it below must have replayed the
    // pending operations or painted on a context of its own.
    c.setMaskProcessingSuspended(true);
    paintDab(c, {0.6f, 0.4f});
    auto copy = layer->copy();
    ASSERT_TRUE(copy->brushQueue());

    // The new view is a quarter of the canvas, which puts the dab at canvas (60, 40) on (15, 10).
    layer->setTransform(canvasAt(kCanvas, {25, 25}));
    const auto working = layer->workingMask();
    ASSERT_TRUE(working);
    EXPECT_EQ(working->size(), Size(25, 25));
    EXPECT_GT(working->at(15, 10), 0.9f);
    const auto preview = copy->brushQueue()->getMaskPreview(canvasAt(kCanvas, {100, 100}));
    ASSERT_TRUE(preview);
    EXPECT_GT(preview->at(60, 40), 0.9f);
    // The worker has not run: the queue's own context, the layer's full mask, is untouched.
    EXPECT_EQ(maxOf(*layer->mask()), 0.0f);
    EXPECT_FALSE(c.getBrushContext()->strokeInProgress);
    EXPECT_TRUE(c.isMaskProcessingSuspended());
    // The worker takes nothing while suspended, so it has to be resumed before the wait.
    c.setMaskProcessingSuspended(false);
    c.waitMask();
    EXPECT_GT(layer->mask()->at(60, 40), 0.9f);
    // The copy's working mask comes from the queue too.
    EXPECT_GT(copy->workingMask()->at(30, 20), 0.9f);
}

TEST(BrushController, ThumbnailAndPreviewsComeFromThePaintingContext) {
    auto layer = viewedLayer(true, 0.0f);
    BrushController c(layer, kCanvas, false);
    c.setMaskProcessingSuspended(true);
    ASSERT_TRUE(c.startStroke());
    // A band of radius 20 along the middle row, covering canvas rows 30 to 70. In the 20 pixel
    // preview, five times smaller, that is rows 6 to 14: row 10 is painted and row 1 is not.
    c.stroke(std::vector<PointF>{{0.2f, 0.5f}, {0.8f, 0.5f}}, {0.2f, 1.0f, 0.0f});
    ASSERT_TRUE(c.finishStroke());
    const auto thumbnail = layer->maskThumbnail();
    ASSERT_TRUE(thumbnail);
    EXPECT_GT(thumbnail->at(thumbnail->width() / 2, thumbnail->height() / 2), 0.9f);
    const auto preview = layer->maskPreviewForTransform(canvasAt(kCanvas, {20, 20}));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), Size(20, 20));
    EXPECT_GT(preview->at(10, 10), 0.9f);
    EXPECT_EQ(preview->at(10, 1), 0.0f);
    c.setMaskProcessingSuspended(false);
}

// A render reads the painted mask on its own thread through a copy of the main context; the
// controller's end must not write to that context meanwhile (the thread sanitizer's case).
TEST(BrushController, ItsEndWhileARenderCopiesThePaintedMaskLeavesTheCopyWhole) {
    auto layer = viewedLayer(true, 0.0f);
    auto controller = std::make_unique<BrushController>(layer, kCanvas, false);
    paintDab(*controller, {0.5f, 0.5f});
    controller->waitMask();
    std::atomic<bool> ended{false};
    std::atomic<int> reads{0}, painted{0};
    std::thread render([&] {
        // Reading goes on until the controller has ended, and for at least 20 reads even if that
        // happens at once, so that some reads can fall before, during and after the destruction.
        while (!ended || reads < 20) {
            const auto thumbnail = layer->maskThumbnail();
            if (thumbnail && thumbnail->at(thumbnail->width() / 2, thumbnail->height() / 2) > 0.9f) ++painted;
            ++reads;
        }
    });
    while (reads == 0) std::this_thread::yield();
    controller.reset();
    ended = true;
    render.join();
    // Equality means that not one read came back empty or with an unpainted centre.
    EXPECT_EQ(painted.load(), reads.load());
    const auto after = layer->maskThumbnail();
    ASSERT_TRUE(after);
    EXPECT_GT(after->at(after->width() / 2, after->height() / 2), 0.9f);
}

TEST(BrushController, DensityShowsBetweenStrokesAndReachesTheMaskAtTheEnd) {
    auto layer = viewedLayer(true, 0.0f);
    {
        BrushController c(layer, kCanvas, false);
        paintDab(c, {0.5f, 0.5f});
        c.setMaskSetting({50.0f, 0.0f});
        // The same pointer is read at each later step, so the checks also show that the working
        // mask is rewritten in place.
        const auto working = layer->workingMask();
        EXPECT_FLOAT_EQ(working->at(2, 2), 0.5f);  // 1 − (1 − 0) / 2
        EXPECT_GT(working->at(25, 25), 0.95f);
        ASSERT_TRUE(c.startStroke());
        EXPECT_EQ(working->at(2, 2), 0.0f);  // raw while painting
        ASSERT_TRUE(c.finishStroke());
        c.forceDensityFeatherApplying();
        EXPECT_FLOAT_EQ(working->at(2, 2), 0.5f);
        c.waitMask();
        EXPECT_EQ(layer->mask()->at(2, 2), 0.0f);  // the full mask stays raw while editing
    }
    // Ending the controller writes the density into the full mask: the unpainted 0 becomes 1 − (1
    // − 0) / 2 = 0.5.
    EXPECT_FLOAT_EQ(layer->mask()->at(2, 2), 0.5f);
}

}  // namespace
