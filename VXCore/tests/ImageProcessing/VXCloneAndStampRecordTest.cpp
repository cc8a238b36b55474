/*
 * Checks that the record of a clone-and-stamp session is enough to rebuild its picture. Undo, redo
 * and direct installation replace the record, after which the processor replays it from the
 * untouched original and sends one refresh. Tests settle the queue and main loop after each
 * replacement and then compare entries, points and pixels. Snapshots on disk and requests from
 * another history manager are covered too.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/PropertyList.h"
#include "VXCore/tests/ImageProcessing/CloneAndStampFixture.h"

using namespace vxtest;
namespace fs = std::filesystem;

namespace {

using CloneAndStampRecordTest = CloneAndStampFixture;

TEST_F(CloneAndStampRecordTest, UndoingAStrokeReplaysTheRecordWithoutIt) {
    paintOneStroke();
    EXPECT_EQ(ids(), (std::vector<std::string>{"SetClonePoint", "SetStampPoint", "BeginStroke", "BrushAtPoint",
                                               "BrushAtPoint", "BrushAtPoint", "EndStroke"}));
    ASSERT_EQ(steps(), (std::vector<std::string>{"Clone point updated", "Brush stroke with new Stamp point", "Brush stroke"}));
    const auto painted = fullResult();
    // Makes the later comparison meaningful: if the stroke had left no mark, an undo that did
    // nothing would pass as well.
    ASSERT_FALSE(same(*painted, *ramp()));

    posts_.clear();
    results_.clear(), originals_.clear();
    manager_->undo();
    settle();
    // The stroke goes as a whole, from BeginStroke to EndStroke, while the two points set before
    // it stay: 7 entries become 2.
    EXPECT_EQ(ids(), (std::vector<std::string>{"SetClonePoint", "SetStampPoint"}));
    EXPECT_EQ(processor_->clonePoint(), (ns::Point{10, 50}));
    EXPECT_EQ(processor_->stampPoint(), (ns::Point{40, 50}));
    EXPECT_TRUE(same(*fullResult(), *ramp())) << "rebuilt from the original without the stroke";
    EXPECT_NE(std::find(posts_.begin(), posts_.end(), VXCloneAndStampHistoryUpdated), posts_.end());
    EXPECT_EQ(results_.size(), 1u) << "one refresh after the replay";
    EXPECT_EQ(originals_.size(), 1u);
    EXPECT_EQ(steps().size(), 3u) << "the replay registers nothing";

    // Redo replays the stroke again.
    manager_->redo();
    settle();
    // Both points, the stroke's beginning, three dabs and its end: 2 + 1 + 3 + 1 = 7.
    EXPECT_EQ(ids().size(), 7u);
    EXPECT_TRUE(same(*fullResult(), *painted));
}

TEST_F(CloneAndStampRecordTest, SnapshotsAreThePlainRecordWithDatedPoints) {
    paintOneStroke();
    // The step of a new action saves the record as it stands before that action.
    processor_->setClonePoint({20, 20});
    endPass();
    bool sawDate = false;
    size_t largest = 0;
    // The folder holds one file per saved state and may hold others, so only the .state files are
    // read. Directory order is unspecified, which is why the test looks for a maximum instead of a
    // particular file.
    for (const auto& file : fs::directory_iterator(manager_->historyPath())) {
        if (file.path().extension() != ".state") continue;
        const auto read = ns::PropertyListSerialization::propertyListWithContentsOfFile(file.path().string());
        ASSERT_TRUE(read && read->asDictionary());
        const ns::Value* stack = ns::find(*read->asDictionary(), "HistoryBrushStack");
        ASSERT_TRUE(stack && stack->asArray());
        largest = std::max(largest, stack->asArray()->size());
        for (const auto& e : *stack->asArray())
            if (const auto* d = e.asDictionary())
                if (ns::find(*d, "ID")->stringValue() == "BrushAtPoint") sawDate |= ns::find(*d, "date") != nullptr;
    }
    // The longest snapshot holds the finished stroke but not the new clone point, which would have
    // made it 8.
    EXPECT_EQ(largest, 7u);
    // One dated point in any snapshot is enough; the flag stays set once it has been found.
    EXPECT_TRUE(sawDate);
}

TEST_F(CloneAndStampRecordTest, InstallingRecords) {
    paintOneStroke();
    settle();
    posts_.clear();
    results_.clear();
    // Equal to the current one: nothing at all.
    processor_->setHistoryBrushStack(processor_->historyBrushStack());
    settle();
    EXPECT_TRUE(posts_.empty());
    EXPECT_TRUE(results_.empty());
    // Unknown kinds are skipped; points between other entries go as one batch.
    ns::Array record{ns::Dictionary{{"ID", "SetClonePoint"}, {"absolutePointX", 10.0f}, {"absolutePointY", 50.0f}},
                     ns::Dictionary{{"ID", "SomethingNew"}},
                     ns::Dictionary{{"ID", "SetStampPoint"}, {"absolutePointX", 40.0f}, {"absolutePointY", 50.0f}},
                     ns::Dictionary{{"ID", "BeginStroke"}},
                     ns::Dictionary{{"ID", "BrushAtPoint"}, {"relativePointX", 0.6f}, {"relativePointY", 0.5f},
                                    {"relativeBrushRadius", 0.1f}, {"opacity", 100.0f}, {"softness", 0.0f}},
                     ns::Dictionary{{"ID", "EndStroke"}}};
    processor_->setHistoryBrushStack(record);
    settle();
    // The record reads back exactly as installed, so the unknown entry is kept even though the
    // replay passes over it.
    EXPECT_EQ(processor_->historyBrushStack(), record);
    // The replay really painted, although the installed dab carries no date.
    EXPECT_FALSE(same(*fullResult(), *ramp()));
    EXPECT_EQ(results_.size(), 1u) << "the replayed batch delivers nothing; the refresh does";
    // An empty record: a fresh engine showing the untouched original.
    posts_.clear();
    results_.clear(), originals_.clear();
    processor_->setHistoryBrushStack(ns::Array{});
    settle();
    EXPECT_EQ(posts_, (std::vector<std::string>{VXCloneAndStampHistoryUpdated}));
    EXPECT_TRUE(same(*fullResult(), *ramp()));
    // The points are part of what the record describes, so an empty record resets them too.
    EXPECT_EQ(processor_->clonePoint(), ns::Point{});
    ASSERT_EQ(results_.size(), 1u);
    ASSERT_TRUE(results_[0].image);
    // The refresh carries the complete original, not just the part the removed stroke had touched.
    EXPECT_TRUE(same(*results_[0].image->imageData(), *ramp()));
    EXPECT_FALSE(processor_->enoughChangesForApply());
}

TEST_F(CloneAndStampRecordTest, OnlyTheOwnManagerIsServed) {
    auto foreign = VXHistoryManager::create();
    int saves = 0;
    processor_->historyManagerSaveStateForHistoryWithUUID(*foreign, "6F9619FF-8B86-D011-B42D-00C04FC964FF",
                                                          [&](const std::optional<ns::Dictionary>&) { ++saves; });
    // A foreign manager's save gets no answer at all, whereas its restore below is answered with
    // false.
    EXPECT_EQ(saves, 0);
    // Optional, so that a handler that was not called can be told from one called with false.
    std::optional<bool> restored;
    processor_->historyManagerRestoreStateForUUID(*foreign, "6F9619FF-8B86-D011-B42D-00C04FC964FF",
                                                  [&](bool ok) { restored = ok; });
    EXPECT_EQ(restored, false);
    // The own manager, but no snapshot of that name (or no name at all): failure, nothing changes.
    paintOneStroke();
    for (const std::string uuid : {"6F9619FF-8B86-D011-B42D-00C04FC964FF", "", "../escape"}) {
        // Cleared each round, or the false of the previous identifier would hide a missing answer.
        restored.reset();
        processor_->historyManagerRestoreStateForUUID(*manager_, uuid, [&](bool ok) { restored = ok; });
        // Checked without settling, so a refusal has to arrive before the call returns.
        EXPECT_EQ(restored, false) << uuid;
    }
    // The full record of the stroke is still there, so a refused restore has not emptied or
    // replaced it.
    EXPECT_EQ(ids().size(), 7u);
}

}  // namespace
