/*
 * Checks the life of a stroke in the layer mask editor, from the points waiting on the main side
 * to the engine that paints them through the processing queue. Points are collected while a batch
 * is in flight and sent when it completes; ending the stroke sends the rest and then finishes the
 * engine. The tests suspend the queue to hold a batch in flight and move a fake clock to date the
 * points. Settings, brush modes, whole-mask commands and an editor without a queue are checked as
 * well.
 */
#include <gtest/gtest.h>

#include "VXCore/ImageProcessing/VXDodgeBurnDispatchGroup.h"
#include "VXCore/tests/ImageProcessing/MaskFixture.h"

namespace vxtest {
namespace {

class VXLayerMaskTest : public MaskFixture {
protected:
    void point(double x = 0.5, double y = 0.5) { editor_->updateAtRelativePoint(x, y, 0.1, 100, 0); }
    // Dates, in seconds, of the points not yet sent. A point that has gone out in a batch is no
    // longer in strokeStack().
    std::vector<double> pendingDates() const {
        std::vector<double> out;
        for (const auto& e : editor_->strokeStack()) out.push_back(ns::find(e, "date")->asDate()->timeIntervalSince1970());
        return out;
    }
};

TEST_F(VXLayerMaskTest, PointsGoOutInBatchesOfATenthOfASecondOneBatchAtATime) {
    editor_->beginStroke();
    settle();
    // With the queue held, the first batch cannot complete, so the points that follow have to
    // wait.
    processor_->queue->setSuspended(true);
    point();  // nothing in flight: goes alone
    EXPECT_TRUE(editor_->strokeStack().empty());
    for (const double dt : {0.0, 0.05, 0.15}) {  // at 0, 0.05 and 0.2 s
        clock_->advance(dt);
        point();
    }
    ASSERT_EQ(pendingDates().size(), 3u);

    // The batch in flight completes: the first two go out together, the third waits.
    processor_->queue->setSuspended(false);
    drain();
    // Holds the queue again before the pass ends, so the batch sent in that pass stays in flight
    // and the last point cannot follow it yet.
    processor_->queue->setSuspended(true);
    endPass();
    ASSERT_EQ(pendingDates().size(), 1u);
    // The waiting points are dated 10.0, 10.05 and 10.2. The first two lie within a tenth of a
    // second and leave together; 10.2 opens the next batch.
    EXPECT_DOUBLE_EQ(pendingDates()[0], 10.2);

    processor_->queue->setSuspended(false);
    drain();
    endPass();
    EXPECT_TRUE(editor_->strokeStack().empty());
    editor_->endStroke();
    EXPECT_GT(maskMaximum(), 0.5f);
}

TEST_F(VXLayerMaskTest, EndStrokeSendsWaitingPointsBeforeTheEngineFinishes) {
    editor_->beginStroke();
    settle();
    processor_->queue->setSuspended(true);
    point(0.2, 0.2);
    clock_->advance(0.01);
    point(0.3, 0.3);
    point(0.4, 0.4);
    // Counted while the queue is suspended, so operations only pile up and the difference shows
    // exactly what endStroke() adds.
    const size_t before = processor_->queue->operations().size();
    editor_->endStroke();
    EXPECT_TRUE(editor_->strokeStack().empty());
    // One batch with the waiting points, then the finish.
    EXPECT_EQ(processor_->queue->operations().size(), before + 2);
    EXPECT_FALSE(editor_->strokeInProgress());
    processor_->queue->setSuspended(false);
    // Sharing a batch does not merge points: the record keeps one entry for each, in the order
    // they were made.
    EXPECT_EQ(ids(), (std::vector<std::string>{"BeginStroke", "BrushAtPoint", "BrushAtPoint", "BrushAtPoint",
                                               "EndStroke"}));
}

TEST_F(VXLayerMaskTest, BatchesWithoutPreviewCallbacksReportOnlyTheStrokeEnd) {
    forget();
    editor_->beginStroke();
    point(0.5, 0.5);
    settle();
    // Without a preview callback the painted batch stays silent; the only report comes with the
    // end of the stroke.
    EXPECT_TRUE(changeTypes().empty());
    editor_->endStroke();
    settle();
    EXPECT_EQ(changeTypes(), (std::vector<std::string>{kVXLayerMaskEndStroke}));
    EXPECT_GT(maskMaximum(), 0.5f);
    // The first stroke start said so at once.
    EXPECT_TRUE(editor_->paintingStarted());
    EXPECT_EQ(steps().front().first, "Layer: Brush Stroke");
}

TEST_F(VXLayerMaskTest, DensityAndFeatherStartAsPaintedAndTravelTogether) {
    EXPECT_DOUBLE_EQ(editor_->density(), 100.0);
    EXPECT_DOUBLE_EQ(editor_->feather(), 0.0);
    editor_->beginStroke();
    editor_->setFeather(4.0);
    EXPECT_FALSE(editor_->strokeInProgress());  // a settings change ends the stroke
    settle();
    ASSERT_TRUE(editor_->brushController());
    // settle() alone is not enough here: the painting has to be over before the engine's context
    // is read.
    editor_->waitForPaintedStrokes();
    const vexa::MaskSetting setting = editor_->brushController()->getBrushContext()->maskSetting;
    // Only the feather was changed, yet the engine gets both values, with density still at its
    // initial 100.
    EXPECT_FLOAT_EQ(setting.density, 100.0f);
    EXPECT_FLOAT_EQ(setting.feather, 4.0f);
    const auto reports = take(kVXLayerMaskDidChangeNotification);
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [&](const ns::Notification& n) {
        return n.object == editor_->selfObject();
    }));
}

TEST_F(VXLayerMaskTest, ModesReachTheEngineOnlyAfterARealChange) {
    editor_->setBrushMode(0);
    // The erase switch and the brush mode are two views of one setting: switching erase on makes
    // the mode 1.
    editor_->setEraseMode(true);
    EXPECT_TRUE(editor_->eraseMode());
    EXPECT_EQ(editor_->brushMode(), 1u);
    editor_->beginStroke();
    settle();
    EXPECT_EQ(editor_->brushController()->getBrushMode(), vexa::BrushModeErase);
    editor_->cancelStroke();
    settle();
    EXPECT_FALSE(editor_->brushController());  // cancelling releases the engine
    editor_->cancelStroke();                    // without a stroke: nothing
}

TEST_F(VXLayerMaskTest, FillAndClearStartTheRecordAfreshInvertAppends) {
    // Gives the editor a stored name, so that the fill can be seen to drop it along with the
    // stroke entries.
    editor_->setHistoryMaskNameValue(std::string("old"));
    editor_->beginStroke();
    point();
    editor_->endStroke();
    editor_->finishDrawing();
    editor_->fillMask();
    EXPECT_EQ(ids(), (std::vector<std::string>{"FillMask"}));
    EXPECT_FALSE(editor_->historyMaskName());
    EXPECT_FLOAT_EQ(maskMaximum(), 1.0f);
    // Inverting builds on the mask that is there, so its entry is appended and the full mask of 1
    // becomes 0.
    editor_->invertMask();
    EXPECT_EQ(ids(), (std::vector<std::string>{"FillMask", "InvertMask"}));
    EXPECT_FLOAT_EQ(maskMaximum(), 0.0f);

    // A clear that announces a deletion must leave this flag as it was, while the plain clear
    // further down sets it.
    const bool painted = editor_->paintingStarted();
    forget();
    editor_->clearMaskWithNextDelete(true);
    EXPECT_EQ(ids(), (std::vector<std::string>{"ClearMask"}));
    EXPECT_EQ(editor_->paintingStarted(), painted);
    settle();
    // Deleting reports the deletion with the mask-changed flag off.
    bool found = false;
    for (const auto& [child, info] : processor_->calls)
        if (const ns::Value* d = ns::find(info, kVXLayerMaskDeleted))
            found = found || (d->boolValue() && !ns::find(info, kVXLayerMaskDidChangeNotification)->boolValue());
    EXPECT_TRUE(found);
    EXPECT_FALSE(editor_->brushController());  // made for the clear, released after it
    editor_->clearMaskWithNextDelete(false);
    EXPECT_TRUE(editor_->paintingStarted());
    settle();
    EXPECT_EQ(steps().back().first, "Layer: Mask Cleared");
}

TEST(VXLayerMaskAlone, WithoutAQueueNothingIsQueuedAndNothingWaits) {
    // Installs a group of its own, so that the last check sees only what this editor entered and
    // left.
    auto group = std::make_shared<ns::DispatchGroup>();
    VXDodgeBurnDispatchGroup::shared().setGroup(group);
    auto layer = VXIPLayer::initWithDefaultSettings();
    auto editor = std::dynamic_pointer_cast<VXLayerMask>(layer->mask());
    ASSERT_TRUE(editor);
    EXPECT_EQ(layer->mask(), layer->mask());
    editor->clearMaskWithNextDelete(false);
    editor->fillMask();
    editor->beginStroke();
    editor->updateAtRelativePoint(0.5, 0.5, 0.1, 100, 0);
    editor->endStroke();
    EXPECT_FALSE(editor->brushController());
    EXPECT_FALSE(layer->cppLayer()->hasMask());
    // The clear did not leave the shared group entered.
    EXPECT_TRUE(group->wait(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace vxtest
