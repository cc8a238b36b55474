/*
 * Blends small pictures through a layer and compares single pixels with values worked out by hand,
 * then checks what a conversion between the two layer types carries over. Most blends lay a flat
 * white top over a flat black base, so the resulting pixel equals the weight the blend used,
 * whether that came from opacity, a mask, the effect amount or a product of these. blendTwoImage,
 * blendTwoThumbnail and blendTwoLayers take the weight from the layer, so each test sets the layer
 * up first. An empty result handle comes back filled, while one that already holds a picture is
 * written in place.
 */
#include <gtest/gtest.h>

#include <vexa/layers/LayerBlending.h>

#include "LayerTestSupport.h"

using namespace vexa;
using namespace layertest;

namespace {

// Width and height differ, so that swapped axes would show. The last pixel is (5, 3).
constexpr Size kSize{6, 4};

// A layer with no effects and no mask of its own, whose view is the whole picture at scale 1, so
// that its opacity alone sets the weight until a test adds more.
std::shared_ptr<AdjustmentLayer> adjustment(float opacity = 1.0f) {
    auto layer = std::make_shared<AdjustmentLayer>(0);
    layer->setOpacity(opacity);
    layer->setTransform(wholeView(kSize));
    return layer;
}

TEST(LayerBlending, BlendMasksMultipliesAndClamps) {
    auto half = std::make_shared<MaskImage>(kSize, 0.5f);
    auto two = std::make_shared<MaskImage>(kSize, 2.0f);
    auto three = std::make_shared<MaskImage>(kSize, 3.0f);
    // Of another size than the rest, for the mismatch case below.
    auto small = std::make_shared<MaskImage>(Size{2, 2}, 0.5f);

    EXPECT_FLOAT_EQ(blendMasks(half, half, Rect())->at(5, 3), 0.25f);
    // 2 · 3 = 6 is cut to 1, so the product of two masks stays usable as a blend weight.
    EXPECT_FLOAT_EQ(blendMasks(two, three, Rect())->at(0, 0), 1.0f);
    // With one mask missing the other comes back as the same object, not as a copy. The comparison
    // is of pointers, not of values.
    EXPECT_EQ(blendMasks(nullptr, half, Rect()), half);
    EXPECT_EQ(blendMasks(half, nullptr, Rect()), half);
    // Masks of different sizes are not multiplied: the first comes back as it was.
    EXPECT_EQ(blendMasks(half, small, Rect()), half);
    EXPECT_FALSE(blendMasks(nullptr, nullptr, Rect()));

    // The rectangle is x, y, width, height, so it covers columns 1 to 2 and rows 1 to 2. Outside
    // it the new mask holds 1, not the 0.5 of its inputs, which is why (3, 2), one column to the
    // right, reads 1.
    const auto inRect = blendMasks(half, half, {1, 1, 2, 2});
    EXPECT_FLOAT_EQ(inRect->at(1, 1), 0.25f);
    EXPECT_FLOAT_EQ(inRect->at(2, 2), 0.25f);
    EXPECT_FLOAT_EQ(inRect->at(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(inRect->at(3, 2), 1.0f);
    // A rectangle reaching past the masks is clipped.
    EXPECT_FLOAT_EQ(blendMasks(half, half, {4, 2, 10, 10})->at(5, 3), 0.25f);
}

TEST(LayerBlending, OpaqueUnmaskedLayerCopiesTheTop) {
    const auto top = ramp(kSize, 0.2f);
    const auto base = filled(kSize, grey(0.0f));
    ImageDataPtr result;
    ASSERT_TRUE(blendTwoImage(top, base, result, adjustment(), Rect(), false));
    ASSERT_TRUE(result);
    // The result must be a picture of its own even when it equals the top; sharing the handle
    // would let a later write into the result change the top.
    EXPECT_NE(result, top);
    EXPECT_FLOAT_EQ(result->at(5, 3).b, top->at(5, 3).b);
}

TEST(LayerBlending, HalfOpacityMixesInsideTheRectangleOnly) {
    const auto top = filled(kSize, grey(1.0f));
    const auto base = filled(kSize, grey(0.0f));
    // The value 0.9 comes from neither input, so a pixel that still has it was not written.
    ImageDataPtr result = filled(kSize, grey(0.9f));
    // The rectangle covers columns 2 to 3 and rows 1 to 2. Inside, 1 · 0.5 + 0 · 0.5 = 0.5; (4, 1)
    // is the first column past its right edge.
    ASSERT_TRUE(blendTwoImage(top, base, result, adjustment(0.5f), {2, 1, 2, 2}, false));
    EXPECT_FLOAT_EQ(result->at(2, 1).r, 0.5f);
    EXPECT_FLOAT_EQ(result->at(3, 2).g, 0.5f);
    EXPECT_FLOAT_EQ(result->at(0, 0).r, 0.9f);
    EXPECT_FLOAT_EQ(result->at(4, 1).r, 0.9f);
}

TEST(LayerBlending, MasksOfTheLayer) {
    const auto top = filled(kSize, grey(1.0f));
    const auto base = filled(kSize, grey(0.0f));
    struct Case {
        const char* name;
        float maskValue;  // < 0: no layer mask
        bool useMask;
        // Chooses the source of the weight: the effect amount when true, the layer mask when
        // false. The third row has a mask of 0.25 and an amount of 0.5 and must give 0.5.
        bool amountPass;
        float amount;
        float expected;
    } cases[] = {
        {"layer mask", 0.25f, true, false, 1.0f, 0.25f},
        {"mask switched off", 0.25f, false, false, 1.0f, 1.0f},
        {"amount pass ignores the mask", 0.25f, true, true, 0.5f, 0.5f},
        {"full amount copies the top", 0.0f, true, true, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = adjustment();
        // A mask value of 0 is a real mask that hides the layer, so the test is >= 0 and only a
        // negative value means none.
        if (c.maskValue >= 0) layer->createMaskWithSize(kSize, c.maskValue);
        layer->setUseMask(c.useMask);
        layer->setEffectAmount(c.amount);
        ImageDataPtr image, thumbnail;
        ASSERT_TRUE(blendTwoImage(top, base, image, layer, Rect(), c.amountPass));
        EXPECT_FLOAT_EQ(image->at(1, 1).r, c.expected);
        // The thumbnail pass agrees with the picture (its mask thumbnail keeps the value).
        const auto smallTop = filled(layer->maskThumbnail() ? layer->maskThumbnail()->size() : kSize, grey(1.0f));
        // Both small pictures take the size of the mask thumbnail, so that its pixels and theirs
        // correspond.
        const auto smallBase = filled(smallTop->size(), grey(0.0f));
        ASSERT_TRUE(blendTwoThumbnail(smallTop, smallBase, thumbnail, layer, c.amountPass));
        EXPECT_FLOAT_EQ(thumbnail->at(0, 0).r, c.expected);
    }
}

TEST(LayerBlending, ProcessMaskOfAnImageLayerLimitsTheBlend) {
    auto layer = std::make_shared<ImageLayer>(imageOf(ramp(kSize)));
    layer->setTransform(wholeView(kSize));
    auto process = std::make_shared<MaskImage>(kSize, 0.0f);
    // One open pixel in a closed mask: at (2, 2) the top shows, and its neighbour (1, 2) keeps the
    // base.
    process->at(2, 2) = 1.0f;
    layer->setProcessWorkingMask(process);
    const auto top = filled(kSize, grey(1.0f));
    const auto base = filled(kSize, grey(0.0f));
    ImageDataPtr result;
    ASSERT_TRUE(blendTwoImage(top, base, result, layer, Rect(), false));
    EXPECT_FLOAT_EQ(result->at(2, 2).r, 1.0f);
    EXPECT_FLOAT_EQ(result->at(1, 2).r, 0.0f);

    // A layer mask in use multiplies in.
    layer->createMaskWithSize(kSize, 0.5f);
    // Dropping the first result makes the second blend start from an empty handle, so no pixel of
    // the first can pass for one of the second.
    result.reset();
    ASSERT_TRUE(blendTwoImage(top, base, result, layer, Rect(), false));
    // The process mask gives 1 and the layer mask 0.5, so the weight is 0.5. At (1, 2) the process
    // mask's 0 still wins.
    EXPECT_FLOAT_EQ(result->at(2, 2).r, 0.5f);
    EXPECT_FLOAT_EQ(result->at(1, 2).r, 0.0f);
}

TEST(LayerBlending, BlendTwoLayersWritesImageAndThumbnailIntoTheBase) {
    auto layer = adjustment(0.5f);
    // Screen of 0.5 over 0.5 is 1 - 0.5 · 0.5 = 0.75, which half opacity then mixes with the base.
    layer->setBlendMode(BlendModeType_Screen);
    ImageDataPtr base = filled(kSize, grey(0.5f));
    ImageDataPtr baseThumb = filled({3, 2}, grey(0.5f));
    const auto top = filled(kSize, grey(0.5f));
    const auto topThumb = filled({3, 2}, grey(0.5f));
    // The result handles start as the base's own, so the blend reads and writes the same pictures.
    ImageDataPtr resultImage = base, resultThumb = baseThumb;
    ASSERT_TRUE(blendTwoLayers(top, topThumb, base, baseThumb, resultImage, resultThumb, layer));
    EXPECT_EQ(resultImage, base);
    EXPECT_FLOAT_EQ(base->at(0, 0).r, 0.625f);  // 0.5·0.5 + 0.75·0.5
    EXPECT_FLOAT_EQ(baseThumb->at(2, 1).g, 0.625f);
    // Mismatched pictures are refused, and the failure reaches the caller.
    ImageDataPtr wrong = filled({2, 2}, grey(0));
    // Only the picture has the wrong size; the thumbnails still match, so the refusal must come
    // from the picture.
    stderrOf([&] { EXPECT_FALSE(blendTwoLayers(top, topThumb, wrong, baseThumb, resultImage, resultThumb, layer)); });
}

TEST(LayerBlending, ConversionCarriesTheAssignedSet) {
    // The level, the tag, the switched-off mask and the effect are set to differ from what the
    // converted layer should report, so that a value carried over by mistake would show.
    auto source = std::make_shared<AdjustmentLayer>(4);
    source->setOpacity(0.3f);
    source->setBlendMode(BlendModeType_Screen);
    source->createMaskWithSize(kSize, 0.5f);
    source->setTag("t");
    source->setUseMask(false);
    source->pushBackEffect(std::make_shared<AddEffect>());

    const auto image = convertLayer(std::shared_ptr<const AdjustmentLayer>(source), imageOf(ramp(kSize)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->opacity(), 0.3f);
    EXPECT_EQ(image->blendMode(), BlendModeType_Screen);
    // The mask unit is new but the mask inside it is the same object. The on/off switch is
    // therefore separate: the source has its mask off, and the new layer reports it on.
    EXPECT_NE(image->maskUnit(), source->maskUnit());
    EXPECT_EQ(image->mask(), source->mask());
    EXPECT_EQ(image->level(), 0u);
    EXPECT_TRUE(image->getTags().empty());
    EXPECT_TRUE(image->isUseMask());
    EXPECT_EQ(image->getSourceImage()->size(), kSize);

    const auto back = convertLayer(std::shared_ptr<const ImageLayer>(image));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->blendMode(), BlendModeType_Screen);
    EXPECT_FALSE(back->hasEffects());
    EXPECT_FALSE(back->getBaseImageLayer());
    // The same mask has come through both conversions, while the source's effect was left behind.
    EXPECT_EQ(back->mask(), source->mask());
}

TEST(LayerBlending, ConversionOfNothingGivesNothing) {
    // Both handles start filled, so finding them empty afterwards proves that the conversion
    // returned nothing.
    std::shared_ptr<ImageLayer> image = std::make_shared<ImageLayer>(nullptr);
    std::shared_ptr<AdjustmentLayer> adjustmentLayer = std::make_shared<AdjustmentLayer>(0);
    const std::string err = stderrOf([&] {
        image = convertLayer(std::shared_ptr<const AdjustmentLayer>(), imageOf(ramp(kSize)));
        adjustmentLayer = convertLayer(std::shared_ptr<const ImageLayer>());
    });
    EXPECT_FALSE(image);
    EXPECT_FALSE(adjustmentLayer);
    EXPECT_TRUE(mentions(err, "Can't convert layer")) << err;
}

}  // namespace
