/*
 * Checks the editor's brush stack, the list of dictionaries that records how a mask was made and
 * from which it can be replayed. Setting a list clears or rebuilds the library mask; painting and
 * applying gradients append entries, each with an ID and its own arguments. The tests build lists
 * by hand or take a recorded one, set it again and compare the mask, the notifications and the
 * calls to the processor. Polygons are also covered: they go to a callback whose answer decides
 * whether a change is reported.
 */
#include <gtest/gtest.h>

#include <Platform/ImageIO/Path.h>

#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXIPMask.h"
#include "VXCore/tests/ImageProcessing/MaskFixture.h"

namespace vxtest {
namespace {

// The ID is written last, so it wins over an ID already present in the extra values.
ns::Value entry(const char* id, ns::Dictionary more = {}) {
    more["ID"] = id;
    return ns::Value(std::move(more));
}

// Carries the same radius, opacity and softness as the strokes painted directly in the first test,
// as the record stores them.
ns::Value pointAt(float x, float y) {
    return entry("BrushAtPoint", {{"relativePointX", x},
                                  {"relativePointY", y},
                                  {"relativeBrushRadius", 0.1f},
                                  {"opacity", 100.0f},
                                  {"softness", 0.0f}});
}

using VXLayerMaskRecordTest = MaskFixture;

TEST_F(VXLayerMaskRecordTest, ReplayRebuildsTheMaskFromTheRecord) {
    editor_->beginStroke();
    editor_->updateAtRelativePoint(0.5, 0.5, 0.1, 100, 0);
    editor_->endStroke();
    const ns::Array recorded = editor_->brushStack();
    // A stroke with a single point takes three entries: the start, the point and the end.
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(ns::find(*recorded[1].asDictionary(), "date"), nullptr);  // the record keeps no dates

    editor_->setBrushStack(ns::Array{});
    EXPECT_FLOAT_EQ(maskMaximum(), -1.0f);  // no stored mask: the library mask is gone
    EXPECT_FALSE(editor_->brushController());
    bool deleted = false;
    for (const auto& [child, info] : processor_->calls)
        if (const ns::Value* d = ns::find(info, kVXLayerMaskDeleted)) deleted = deleted || d->boolValue();
    EXPECT_TRUE(deleted);

    editor_->setBrushStack(recorded);
    EXPECT_GT(maskMaximum(), 0.5f);
    EXPECT_EQ(editor_->brushStack(), recorded);
    // The replay must also close the stroke it opened.
    EXPECT_FALSE(editor_->strokeInProgress());
}

TEST_F(VXLayerMaskRecordTest, EmptyOverEmptyDoesNothingTheSameListOnlyReports) {
    forget();
    // No list and an empty list mean the same to an editor whose record is empty, so neither
    // causes a report or a call.
    editor_->setBrushStack(std::nullopt);
    editor_->setBrushStack(ns::Array{});
    settle();
    EXPECT_TRUE(take(kVXLayerMaskDidChangeNotification).empty());
    EXPECT_TRUE(processor_->calls.empty());

    const ns::Array list{entry("BeginStroke", {{"brushMode", 0u}}), pointAt(0.5f, 0.5f), entry("EndStroke")};
    editor_->setBrushStack(list);
    settle();
    const auto ops = processor_->calls.size();
    forget();
    // The record already equals this list, so nothing is replayed: one notification and one more
    // processor call are all that follows.
    editor_->setBrushStack(list);
    EXPECT_EQ(take(kVXLayerMaskDidChangeNotification).size(), 1u);
    EXPECT_EQ(processor_->calls.size(), ops + 1);
    EXPECT_EQ(steps().size(), 1u);  // only the first replay's stroke registered a step
}

TEST_F(VXLayerMaskRecordTest, LongRecordsAskForProgressAndOldEraseEntriesReplay) {
    // The two lengths straddle the limit: 250 entries replay without asking for progress, 251 ask
    // once.
    for (const size_t n : {size_t(250), size_t(251)}) {
        recording_->willChange.clear();
        editor_->setBrushStack(ns::Array(n, entry("EraseMode")));
        EXPECT_EQ(recording_->willChange.size(), n > 250 ? 1u : 0u) << n;
        editor_->setBrushStack(ns::Array{});
    }
    ASSERT_FALSE(recording_->willChange.empty());
    EXPECT_TRUE(ns::find(recording_->willChange[0], VXLayerDidChangeStateNeedProgress)->boolValue());

    // An older start entry has a boolean eraseMode instead of brushMode; true must replay as brush
    // mode 1.
    editor_->setBrushStack(ns::Array{entry("BeginStroke", {{"eraseMode", true}}), pointAt(0.5f, 0.5f),
                                     entry("EndStroke")});
    EXPECT_EQ(editor_->brushMode(), 1u);
}

TEST_F(VXLayerMaskRecordTest, OnlyTheLastFinalGradientIsRecorded) {
    const ns::Point at{0.5, 0.5};
    // Gradients made with the fourth argument true leave no entry, so applying adds only the
    // closing one, without a start.
    editor_->generateGradientWithBlend(0.1, at, 0.0, true, false);
    editor_->generateGradientWithBlend(0.1, at, 0.0, true, false);
    editor_->applyGradient();
    EXPECT_EQ(ids(), (std::vector<std::string>{"EndStroke"}));

    editor_->generateGradientWithBlend(0.1, at, 0.0, true, false);
    editor_->generateGradientWithBlend(0.2, at, 0.0, false, true);
    // This one replaces the gradient of blend 0.2 before it. Only one gradient entry may remain,
    // with blend 0.3, rotation 1.0 and no trace of the subtract flag set by the call before.
    editor_->generateGradientWithBlend(0.3, at, 1.0, false, false);
    editor_->applyGradient();
    EXPECT_EQ(ids(), (std::vector<std::string>{"EndStroke", "BeginStroke", "DrawGradientID", "EndStroke"}));
    const ns::Dictionary g = *editor_->brushStack()[2].asDictionary();
    EXPECT_FLOAT_EQ(ns::find(g, "gradientBlend")->floatValue(), 0.3f);
    EXPECT_FLOAT_EQ(ns::find(g, "gradientRotation")->floatValue(), 1.0f);
    EXPECT_FALSE(ns::find(g, "gradientSubtract")->boolValue());
    EXPECT_FALSE(editor_->gradientStroke());
    EXPECT_GT(maskMaximum(), 0.0f);

    // A radial one replays from its entry.
    editor_->generateRadialGradientWithPoint(at, 0.0, 0.1, 0.3, 1.0, false, false);
    editor_->applyGradient();
    // Four entries are already there, so the new stroke starts at index 4 and its gradient sits at
    // 5.
    EXPECT_EQ(ids().at(5), "DrawRadialGradientID");
    const ns::Array record = editor_->brushStack();
    editor_->finishDrawing();
    // Clearing first makes sure that the mask found afterwards was produced by the replay.
    editor_->setBrushStack(ns::Array{});
    editor_->setBrushStack(record);
    EXPECT_GT(maskMaximum(), 0.0f);
}

TEST_F(VXLayerMaskRecordTest, PolygonsRasteriseAtWholeCoordinates) {
    imageio::Path square;
    square.moveTo(1.5, 0.5);
    square.lineTo(3.5, 0.5);
    square.lineTo(3.5, 2.5);
    square.lineTo(1.5, 2.5);
    std::shared_ptr<VXMaskProtocol> got;
    forget();
    editor_->generatePolygon(square, {5, 3}, {}, [&](const std::shared_ptr<VXMaskProtocol>& m) {
        got = m;
        return false;
    });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), (ns::Size{5, 3}));
    // Three rows of five values. Whole x between 1.5 and 3.5 are 2 and 3, whole y between 0.5 and
    // 2.5 are 1 and 2, so the ones sit in columns 2 and 3 of the last two rows.
    EXPECT_EQ(*got->buffer(), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0}));
    // Ends the pass before looking, since a report still held back until then would otherwise be
    // missed.
    endPass();
    EXPECT_TRUE(take(kVXLayerMaskDidChangeNotification).empty());  // the callback said no

    bool called = false;
    // A zero size still calls back, with an empty buffer, and returning true still reports a
    // change.
    editor_->generatePolygon(square, {0, 0}, {}, [&](const std::shared_ptr<VXMaskProtocol>& m) {
        called = true;
        EXPECT_TRUE(m->buffer()->empty());
        return true;
    });
    EXPECT_TRUE(called);
    endPass();
    EXPECT_FALSE(take(kVXLayerMaskDidChangeNotification).empty());
}

}  // namespace
}  // namespace vxtest
