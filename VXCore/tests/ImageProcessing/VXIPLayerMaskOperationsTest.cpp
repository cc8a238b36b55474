/*
 * Drives the mask operations of a layer (create, apply, preview, migrate, reset) and checks the
 * outcome on two sides: the editor layer and the library layer behind cppLayer(). Mask work runs
 * on the processor's queue, so a test calls settle() or libraryValue(), which drains first, before
 * it reads a result. The fixture puts its own dispatch group into the shared
 * VXDodgeBurnDispatchGroup. A count of zero after settling shows that each enter was matched by a
 * leave, also when a mask is refused.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <vexa/image/MaskImage/MaskImage.h>

#include "Platform/Foundation/DispatchQueue.h"
#include "VXCore/ImageProcessing/VXDodgeBurnDispatchGroup.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXIPMask.h"
#include "VXCore/tests/ImageProcessing/MaskFixture.h"

using namespace vxtest;

namespace {

class MaskOperationsTest : public MaskFixture {
protected:
    void SetUp() override {
        MaskFixture::SetUp();
        // The receiver is a process-wide singleton, while group_ is new for each test because
        // gtest builds a fresh fixture object. Installing it here keeps one test's count out of
        // the next.
        VXDodgeBurnDispatchGroup::shared().setGroup(group_);
    }
    // The count is passed apart from the size so that a test can build a buffer that does not fit:
    // {100, 80} needs 8000 floats, and the refusal test passes 10.
    static std::shared_ptr<VXIPMask> plain(ns::Size size, float value, size_t count) {
        return VXIPMask::make(size, std::make_shared<const std::vector<float>>(count, value));
    }
    // Drains first because layer changes reach the library through the queue. The -1 stands for
    // "no mask" and lies outside the 0 to 1 values used here, so it can't pass for a real pixel.
    float libraryValue(int x, int y) {
        drain();
        const auto m = layer_->cppLayer()->mask();
        return m ? m->at(x, y) : -1.0f;
    }

    struct Answer {
        int calls = 0;
        std::shared_ptr<VXIPImage> mask, preview;
        ns::Rect roi;
        ns::Size size;
    };
    // The handler keeps a reference, so the Answer must outlive the queued request; the tests
    // settle before theirs goes out of scope. Counting the calls exposes a missing answer as well
    // as a repeated one.
    VXIPLayer::MaskPreviewHandler recorder(Answer& answer) {
        return [&answer](const std::shared_ptr<VXIPImage>& mask, const std::shared_ptr<VXIPImage>& preview, ns::Rect roi,
                         ns::Size size) {
            ++answer.calls;
            answer.mask = mask, answer.preview = preview, answer.roi = roi, answer.size = size;
        };
    }

    std::shared_ptr<ns::DispatchGroup> group_ = std::make_shared<ns::DispatchGroup>();
};

}  // namespace

TEST_F(MaskOperationsTest, CreatingAndReadingBackTheMask) {
    EXPECT_FALSE(layer_->getMask());
    layer_->createMask();
    EXPECT_TRUE(layer_->hasMask());
    // (99, 79) is the last pixel of the 100 by 80 canvas; a mask created without a fill value
    // reads zero there.
    EXPECT_EQ(libraryValue(99, 79), 0.0f);
    layer_->createMaskAndFillWith(0.25, true);
    const auto read = layer_->getMask();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), (ns::Size{100, 80}));
    ASSERT_TRUE(read->buffer());
    ASSERT_EQ(read->buffer()->size(), 8000u);
    EXPECT_EQ(read->buffer()->back(), 0.25f);
    // The library side lost it: an empty plain mask.
    layer_->cppLayer()->removeMask();
    const auto lost = layer_->getMask();
    ASSERT_TRUE(lost);
    EXPECT_FALSE(lost->buffer());
    // Without a library processor only the mark is set.
    auto loose = named("Loose");
    loose->createMask();
    EXPECT_TRUE(loose->hasMask());
    EXPECT_FALSE(loose->cppLayer()->hasMask());
}

TEST_F(MaskOperationsTest, ApplyingAMaskAndApplyingNone) {
    int calls = 0;
    // Starts at -1 so that a callback that never ran differs from one that ran after the group was
    // left, which would record 0.
    long insideGroup = -1;
    auto callback = [&] {
        ++calls;
        insideGroup = group_->count();
    };
    layer_->applyMask(plain({100, 80}, 0.5f, 8000), callback);
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(insideGroup, 1) << "the callback runs before the group is left";
    EXPECT_EQ(group_->count(), 0);
    EXPECT_TRUE(layer_->hasMask());
    EXPECT_EQ(libraryValue(50, 40), 0.5f);

    // Clears what the first apply recorded, so the two flags below can only be raised by the
    // removal.
    forget();
    recording_->calls.clear();
    layer_->applyMask(nullptr, callback);
    settle();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(insideGroup, 1);
    EXPECT_FALSE(layer_->hasMask());
    EXPECT_FALSE(layer_->cppLayer()->hasMask());
    bool fromEditor = false;
    for (const auto& n : take(kVXLayerMaskDidChangeNotification)) fromEditor |= n.object == layer_->mask().get();
    EXPECT_TRUE(fromEditor);
    bool told = false;
    for (const auto& [child, info] : recording_->calls)
        if (child == layer_.get()) told |= ns::find(info, kVXLayerMaskDidChangeNotification) != nullptr;
    EXPECT_TRUE(told);
}

TEST_F(MaskOperationsTest, AMaskShorterThanItsSizeIsRefused) {
    layer_->applyMask(plain({100, 80}, 0.5f, 8000), nullptr);
    settle();
    int calls = 0;
    // Ten floats cannot cover 8000 pixels, so the mask is refused, yet the callback still runs
    // once and the group is left; a caller waiting on either is released. The check reads the last
    // pixel, which must keep the earlier 0.5.
    layer_->applyMask(plain({100, 80}, 1.0f, 10), [&] { ++calls; });
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(group_->count(), 0);
    EXPECT_TRUE(layer_->hasMask());
    EXPECT_EQ(libraryValue(99, 79), 0.5f);
}

TEST_F(MaskOperationsTest, RegionPreviewsAnswerOnceAndTheNewestWins) {
    layer_->createMaskAndFillWith(1.0, true);
    Answer first, second;
    // Holding the queue makes the second request arrive while the first is still pending. Without
    // this the first could finish and answer with images, and nothing would be superseded.
    processor_->queue->setSuspended(true);
    layer_->obtainMaskPreviewAtRoi({0, 0, 100, 80}, {50, 40}, recorder(first));
    layer_->obtainMaskPreviewAtRoi({0, 0, 100, 80}, {50, 40}, recorder(second));
    processor_->queue->setSuspended(false);
    settle();
    EXPECT_EQ(first.calls, 1);
    EXPECT_FALSE(first.mask);
    EXPECT_FALSE(first.preview);
    EXPECT_EQ(second.calls, 1);
    ASSERT_TRUE(second.mask);
    ASSERT_TRUE(second.preview);
    EXPECT_EQ(second.mask->size(), (ns::Size{50, 40}));
    // The preview does not take the requested size: 50 by 40 gives 500 by 400 here, and 25 by 25
    // gives 500 by 500 in the next test. The proportions are kept and the longer side is 500 in
    // both.
    EXPECT_EQ(second.preview->size(), (ns::Size{500, 400}));
    EXPECT_EQ(second.roi, (ns::Rect{0, 0, 100, 80}));
    EXPECT_EQ(second.size, (ns::Size{50, 40}));
}

TEST_F(MaskOperationsTest, RegionPreviewClampsToTheCanvasAndWorksWithoutAMask) {
    Answer answer;
    // Lower-left (-10, -10, 50, 50) is top-left (-10, 40, 50, 50) on the 80-high canvas.
    layer_->obtainMaskPreviewAtRoi({-10, -10, 50, 50}, {25, 25}, recorder(answer), false);
    settle();
    // The flipped rectangle spans x from -10 to 40 and y from 40 to 90. Cut to the canvas that
    // leaves 0 to 40 and 40 to 80, hence 40 by 40 at (0, 40), while the final size stays as
    // requested.
    EXPECT_EQ(layer_->cppLayer()->transformSettings().roi, (vexa::RectF{0, 40, 40, 40}));
    EXPECT_EQ(layer_->cppLayer()->transformSettings().finalSize, (vexa::Size{25, 25}));
    ASSERT_EQ(answer.calls, 1);
    ASSERT_TRUE(answer.mask);
    ASSERT_TRUE(answer.preview);
    EXPECT_EQ(answer.mask->size(), (ns::Size{25, 25}));
    EXPECT_EQ(answer.preview->size(), (ns::Size{500, 500}));
    // Not under a processor: no images.
    Answer loose;
    named("Loose")->obtainMaskPreviewAtRoi({0, 0, 10, 10}, {10, 10}, recorder(loose));
    settle();
    EXPECT_EQ(loose.calls, 1);
    EXPECT_FALSE(loose.mask);
}

TEST_F(MaskOperationsTest, StrokesOfASublayerAloneAreStored) {
    auto sub = named("Sub");
    layer_->addLayer(sub);
    library_->addLayer(sub->cppLayer(), 1);
    sub->setProcessor(library_);
    sub->mask()->fillMask();
    settle();
    ASSERT_TRUE(sub->hasMask());
    ASSERT_FALSE(sub->mask()->brushStack().empty());
    // Called on the parent, which has no strokes of its own: the result is true because of the
    // sublayer, and only the sublayer receives a history mask name. The second call finds those
    // strokes already stored and returns false.
    EXPECT_TRUE(layer_->migrateBrushStackToMask());
    EXPECT_TRUE(sub->mask()->historyMaskName());
    EXPECT_FALSE(layer_->mask()->historyMaskName());
    EXPECT_FALSE(layer_->migrateBrushStackToMask()) << "nothing left to store";
}

TEST_F(MaskOperationsTest, FullResetDeletesTheMaskOnlyWhenAsked) {
    layer_->createMaskAndFillWith(1.0, true);
    layer_->resetAll();
    settle();
    EXPECT_TRUE(layer_->hasMask());
    EXPECT_TRUE(layer_->cppLayer()->hasMask());
    layer_->setDeleteMaskOnReset(true);
    layer_->resetAll();
    settle();
    EXPECT_FALSE(layer_->hasMask());
    EXPECT_FALSE(layer_->cppLayer()->hasMask());
    EXPECT_EQ(group_->count(), 0);
}
