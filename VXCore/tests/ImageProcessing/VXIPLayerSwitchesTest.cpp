/*
 * Changes a layer's opacity, effects amount, blend mode, enabled, active and hidden states, and
 * follows each change to its possible outlets: the history steps, the posted notifications, the
 * calls to the parent processor and the library layer. Several tests matter for what must not
 * happen, such as a step for an unchanged value or for a switch the user did not make. Steps holds
 * title and info pairs in the order of registration. Library values follow through the queue, so
 * drain() comes before they are read.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/layers/BaseLayer.h>

#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/tests/ImageProcessing/LayerFixture.h"

namespace {

using Steps = std::vector<std::pair<std::string, std::string>>;
using LayerSwitchesTest = vxtest::LayerFixture;

// The two amounts turn into percent differently: opacity 0.999 is cut to "+99", while effects
// amount 0.999 is rounded to "+100" and 0.994 to "+99". Positive values get a plus sign and zero
// gets no sign.
TEST_F(LayerSwitchesTest, OpacityAndEffectsAmountRegisterTheirPercentAndReachTheLibrary) {
    struct Row {
        bool effects;
        double value;
        const char* info;
    };
    Steps expected;
    for (const Row& row : {Row{false, 0.999, "+99"}, Row{true, 0.999, "+100"}, Row{false, 0.5, "+50"}, Row{true, 0.0, "0"},
                           Row{false, 0.0, "0"}, Row{false, -0.5, "-50"}, Row{true, 0.994, "+99"}}) {
        if (row.effects)
            layer_->setEffectsAmount(row.value);
        else
            layer_->setAmount(row.value);
        expected.emplace_back(row.effects ? "Layer: Filters Amount" : "Layer: Opacity", row.info);
        endPass();
    }
    EXPECT_EQ(steps(), expected);
    layer_->setAmount(-0.5);  // the same value again
    EXPECT_EQ(steps().size(), expected.size());

    layer_->setAmount(0.75);
    layer_->setEffectsAmount(0.25);
    drain();
    EXPECT_FLOAT_EQ(layer_->cppLayer()->opacity(), 0.75f);
    EXPECT_FLOAT_EQ(layer_->cppLayer()->getEffectAmount(), 0.25f);
    // The effects amount was set last, so the last call to the parent is its own. The change-type
    // entry names the key under which the new value is found in the same dictionary.
    const auto& last = processor_->calls.back().second;
    EXPECT_EQ(last.at(kVXChangeTypeStateInfoKey), ns::Value(kVXImageLayerEffectsAmountDidChange));
    EXPECT_EQ(last.at(kVXImageLayerEffectsAmountDidChange), ns::Value(0.25));
    // Four opacity rows in the table plus the 0.75 make five; the repeated -0.5 and the effects
    // amounts post nothing under this name.
    EXPECT_EQ(take(kVXImageLayerAmountDidChange).size(), 5u);

    // The opacity of the dodge-and-burn overlay is its amount.
    const auto overlay = vxtest::LayerFixture::named("Overlay", "DodgeBurnOverlayLayer");
    // The parent comes before the change because the layer reaches its history through it; without
    // a history no step would be registered.
    overlay->setParent(processor_);
    endPass();
    overlay->setAmount(0.4);
    EXPECT_EQ(steps().back(), (std::pair<std::string, std::string>{"Overlay: Amount", "+40"}));
}

TEST_F(LayerSwitchesTest, ScreenOnAnUnmodifiedLayerIsOneStepTwoPostsAndStaysModified) {
    const auto screen = VXBlendMode::blendModeWithIdentifier(std::string("Screen"));
    // Falls back to a mode built by hand, so the test does not depend on the lookup knowing
    // "Screen".
    const auto mode = screen ? screen : std::make_shared<VXBlendMode>("Screen", "Screen");
    layer_->setBlendMode(mode);
    EXPECT_EQ(steps(), (Steps{{"Layer: Blend", "Screen"}}));
    const auto posts = take(kVXImageLayerBlendModeDidChange);
    // One change gives a single history step but two posts with the same content, so an observer
    // that counts posts would count it twice.
    ASSERT_EQ(posts.size(), 2u);
    for (const auto& n : posts) {
        EXPECT_EQ(n.object, layer_.get());
        EXPECT_EQ(n.userInfo.at(kVXBlendModeUserInfoKey).objectAs<VXBlendMode>(), mode);
        EXPECT_EQ(n.userInfo.at(kVXAdjustmentLayerUserInfoKey).objectAs<VXIPLayer>(), layer_);
    }
    EXPECT_TRUE(layer_->blendModeModified());
    drain();
    EXPECT_EQ(layer_->cppLayer()->blendMode(), vexa::BlendModeType_Screen);

    // The held mode on a modified layer is no change; "Normal" keeps the flag.
    layer_->setBlendMode(mode);
    EXPECT_EQ(steps().size(), 1u);
    layer_->setBlendMode(std::make_shared<VXBlendMode>());
    EXPECT_EQ(steps().size(), 2u);
    EXPECT_TRUE(layer_->blendModeModified());
    drain();
    EXPECT_EQ(layer_->cppLayer()->blendMode(), vexa::BlendModeType_Normal);

    // An identifier the library does not know leaves its mode alone; "normal" is not "Normal".
    EXPECT_EQ(VXBlendMode::blendModeWithIdentifier(std::string("normal")), nullptr);
    // Multiply is set first so that an ignored "normal" can be told from one that had put the
    // library back to Normal.
    layer_->setBlendMode(std::make_shared<VXBlendMode>("Multiply", "Multiply"));
    layer_->setBlendMode(std::make_shared<VXBlendMode>("normal", "normal"));
    drain();
    EXPECT_EQ(layer_->cppLayer()->blendMode(), vexa::BlendModeType_Multiply);
    layer_->setBlendMode(nullptr);
    // A null mode is ignored. The layer still holds the "normal" it was given, although the
    // library stayed at Multiply, so the two sides can differ.
    EXPECT_EQ(layer_->blendMode()->identifier(), "normal");
}

TEST_F(LayerSwitchesTest, TheHeldModeOnAnUnmodifiedLayerIsAppliedAgain) {
    const auto plain = layer_->blendMode();
    EXPECT_EQ(plain, layer_->blendMode());
    EXPECT_EQ(plain->identifier(), "Normal");
    drain();
    // Written straight to the library behind the layer's back, after a drain so that no queued
    // change lands on top of it. Only a real second application of the held mode can bring Normal
    // back; a shortcut on equal modes would leave Darken.
    layer_->cppLayer()->setBlendMode(vexa::BlendModeType_Darken);
    layer_->setBlendMode(plain);
    EXPECT_EQ(steps(), (Steps{{"Layer: Blend", "Normal"}}));
    EXPECT_FALSE(layer_->blendModeModified());
    drain();
    EXPECT_EQ(layer_->cppLayer()->blendMode(), vexa::BlendModeType_Normal);
}

// The library switch is the conjunction of two flags, so turning one back on must not override the
// other.
TEST_F(LayerSwitchesTest, TheLibraryLayerIsOnOnlyWhileTheLayerIsActiveAndEnabled) {
    layer_->setEnabled(true);
    EXPECT_TRUE(steps().empty());
    EXPECT_TRUE(take(kVXImageLayerEnableStateDidChange).empty());

    layer_->setEnabled(false);
    EXPECT_EQ(steps(), (Steps{{"Layer: Disabled", ""}}));
    drain();
    EXPECT_FALSE(layer_->cppLayer()->isEnabled());
    EXPECT_EQ(processor_->calls.back().second.at(kVXImageLayerEnableStateDidChange), ns::Value(false));

    // Going inactive and active again must leave the library layer off, because enabled is still
    // false; only setEnabled(true) below turns it on.
    layer_->setActive(false);
    layer_->setActive(true);
    drain();
    EXPECT_FALSE(layer_->cppLayer()->isEnabled());
    EXPECT_EQ(steps().size(), 1u);  // the processor's switch is no user step
    layer_->setEnabled(true);
    drain();
    EXPECT_TRUE(layer_->cppLayer()->isEnabled());

    // Skipping the state notification still announces the switch, but not to the parent.
    processor_->calls.clear();
    forget();
    layer_->setActive(false, true);
    EXPECT_TRUE(processor_->calls.empty());
    EXPECT_EQ(take(kVXImageLayerEnableStateDidChange).size(), 1u);
    drain();
    EXPECT_FALSE(layer_->cppLayer()->isEnabled());
}

TEST_F(LayerSwitchesTest, HidingAFilterIsDeletingItForTheUserAndLeavesTheLibraryAlone) {
    const auto a = vxtest::LayerFixture::named("A"), b = vxtest::LayerFixture::named("B");
    layer_->addLayer(a);
    endPass();
    layer_->addLayer(b);
    endPass();
    // Adding the two filters has already registered steps, so the comparison below starts at this
    // index.
    const auto before = steps().size();
    forget();
    processor_->calls.clear();
    a->setHidden(true);
    endPass();
    b->setHidden(true);
    EXPECT_TRUE(layer_->visibleLayers().empty());
    auto all = steps();
    EXPECT_EQ(Steps(all.begin() + std::ptrdiff_t(before), all.end()), (Steps{{"A: Deleted", ""}, {"B: Deleted", ""}}));
    const auto posts = take(VXLayerDidChangeSublayersNotification);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].object, layer_.get());  // the parent's list changed
    EXPECT_EQ(processor_->calls.size(), 2u);   // passed up through the layer
    // Showing a hidden filter again is registered as an addition, the counterpart of the "Deleted"
    // step. A stays hidden, so B is the only visible sublayer.
    b->setHidden(false);
    EXPECT_EQ(steps().back().first, "B: Added Filter");
    EXPECT_EQ(layer_->visibleLayers(), (VXIPLayer::Layers{b}));
    EXPECT_TRUE(a->cppLayer()->isEnabled());
}

}  // namespace
