/*
 * Checks the settings that layers share: opacity, effect amount, blend mode, mask, tags and
 * transform. The main subject is which of three requests a setter raises: processing again,
 * blending again, or blending the effect amount. The tests therefore clear the flags, call one
 * setter and read them back. AdjustmentLayer stands in as the concrete class. Copying and
 * assignment are held apart, since they carry different sets of properties, and masks are compared
 * by pointer to tell a shared one from a copy.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <vexa/layers/AdjustmentLayer.h>

#include "LayerTestSupport.h"

using namespace vexa;
using namespace layertest;

namespace {

// A layer whose renderer has just cleared every flag.
std::shared_ptr<AdjustmentLayer> settledLayer(float opacity = 1.0f) {
    // The opacity is set before the flags are cleared, as setting it raises them too.
    auto layer = std::make_shared<AdjustmentLayer>(0);
    layer->setOpacity(opacity);
    layer->setNeedProcessing(false);
    layer->setNeedReblend(false);
    layer->setNeedProcessAmount(false);
    return layer;
}

// One step from an opacity to another: the value kept and the flags raised. The last member tells
// whether a message about the range is expected.
struct OpacityCase {
    float from, to;
    float stored;
    bool reblend, processing, message;
};

TEST(BaseLayer, OpacityFlagRules) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values outside the range are clamped and reported: -0.2 becomes 0 and 7 becomes 1, while NaN
    // becomes 0. The flags follow the clamped value, so 0.5 to 7 acts like a return to opaque and
    // asks for processing, not for a reblend.
    const OpacityCase cases[] = {
        {1.0f, 1.0f, 1.0f, false, false, false},   // unchanged
        {1.0f, 0.5f, 0.5f, true, false, false},    // fading needs only a reblend
        {0.5f, 1.0f, 1.0f, false, true, false},    // back to opaque recomputes
        {0.5f, 0.25f, 0.25f, true, false, false},
        {0.5f, 0.5f + 1e-9f, 0.5f, false, false, false},  // equal within float rounding
        {1.0f, -0.2f, 0.0f, true, false, true},
        {0.5f, 7.0f, 1.0f, false, true, true},
        {1.0f, nan, 0.0f, true, false, true},
        {0.0f, 0.0f, 0.0f, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        auto layer = settledLayer(c.from);
        const std::string err = stderrOf([&] { layer->setOpacity(c.to); });
        EXPECT_EQ(layer->opacity(), c.stored);
        EXPECT_EQ(layer->isNeedReblend(), c.reblend);
        EXPECT_EQ(layer->isNeedProcessing(), c.processing);
        EXPECT_EQ(mentions(err, "Opacity isn't in range [0..1]"), c.message) << err;
    }
}

// One step of the effect amount; touched tells whether the setter must count it as a change.
struct AmountCase {
    float from, to, stored;
    bool touched;
};

TEST(BaseLayer, EffectAmountFlagRules) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN counts as 1 here, unlike for opacity: from 1 it changes nothing, from 0.4 it is a change
    // to 1. The amount is compared before it is clamped, so 1 to 1.5 counts as a change although 1
    // is stored both times.
    const AmountCase cases[] = {
        {1.0f, 1.0f, 1.0f, false}, {1.0f, nan, 1.0f, false}, {0.4f, 1.0f, 1.0f, true},
        {1.0f, 0.3f, 0.3f, true},  {1.0f, 1.5f, 1.0f, true}, {1.0f, -2.0f, 0.0f, true},
        {0.4f, nan, 1.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        auto layer = std::make_shared<AdjustmentLayer>(0);
        layer->setEffectAmount(c.from);
        layer->setNeedProcessAmount(false);
        layer->setLensAmountChanged(false);
        // Reads what the preparation left behind: moving to a start of 0.4 can itself be a touch
        // that the clearing does not undo, and the last check allows for it.
        const bool touchedBefore = layer->isNeedProcessAmount();
        layer->setEffectAmount(c.to);
        EXPECT_EQ(layer->getEffectAmount(), c.stored);
        EXPECT_EQ(layer->isLensAmountChanged(), c.touched);
        // Once touched the amount keeps asking for its blend, whatever the renderer clears.
        layer->setNeedProcessAmount(false);
        EXPECT_EQ(layer->isNeedProcessAmount(), c.touched || touchedBefore);
    }
}

// The message goes to the library's log, so it is caught there and not on stderr. The valid 0.5 is
// set in the same capture to show that it adds no line.
TEST(BaseLayer, OutOfRangeEffectAmountIsLogged) {
    AdjustmentLayer layer(0);
    const std::string log = libraryLogOf([&] {
        layer.setEffectAmount(1.5f);
        layer.setEffectAmount(0.5f);
    });
    EXPECT_TRUE(mentions(log, "Invalid value 1.5")) << log;
    EXPECT_TRUE(mentions(log, " for range 0.0f, 1.0f")) << log;
    EXPECT_FALSE(mentions(log, "Invalid value 0.5")) << log;
}

TEST(BaseLayer, PropertySettersRaiseTheirFlags) {
    auto layer = settledLayer();
    // These are the values a new layer already has, and setting them again raises nothing.
    layer->setEnabled(true);
    layer->setBlendMode(BlendModeType_Normal);
    layer->setUseMask(true);
    EXPECT_FALSE(layer->isNeedProcessing());
    EXPECT_FALSE(layer->isNeedReblend());

    layer->setLevel(0);  // the same level still recomputes
    EXPECT_TRUE(layer->isNeedProcessing());
    layer->setNeedProcessing(false);
    // Switching a layer off asks for processing, not for a reblend.
    layer->setEnabled(false);
    EXPECT_TRUE(layer->isNeedProcessing());
    EXPECT_FALSE(layer->isNeedReblend());

    layer->setBlendMode(BlendModeType_Screen);
    EXPECT_TRUE(layer->isNeedReblend());
    layer->setNeedReblend(false);
    // The layer has no mask at this point, yet the change of the setting alone asks for a reblend.
    layer->setUseMask(false);
    EXPECT_TRUE(layer->isNeedReblend());
}

TEST(BaseLayer, NeedBlendFollowsOpacityModeAndMask) {
    auto layer = settledLayer();
    // Opaque, in normal mode and without a mask, a layer needs no blend.
    EXPECT_FALSE(layer->isNeedBlend());
    // A mask filled with 1 hides nothing but still counts as a reason to blend. The reblend flag
    // is cleared after it, so that the answer rests on the layer's state and not on a pending
    // request.
    layer->createMaskWithSize({4, 4}, 1.0f);
    layer->setNeedReblend(false);
    EXPECT_TRUE(layer->isNeedBlend());
    layer->setUseMask(false);
    layer->setNeedReblend(false);
    EXPECT_FALSE(layer->isNeedBlend());
    layer->setOpacity(0.5f);
    EXPECT_TRUE(layer->isNeedBlend());
}

TEST(BaseLayer, TagsAreUniqueAndCaseSensitive) {
    AdjustmentLayer layer(0);
    layer.setTag("Sky");
    layer.setTag("Sky");
    layer.setTag("sky");
    // A repeated tag is dropped, a different case makes another tag, and the order of adding is
    // kept.
    EXPECT_EQ(layer.getTags(), (std::vector<std::string>{"Sky", "sky"}));
    EXPECT_TRUE(layer.isTagPresent("Sky"));
    EXPECT_FALSE(layer.isTagPresent("SKY"));
    layer.clearTags();
    EXPECT_TRUE(layer.getTags().empty());
}

// The copy gets its own mask unit, but both units point to the same mask image, so the pixels are
// not duplicated.
TEST(BaseLayer, CopyCarriesPropertiesAndSharesTheMaskOnly) {
    AdjustmentLayer source(3);
    source.setOpacity(0.3f);
    source.setBlendMode(BlendModeType_Screen);
    source.setTag("a");
    source.setEffectAmount(0.5f);
    source.createMaskWithSize({8, 6}, 0.25f);

    AdjustmentLayer copy(source);
    EXPECT_EQ(copy.opacity(), 0.3f);
    EXPECT_EQ(copy.blendMode(), BlendModeType_Screen);
    EXPECT_EQ(copy.level(), 3u);
    EXPECT_EQ(copy.getTags(), source.getTags());
    // A copy has not been rendered yet and asks for processing; its amount of 0.5 also asks for
    // its blend.
    EXPECT_TRUE(copy.isNeedProcessing());
    EXPECT_FALSE(copy.isNeedReblend());
    EXPECT_TRUE(copy.isNeedProcessAmount());
    ASSERT_TRUE(copy.hasMask());
    EXPECT_NE(copy.maskUnit(), source.maskUnit());
    EXPECT_EQ(copy.mask(), source.mask());

    source.setEffectAmount(1.0f);
    EXPECT_FALSE(AdjustmentLayer(AdjustmentLayer(0)).isNeedProcessAmount());
    // A copy's own settings stay its own.
    copy.setOpacity(0.9f);
    copy.setTag("b");
    EXPECT_EQ(source.opacity(), 0.3f);
    EXPECT_FALSE(source.isTagPresent("b"));
}

// Assignment carries less than a copy does: the level, the tags and the effect amount of the
// target stay.
TEST(BaseLayer, AssignmentKeepsLevelTagsAndAmount) {
    AdjustmentLayer source(5);
    source.setOpacity(0.4f);
    source.setBlendMode(BlendModeType_Darken);
    source.setEnabled(false);
    source.setUseMask(false);
    source.createMaskWithSize({2, 2}, 1.0f);
    AdjustmentLayer target(1);
    target.setTag("kept");
    target.setEffectAmount(0.7f);
    // The cast picks the assignment of BaseLayer, the one under test, over that of
    // AdjustmentLayer.
    static_cast<BaseLayer&>(target) = source;
    EXPECT_EQ(target.opacity(), 0.4f);
    EXPECT_EQ(target.blendMode(), BlendModeType_Darken);
    EXPECT_FALSE(target.isEnabled());
    // The target still uses its mask, although setUseMask(false) was called on the source before
    // its mask was created.
    EXPECT_TRUE(target.isUseMask());
    EXPECT_EQ(target.level(), 1u);
    EXPECT_TRUE(target.isTagPresent("kept"));
    EXPECT_EQ(target.getEffectAmount(), 0.7f);
    EXPECT_EQ(target.mask(), source.mask());
}

TEST(BaseLayer, MaskOperations) {
    AdjustmentLayer layer(0);
    EXPECT_FALSE(layer.mask());
    EXPECT_FALSE(layer.workingMask());
    EXPECT_EQ(layer.getWorkingMaskUpdateRect(), Rect());
    // Updating a layer without a mask does nothing; it does not create one.
    layer.updateMask(std::make_shared<const MaskImage>(Size{2, 2}, 1.0f), {0, 0, 1, 1});
    EXPECT_FALSE(layer.hasMask());

    auto shared = std::make_shared<MaskImage>(Size{4, 4}, 0.5f);
    // The two overloads differ in ownership: a pointer to a mutable mask is kept as it is, while a
    // pointer to a const one is copied, so that the layer can change its mask without touching the
    // caller's.
    layer.setMask(shared);
    EXPECT_EQ(layer.mask(), shared);
    layer.setMask(std::shared_ptr<const MaskImage>(shared));
    EXPECT_NE(layer.mask(), shared);  // a private copy
    EXPECT_FLOAT_EQ(layer.mask()->at(3, 3), 0.5f);

    layer.setNeedReblend(false);
    layer.removeMask();
    EXPECT_TRUE(layer.isNeedReblend());
    EXPECT_FALSE(layer.hasMask());
    layer.setNeedReblend(false);
    // With no mask left to remove, the second call must not ask for a reblend.
    layer.removeMask();
    EXPECT_FALSE(layer.isNeedReblend());
}

// The layer hands its mask unit a changed copy of the settings: the crop and final size stay, the
// mode and the custom transform are reset.
TEST(BaseLayer, MaskFollowsCropButNotCustomTransform) {
    AdjustmentLayer layer(0);
    layer.createMaskWithSize({40, 20}, 1.0f);
    ImageTransformSettings s;
    s.size = {40, 20};
    s.roi = {0, 0, 40, 20};
    s.finalSize = {20, 10};
    s.mode = 1;
    // A doubling in both directions; were it passed on, the unit's settings below would show it.
    s.customTransform = AffineTransform(2, 0, 0, 2, 0, 0);
    layer.setNeedProcessing(false);
    layer.setTransform(s);
    EXPECT_TRUE(layer.isNeedProcessing());
    const auto unitSettings = layer.maskUnit()->imageTransformSettings();
    EXPECT_EQ(unitSettings.mode, 0);
    // The reset transform is six zeros, not the identity (1, 0, 0, 1, 0, 0).
    EXPECT_EQ(unitSettings.custom(), AffineTransform(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(unitSettings.finalSize, s.finalSize);
    const auto working = layer.workingMask();
    ASSERT_TRUE(working);
    // The mask was made at 40 x 20 and is delivered at the final size, half of that on each side.
    EXPECT_EQ(working->size(), (Size{20, 10}));

    layer.setNeedProcessing(false);
    layer.setTransform(s);  // equal settings change nothing
    EXPECT_FALSE(layer.isNeedProcessing());
}

}  // namespace
