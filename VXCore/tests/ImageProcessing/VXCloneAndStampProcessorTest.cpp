/*
 * Drives the clone-and-stamp processor from coordinate conversion through stroke batching to the
 * delivered images and the final layer. Input is recorded as entries and worked off on the
 * processor's queue, and results come back through the main loop, so tests settle both before they
 * look. Suspending the queue freezes that path, which makes waiting, replaced and orphaned work
 * visible.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <vexa/layers/ImageLayer.h>

#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/tests/ImageProcessing/CloneAndStampFixture.h"

using namespace vxtest;

namespace {

using CloneAndStampTest = CloneAndStampFixture;

TEST(CloneAndStampCoordinates, PointsRegionsAndChangedRectangles) {
    struct Case {
        double y;
        int cloneRow, stampRow;
    };
    // With height 100 the clone row is 99 minus the whole part of y, and the stamp row is the
    // whole part of 100 - y. They differ by one for whole y (10 gives 89 and 90) and agree for
    // fractions (10.3 gives 89 twice). At y = 0 the stamp row is 100, one past the last row. The x
    // of 7.9 is cut to 7, not rounded.
    for (const Case& c : {Case{10, 89, 90}, Case{10.3, 89, 89}, Case{0, 99, 100}, Case{99.5, 0, 0}}) {
        EXPECT_EQ(VXCloneAndStampProcessor::engineClonePoint({7.9, c.y}, 100), (vexa::Point{7, c.cloneRow})) << c.y;
        EXPECT_EQ(VXCloneAndStampProcessor::engineStampPoint({7.9, c.y}, 100), (vexa::Point{7, c.stampRow})) << c.y;
    }
    // Changed rectangles go from a top-left to a bottom-left origin; all of the output is zero.
    EXPECT_EQ(VXCloneAndStampProcessor::updateRectFromEngine({10, 20, 30, 40}, {100, 200}), (ns::Rect{10, 140, 30, 40}));
    EXPECT_EQ(VXCloneAndStampProcessor::updateRectFromEngine({0, 0, 100, 200}, {100, 200}), ns::Rect{});
    // The way back flips again: 200 - 140 - 40 = 20.
    EXPECT_EQ(VXCloneAndStampProcessor::engineUpdateRect({10, 140, 30, 40}, {100, 200}), (vexa::Rect{10, 20, 30, 40}));
    // An empty rectangle stays empty here, although the opposite direction turns the full output
    // into an empty one; the two are not inverses for that value.
    EXPECT_EQ(VXCloneAndStampProcessor::engineUpdateRect({}, {100, 200}), vexa::Rect{});
}

TEST_F(CloneAndStampTest, PointsReachTheEngineInItsOwnForm) {
    EXPECT_EQ(processor_->canvasSize(), (ns::Size{kWidth, kHeight}));
    // The same flip for a region: 100 - 10 - 30 = 60, with x and the size unchanged.
    EXPECT_EQ(processor_->vexaRoiFromRoi({5, 10, 20, 30}), (vexa::RectF{5, 60, 20, 30}));
    EXPECT_EQ(processor_->roiFromVexaRoi({5, 60, 20, 30}), (ns::Rect{5, 10, 20, 30}));
    processor_->setClonePoint({5, 10});
    // Ends the run-loop pass so that the two points are registered as two history steps.
    endPass();
    processor_->setStampPoint({5, 10});
    settle();
    EXPECT_EQ(processor_->controller()->getClonePoint(), (vexa::Point{5, 89}));
    EXPECT_EQ(processor_->controller()->getStampPoint(), (vexa::Point{5, 90}));
    EXPECT_EQ(ids(), (std::vector<std::string>{"SetClonePoint", "SetStampPoint"}));
    EXPECT_EQ(steps(), (std::vector<std::string>{"Clone point updated", "Brush stroke with new Stamp point"}));
    EXPECT_EQ(posts_, (std::vector<std::string>{VXCloneAndStampClonePointUpdated, VXCloneAndStampStampPointUpdated}));
    // The same point again: nothing at all.
    processor_->setClonePoint({5, 10});
    EXPECT_EQ(ids().size(), 2u);
    EXPECT_EQ(steps().size(), 2u);
    EXPECT_EQ(posts_.size(), 2u);
    // Two points alone paint nothing, so there is nothing to apply yet.
    EXPECT_FALSE(processor_->enoughChangesForApply());
}

TEST_F(CloneAndStampTest, PointsBatchByATenthOfASecond) {
    // With the queue stopped, a batch stays in flight and the waiting entries can be counted.
    processor_->queue()->setSuspended(true);
    processor_->beginStroke();
    // Offsets in seconds from 10.0. The first three lie within 0.1 s of the first entry and form
    // one batch; 0.20 lies outside and stays behind.
    for (double t : {0.0, 0.05, 0.09, 0.20}) {
        ns::Dictionary entry = VXCloneAndStampProcessor::strokePointInfoForRelativePoint(0.5, 0.5, 0.1, 100, 0);
        entry["date"] = ns::Date(10.0 + t);
        processor_->strokeStack().push_back(entry);
    }
    processor_->processStrokeStackIfNeeded();
    EXPECT_EQ(processor_->strokeStack().size(), 1u) << "the first three go as one batch";
    ASSERT_TRUE(processor_->strokeOperation());
    // One batch in flight holds the next back.
    processor_->processStrokeStackIfNeeded();
    EXPECT_EQ(processor_->strokeStack().size(), 1u);
    processor_->queue()->setSuspended(false);
    settle();
    EXPECT_TRUE(processor_->strokeStack().empty()) << "the finished batch sends the next";

    // A preview dab sends everything waiting first.
    processor_->queue()->setSuspended(true);
    // The first update leaves at once as the batch in flight, so the other two wait: 3 - 1 = 2.
    for (int i = 0; i < 3; ++i) processor_->updateAtRelativePoint(0.5, 0.5, 0.1, 100, 0);
    EXPECT_EQ(processor_->strokeStack().size(), 2u);
    processor_->previewAtRelativePoint(0.5, 0.5, 0.1, 100, 0);
    EXPECT_TRUE(processor_->strokeStack().empty());
    processor_->queue()->setSuspended(false);
}

TEST_F(CloneAndStampTest, AStrokeIsRecordedAndDeliversItsChangedPart) {
    processor_->updateResult();
    settle();
    ASSERT_EQ(results_.size(), 1u);
    // An empty rectangle stands for the whole output, which is why the image has the full canvas
    // size.
    EXPECT_EQ(results_[0].rect, ns::Rect{});
    ASSERT_TRUE(results_[0].image);
    EXPECT_EQ(results_[0].image->size(), (ns::Size{kWidth, kHeight}));
    ASSERT_EQ(originals_.size(), 1u);
    ASSERT_TRUE(originals_[0]);
    EXPECT_EQ(originals_[0]->size(), (ns::Size{kWidth, kHeight}));
    ASSERT_EQ(previews_.size(), 1u);
    EXPECT_TRUE(previews_[0].image);

    results_.clear(), previews_.clear(), posts_.clear();
    processor_->setClonePoint({10, 50});
    endPass();
    processor_->setStampPoint({40, 50});
    endPass();
    EXPECT_FALSE(processor_->enoughChangesForApply());
    // Taken as a baseline, since setting the two points has already registered steps.
    const auto before = steps().size();
    processor_->beginStroke();
    // Beginning a stroke is enough; no dab has to be painted first.
    EXPECT_TRUE(processor_->enoughChangesForApply());
    endPass();
    EXPECT_EQ(steps().size(), before + 1);
    EXPECT_EQ(steps().back(), "Brush stroke");
    processor_->updateAtRelativePoint(0.6, 0.5, 0.1, 100, 0);
    settle();
    processor_->endStroke();
    settle();
    EXPECT_EQ(steps().size(), before + 1) << "ending a stroke registers nothing";
    EXPECT_EQ(ids(), (std::vector<std::string>{"SetClonePoint", "SetStampPoint", "BeginStroke", "BrushAtPoint", "EndStroke"}));
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_NE(results_[0].rect, ns::Rect{}) << "only the changed part";
    ASSERT_TRUE(results_[0].image);
    // The image is cropped to the changed rectangle, so its size must match that rectangle and not
    // the canvas.
    EXPECT_EQ(results_[0].image->size(), results_[0].rect.size);
    ASSERT_EQ(previews_.size(), 1u);
    EXPECT_TRUE(previews_[0].image);
    EXPECT_EQ(posts_.back(), VXCloneAndStampBeginDraw);
    const auto full = fullResult();
    ASSERT_TRUE(full);
    EXPECT_FALSE(same(*full, *ramp()));
}

TEST_F(CloneAndStampTest, ANewRefreshOrDabOvertakesThePendingOne) {
    // Four requests pile up while nothing can run. The newer of each kind replaces the older,
    // leaving one refresh and one dab; only the refresh delivers an original, hence one original
    // but two results.
    processor_->queue()->setSuspended(true);
    processor_->updateResult();
    processor_->updateResult();
    processor_->previewAtRelativePoint(0.5, 0.5, 0.1, 100, 0);
    processor_->previewAtRelativePoint(0.6, 0.5, 0.1, 100, 0);
    processor_->queue()->setSuspended(false);
    settle();
    EXPECT_EQ(originals_.size(), 1u);
    EXPECT_EQ(results_.size(), 2u) << "one refresh and one dab";
}

TEST_F(CloneAndStampTest, TheFinishedResultBecomesAnImageLayer) {
    paintOneStroke();
    std::shared_ptr<VXIPLayer> layer;
    int calls = 0;
    // The callback writes to locals by reference, so the queue and main loop must be settled
    // before the test leaves their scope.
    processor_->createResultingLayerWithCompletion([&](const std::shared_ptr<VXIPLayer>& made) {
        ++calls;
        layer = made;
    });
    settle();
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(layer);
    const auto image = std::dynamic_pointer_cast<vexa::ImageLayer>(layer->cppLayer());
    ASSERT_TRUE(image);
    EXPECT_EQ(ids().size(), 7u) << "the record is left as it is";
}

TEST_F(CloneAndStampTest, WorkAfterTheProcessorIsGoneDoesNothing) {
    processor_->queue()->setSuspended(true);
    // An own reference keeps the queue alive after the processor is gone, so its pending work can
    // still be run.
    const auto queue = processor_->queue();
    processor_->updateResult();
    manager_->setDelegate(nullptr);
    observation_.remove();
    std::weak_ptr<VXCloneAndStampProcessor> weak = processor_;
    processor_.reset();
    // The queued refresh must not own the processor; a strong capture would keep it alive here.
    EXPECT_TRUE(weak.expired());
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    endPass();
    EXPECT_TRUE(results_.empty());
    processor_ = VXCloneAndStampProcessor::initWithImageData(nullptr, nullptr);
    EXPECT_FALSE(processor_);
    // Puts a live processor back into the fixture after the null image has produced none.
    processor_ = VXCloneAndStampProcessor::initWithImageData(ramp(), nullptr);
}

}  // namespace
