/*
 * Checks the geometry and the timing of mask previews. Regions come in with a bottom-left origin
 * and are flipped for the library, so much of the arithmetic here is about which height the flip
 * uses and what is left after clipping to the working mask. Previews are either requested directly
 * or delivered to a callback, which needs a region and a non-empty size set beforehand. The tests
 * let pending work settle before they look at what the callback received.
 */
#include <cfloat>

#include <gtest/gtest.h>

#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/tests/ImageProcessing/MaskFixture.h"

namespace vxtest {
namespace {

using VXLayerMaskPreviewTest = MaskFixture;

TEST(VXLayerMaskValues, RegionValuesCompareWithinARelativeTolerance) {
    struct Case {
        float a, b;
        bool equal;
    };
    // The tolerance is relative, so near zero even 1e-30 differs from 0. Floats near 100 lie about
    // 7.6e-6 apart: 100 + 1e-7 rounds to 100 and is equal, while 100.00001 lands on the next float
    // and is not.
    for (const Case c : {Case{1.0f, 1.0f, true}, Case{0.0f, 0.0f, true}, Case{0.0f, 1e-30f, false},
                         Case{float(100.0), float(100.0 + 1e-7), true}, Case{100.0f, 100.00001f, false},
                         Case{FLT_MIN, -FLT_MIN, false}})
        EXPECT_EQ(VXLayerMask::valuesEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
    // Fractions are cut off, not rounded: 10.9 becomes 10.
    EXPECT_EQ(VXLayerMask::vexaSizeFromSize({10.9, 3.2}), (vexa::Size{10, 3}));
}

TEST_F(VXLayerMaskPreviewTest, RegionsFlipAgainstTheCanvasOrTheCrop) {
    // Flipped against the canvas height: 80 - 10 - 40 = 30. With the crop below, its height of 60
    // counts instead: 60 - 10 - 40 = 10.
    EXPECT_EQ(editor_->vexaRoiFromRoi({10, 10, 30, 40}), (vexa::RectF{10, 30, 30, 40}));
    vexa::CropDescription crop;
    crop.rect = {0, 0, 50, 60};
    library_->setCropDescription(crop);
    EXPECT_EQ(editor_->vexaRoiFromRoi({10, 10, 30, 40}), (vexa::RectF{10, 10, 30, 40}));
}

TEST_F(VXLayerMaskPreviewTest, WithoutAMaskThePreviewsAreEmptyImages) {
    auto mask = editor_->obtainMaskPreviewForRoi({0, 0, 100, 80}, {50, 40}, {});
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->size(), (ns::Size{50, 40}));
    // Starts with non-zero numbers, so the empty rectangle expected afterwards must have been
    // written by the call.
    ns::Rect update{1, 2, 3, 4};
    auto lowRes = editor_->obtainLowResMaskPreviewUpdate(&update);
    ASSERT_TRUE(lowRes);
    EXPECT_EQ(lowRes->size(), (ns::Size{500, 500}));
    EXPECT_EQ(update, ns::Rect{});
    // A zero-sized request renders nothing.
    EXPECT_FALSE(editor_->processImageForRoi({0, 0, 100, 80}, {0, 0}, {}));
}

TEST_F(VXLayerMaskPreviewTest, MaskPreviewCopiesStayInsideTheWorkingMask) {
    // Gives the layer a view of exactly the canvas size, so that one pixel of the working mask is
    // one pixel of the request.
    vexa::ImageTransformSettings view = layer_->cppLayer()->transformSettings();
    view.size = {100, 80};
    view.roi = {0, 0, 100, 80};
    view.finalSize = {100, 80};
    layer_->cppLayer()->setTransform(view);
    editor_->fillMask();
    settle();
    // The flip is made against the requested height; a taller request must not read past the
    // working mask.
    auto image = editor_->obtainMaskPreviewForRoi({0, 0, 100, 80}, {100, 95}, {10, 0, 20, 20});
    ASSERT_TRUE(image);
    // The flip gives 95 - 0 - 20 = 75 as first row; of the 20 rows asked for, only 5 lie before
    // the mask's end at 80.
    EXPECT_EQ(image->size(), (ns::Size{20, 5}));  // rows 75 to 79 of the working mask
    // Here the first row is 400 - 10 - 20 = 370, far below the last row of the mask.
    image = editor_->obtainMaskPreviewForRoi({0, 0, 100, 80}, {100, 400}, {10, 10, 20, 20});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (ns::Size{100, 400}));  // nothing inside: the empty picture
    // With the true height the rows are 50 to 69, so nothing is clipped.
    image = editor_->obtainMaskPreviewForRoi({0, 0, 100, 80}, {100, 80}, {10, 10, 20, 20});
    EXPECT_EQ(image->size(), (ns::Size{20, 20}));
}

TEST_F(VXLayerMaskPreviewTest, RefreshNeedsAPreviewCallbackARegionAndASize) {
    int lowResCalls = 0, maskCalls = 0;
    // A low-resolution callback alone does not make processPreviewIfNeeded() render; the mask
    // preview callback has to be set.
    editor_->setUpdateLowResMaskPreviewCallback([&](auto&&...) { ++lowResCalls; });
    editor_->setRoi({0, 0, 100, 80});
    editor_->setSize({100, 80});
    editor_->processPreviewIfNeeded();
    settle();
    EXPECT_EQ(lowResCalls, 0);

    // Not empty at first, so that the empty rectangle checked at the end is known to come from the
    // callback.
    ns::Rect seen{1, 1, 1, 1};
    editor_->setUpdateMaskPreviewCallback([&](const std::shared_ptr<VXImageProtocol>& image, ns::Rect, ns::Size size,
                                              ns::Rect update) {
        ++maskCalls;
        seen = update;
        EXPECT_TRUE(image);
        EXPECT_EQ(size, (ns::Size{100, 80}));
    });
    // A zero height stops the refresh even though callback and region are set.
    editor_->setSize({100, 0});
    editor_->processPreviewIfNeeded();
    settle();
    EXPECT_EQ(maskCalls, 0);
    editor_->setSize({100, 80});
    editor_->fillMask();
    editor_->processPreviewIfNeeded();
    settle();
    EXPECT_EQ(maskCalls, 1);
    EXPECT_EQ(seen, ns::Rect{});
}

TEST_F(VXLayerMaskPreviewTest, ABatchWithAMaskPreviewReportsTheStroke) {
    std::vector<ns::Rect> updates;
    editor_->setUpdateMaskPreviewCallback(
        [&](const std::shared_ptr<VXImageProtocol>&, ns::Rect, ns::Size, ns::Rect update) { updates.push_back(update); });
    editor_->setRoi({0, 0, 100, 80});
    editor_->setSize({100, 80});
    // The view the canvas shows, as a render leaves it on the layer.
    vexa::ImageTransformSettings view = layer_->cppLayer()->transformSettings();
    view.size = {100, 80};
    view.roi = {0, 0, 100, 80};
    view.finalSize = {100, 80};
    layer_->cppLayer()->setTransform(view);
    editor_->beginStroke();
    settle();
    // Forgets the reports made by starting the stroke, so changeTypes() below lists only those of
    // the two dabs.
    forget();
    editor_->updateAtRelativePoint(0.5, 0.5, 0.05, 100, 0);
    settle();
    // The first change of a fresh mask covers all of it; a later dab only its neighbourhood.
    clock_->advance(1.0);
    editor_->updateAtRelativePoint(0.25, 0.25, 0.05, 100, 0);
    settle();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0], ns::Rect{});
    // Part of the canvas holding the dab at (25, 20) of the bottom-left frame.
    const ns::Rect& u = updates[1];
    // Less than half of the canvas, which rules out an update that simply covers everything.
    EXPECT_LT(u.size.width * u.size.height, 100.0 * 80.0 / 2);
    EXPECT_TRUE(u.containsPoint({25, 20})) << u.origin.x << " " << u.origin.y;
    // (25, 60) is the dab's mirror image, since 80 - 20 = 60. A rectangle that was not flipped
    // back would contain it.
    EXPECT_FALSE(u.containsPoint({25, 60}));
    EXPECT_EQ(changeTypes(), (std::vector<std::string>{kVXLayerMaskStroke, kVXLayerMaskStroke}));
}

}  // namespace
}  // namespace vxtest
