/*
 * Checks how an adjustment layer keeps its ordered list of effects and when it asks to be
 * processed again. A test starts from a layer whose flags are cleared, makes one change, and looks
 * at the list, the flags and, for refused calls, the text on stderr. The layer's own flag and the
 * recompute flags of its effects both feed isNeedProcessing, so both have to be cleared before a
 * change can be judged.
 */
#include <gtest/gtest.h>

#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/ImageLayer.h>

#include "LayerTestSupport.h"

using namespace vexa;
using namespace layertest;

namespace {

// Builds a layer with the given number of effects and nothing left to do. The clearing comes last
// because adding effects raises the flags; with the effects' own flags still up, isNeedProcessing
// would answer true whatever the test did.
std::shared_ptr<AdjustmentLayer> layerWith(int effects) {
    auto layer = std::make_shared<AdjustmentLayer>(0);
    for (int i = 0; i < effects; ++i) layer->pushBackEffect(std::make_shared<AddEffect>());
    layer->setNeedProcessing(false);
    for (const auto& e : layer->effects()) e->setNeedRecompute(false);
    return layer;
}

TEST(AdjustmentLayer, InsertionAppendsPastTheEnd) {
    // An index past the end is taken as the end: 99 with two effects puts the new one at position
    // 2, just as index 2 does.
    struct Case {
        int effects;
        size_t index;
        size_t expectedPosition;
    } cases[] = {{0, 0, 0}, {2, 99, 2}, {2, 2, 2}, {2, 0, 0}, {2, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.effects << " effects, index " << c.index);
        auto layer = layerWith(c.effects);
        auto added = std::make_shared<AddEffect>();
        EXPECT_TRUE(layer->insertEffectAtIndex(added, c.index));
        EXPECT_TRUE(layer->isNeedProcessing());
        EXPECT_EQ(layer->effectIndex(added), int(c.expectedPosition));
        EXPECT_EQ(layer->effectsCount(), size_t(c.effects + 1));
    }
}

// With two effects, index 2 is the first one out of range. The refused call must leave both the
// list and the processing flag alone, while a valid removal raises the flag.
TEST(AdjustmentLayer, RemovalOutOfRangeReportsAndKeepsFlags) {
    auto layer = layerWith(2);
    // Starts as true, so that the false checked below must come from the call.
    bool removed = true;
    const std::string err = stderrOf([&] { removed = layer->removeEffectAtIndex(2); });
    EXPECT_FALSE(removed);
    EXPECT_TRUE(mentions(err, "Index is out of bounds!")) << err;
    EXPECT_FALSE(layer->isNeedProcessing());
    EXPECT_EQ(layer->effectsCount(), 2u);

    EXPECT_TRUE(layer->removeEffectAtIndex(1));
    EXPECT_TRUE(layer->isNeedProcessing());
    EXPECT_EQ(layer->effectsCount(), 1u);

    // Lookups that find nothing answer quietly with false, null or -1; only the parameters of a
    // wrong index are reported, and come back empty.
    EXPECT_FALSE(layer->removeEffect(std::make_shared<AddEffect>()));
    EXPECT_TRUE(mentions(stderrOf([&] { EXPECT_TRUE(layer->getEffectParameters(5).empty()); }), "Incorrect effectIdx"));
    EXPECT_FALSE(layer->effectAtIndex(5));
    EXPECT_EQ(layer->effectIndex(std::make_shared<AddEffect>()), -1);
}

// Effects are compared by identity and may stand in the list twice. From [a, t, t] the removal
// takes only the first t, and in [a, t] the other is still found at index 1.
TEST(AdjustmentLayer, SameEffectTwiceIsFoundAndRemovedFirst) {
    auto layer = layerWith(1);
    auto twice = std::make_shared<AddEffect>();
    layer->pushBackEffect(twice);
    layer->pushBackEffect(twice);
    EXPECT_EQ(layer->effectIndex(twice), 1);
    EXPECT_TRUE(layer->removeEffect(twice));
    EXPECT_EQ(layer->effectsCount(), 2u);
    EXPECT_EQ(layer->effectIndex(twice), 1);
}

TEST(AdjustmentLayer, CopyClonesEffectsAndDropsTheBaseLink) {
    auto layer = layerWith(2);
    // The parameters are edited in a local variable and handed back through setParameters.
    auto params = layer->effectAtIndex(1)->getCurrentParameters();
    params[0].value = 40;
    layer->effectAtIndex(1)->setParameters(params);
    // Linked so that the missing link in the copy means something.
    layer->setBaseImageLayer(std::make_shared<ImageLayer>(imageOf(ramp({4, 4}))));

    const auto copy = std::static_pointer_cast<AdjustmentLayer>(layer->copy());
    ASSERT_EQ(copy->effectsCount(), 2u);
    // Different objects with equal values: a change to an effect of the copy does not reach the
    // original.
    EXPECT_NE(copy->effectAtIndex(1), layer->effectAtIndex(1));
    EXPECT_EQ(copy->getAllEffectsParameters()[1][0].value, 40.0f);
    EXPECT_FALSE(copy->getBaseImageLayer());
}

TEST(AdjustmentLayer, LensCorrectionRules) {
    auto lonely = std::make_shared<AdjustmentLayer>(0);
    // Without a base image layer the lens effect is still added; the layer only reports the
    // missing link.
    const std::string err = stderrOf([&] { lonely->pushBackEffect(std::make_shared<FakeLensEffect>()); });
    EXPECT_TRUE(mentions(err, "Adjustment layer must have base image layer to LensCorrection effect be processed corectly"));
    EXPECT_EQ(lonely->effectsCount(), 1u);
    EXPECT_TRUE(lonely->isLensCorrectionLayer());

    auto image = std::make_shared<ImageLayer>(imageOf(ramp({4, 4})));
    // Cleared before the linking, so a raised flag shows that the lens effect made the image layer
    // itself be processed again.
    image->setNeedProcessing(false);
    auto linked = std::make_shared<AdjustmentLayer>(0);
    linked->setBaseImageLayer(image);
    linked->pushBackEffect(std::make_shared<FakeLensEffect>());
    EXPECT_TRUE(image->isNeedProcessing());

    // Only a layer whose sole effect is the lens correction counts as a lens correction layer; a
    // second effect ends that, and an empty layer is none.
    linked->pushBackEffect(std::make_shared<AddEffect>());
    EXPECT_FALSE(linked->isLensCorrectionLayer());
    EXPECT_FALSE(AdjustmentLayer(0).isLensCorrectionLayer());
}

TEST(AdjustmentLayer, NeedProcessingAsksTheEffects) {
    auto layer = layerWith(3);
    EXPECT_FALSE(layer->isNeedProcessing());
    // One effect that asks is enough, here the last of three.
    layer->effectAtIndex(2)->setNeedRecompute(true);
    EXPECT_TRUE(layer->isNeedProcessing());
    layer->effectAtIndex(2)->setNeedRecompute(false);
    EXPECT_TRUE(layer->isNeedProcessing());  // until the renderer clears it
    layer->setNeedProcessing(false);
    EXPECT_FALSE(layer->isNeedProcessing());
}

TEST(AdjustmentLayer, NullEffectsAreRefused) {
    auto layer = layerWith(0);
    // The capture only keeps the messages out of the test's output; their text is not checked.
    stderrOf([&] {
        layer->pushBackEffect(nullptr);
        EXPECT_FALSE(layer->insertEffectAtIndex(nullptr, 0));
    });
    EXPECT_FALSE(layer->hasEffects());
}

}  // namespace
