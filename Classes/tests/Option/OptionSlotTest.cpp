// The option-bar slot over a real document's mode machine: bars fade out at the change check and
// in after the new mode is entered, each fade holding the transition, on a test clock.
#include "Classes/Application/UserStories/Option/Controllers/VXDrawingModeController/VXDrawingModeController.h"
#include "Classes/Common/Views/VXBlurView.h"
#include "Option/OptionFixture.h"

using namespace optiontest;

namespace {

TEST_F(OptionSlot, StartsTransparentOnItsProductBackground) {
    EXPECT_EQ(slot->alphaValue(), 0.0);
    EXPECT_FALSE(slot->currentContainer());
    // The product's slot: its own colours, the background pinned under the bar.
    EXPECT_TRUE(std::dynamic_pointer_cast<VXCorOptionSegmentViewController>(slot));
    EXPECT_EQ(slot->blurView()->backgroundColor(), QColor::fromRgbF(24 / 255.f, 29 / 255.f, 34 / 255.f, 0.9f));
    EXPECT_EQ(slot->blurView()->borderColor().alpha(), 0);
    EXPECT_FALSE(slot->blurView()->blurEnabled());
    EXPECT_EQ(slot->blurView()->geometry(), slot->view()->rect());
}

TEST_F(OptionSlot, BrushThenHandFadesTheBarInThenOutAndLeavesTheSlotEmpty) {
    go(VXModeBrush);
    // The brush bar is built after post-enter; its fade-in holds the transition.
    EXPECT_EQ(state->currentMode(), VXModeTransit);
    auto bar = std::dynamic_pointer_cast<VXDrawingModeController>(slot->currentContainer());
    ASSERT_TRUE(bar);
    EXPECT_EQ(barView()->parentWidget(), slot->view());
    EXPECT_EQ(barView()->geometry(), slot->view()->rect());
    advance(0.3);
    expectSettledIn(VXModeBrush);
    EXPECT_EQ(slot->alphaValue(), 1.0);
    EXPECT_EQ(alphaAtEnd, 1.0);

    go(VXModeHand);
    EXPECT_EQ(state->currentMode(), VXModeTransit);
    EXPECT_EQ(state->transitStep(), 1u);  // held at the change check by the fade-out
    EXPECT_EQ(barView()->parentWidget(), slot->view());
    advance(0.3);
    expectSettledIn(VXModeHand);
    EXPECT_FALSE(slot->currentContainer());
    EXPECT_EQ(slot->alphaValue(), 0.0);
    EXPECT_FALSE(bar->view()->parentWidget());
}

TEST_F(OptionSlot, ThePipetteBuildsNothingAndKeepsTheSlotAsTheFadeOutLeftIt) {
    go(VXModeBrush);
    advance(0.3);
    const auto brushBar = slot->currentContainer();
    ASSERT_TRUE(brushBar);
    const int standIns = StandInBar::made;
    go(VXModePipette);
    advance(0.3);
    expectSettledIn(VXModePipette);
    EXPECT_EQ(slot->alphaValue(), 0.0);
    EXPECT_EQ(slot->currentContainer(), brushBar);  // kept until the next show replaces it
    EXPECT_FALSE(brushBar->contentView()->parentWidget());
    EXPECT_EQ(StandInBar::made, standIns);
}

TEST_F(OptionSlot, BrushToGradientEndsOnlyAfterTheFadeOutAndTheFadeIn) {
    go(VXModeBrush);
    advance(0.3);
    const auto brushBar = slot->currentContainer();
    const int endedBefore = transitionsEnded;
    go(VXModeGradient);
    // Half way through the fade-out: still at the change check, the brush bar still shown.
    advance(0.12);
    EXPECT_EQ(state->transitStep(), 1u);
    EXPECT_GT(slot->alphaValue(), 0.0);
    EXPECT_LT(slot->alphaValue(), 1.0);
    EXPECT_EQ(slot->currentContainer(), brushBar);
    // Once it has faded out the gradient bar is made and fades in; the transition waits for it.
    advance(0.15);
    EXPECT_EQ(state->currentMode(), VXModeTransit);
    ASSERT_TRUE(std::dynamic_pointer_cast<StandInBar>(slot->currentContainer()));
    EXPECT_FALSE(brushBar->contentView()->parentWidget());
    EXPECT_EQ(transitionsEnded, endedBefore);
    advance(0.3);
    expectSettledIn(VXModeGradient);
    EXPECT_EQ(transitionsEnded, endedBefore + 1);
    EXPECT_EQ(alphaAtEnd, 1.0);
    EXPECT_EQ(barView()->parentWidget(), slot->view());
}

TEST_F(OptionSlot, ACancelledTransitionGetsANewBrushBar) {
    go(VXModeBrush);
    advance(0.3);
    const auto first = slot->currentContainer();
    auto cancel = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTransitChangeCheckNotification, vxIdentity(state.get()), [this](const ns::Notification&) { state->transitCancel(); });
    go(VXModeGradient);
    cancel.remove();
    advance(0.3);  // the fade-out ends, the transition turns back and the slot is told to show
    advance(0.3);
    expectSettledIn(VXModeBrush);
    auto again = std::dynamic_pointer_cast<VXDrawingModeController>(slot->currentContainer());
    ASSERT_TRUE(again);
    EXPECT_NE(slot->currentContainer(), first);
    EXPECT_EQ(slot->alphaValue(), 1.0);
    EXPECT_EQ(barView()->parentWidget(), slot->view());
    EXPECT_FALSE(first->contentView()->parentWidget());
}

TEST_F(OptionSlot, TopAndBottomModesShareOneBuilderClassAndUnknownModesHaveNoBar) {
    VXOptionControllersFactory factory;
    const int builders = StandInBuilder::made;
    auto biColor = factory.optionControllerForMode(VXModeBiColor, document);
    auto adjustable = factory.optionControllerForMode(VXModeAdjGradient, document);
    ASSERT_TRUE(std::dynamic_pointer_cast<StandInModeController>(biColor));
    ASSERT_TRUE(std::dynamic_pointer_cast<StandInModeController>(adjustable));
    EXPECT_NE(biColor, adjustable);
    EXPECT_EQ(StandInBuilder::made, builders + 2);
    EXPECT_STREQ(VXOptionControllersFactory::rowForMode(VXModeBiColor)->className,
                 VXOptionControllersFactory::rowForMode(VXModeAdjGradient)->className);
    // Builder-made bars get a view model holding the document's commands, not the document.
    auto controller = std::dynamic_pointer_cast<StandInModeController>(biColor);
    ASSERT_TRUE(controller->velViewModel());
    EXPECT_EQ(controller->velViewModel()->reaction.lock(), document->reaction());
    EXPECT_FALSE(controller->mainModel());
    // A bar of this build's plain table gets the document.
    auto brush = factory.optionControllerForMode(VXModeBrush, document);
    ASSERT_TRUE(brush);
    EXPECT_EQ(brush->mainModel(), document);
    for (VXMode mode : {VXModeCrop, VXModeTransform}) EXPECT_EQ(factory.optionControllerForMode(mode, document)->mainModel(), document);
    // Modes without a bar, and modes whose class this build lacks.
    for (VXMode mode : {VXModeHand, VXModePipette, VXModeFilterLensCorrection, VXModeFilterTransform, VXModeLoad,
                        VXModeHDRMerge, VXModeTransit})
        EXPECT_FALSE(factory.optionControllerForMode(mode, document)) << mode;
    EXPECT_FALSE(factory.controllerWithoutViewModel(VXModeBiColor));
}

TEST_F(OptionSlot, EveryHoldIsReleasedAcrossARunOfTransitions) {
    int retained = 0;
    for (VXMode mode : {VXModeBrush, VXModeGradient, VXModeBiColor, VXModeHand, VXModeBrush, VXModeAdjGradient,
                        VXModePipette, VXModeBrush, VXModeHand}) {
        go(mode);
        advance(0.6);
        expectSettledIn(mode);
        retained += state->transitCount();
    }
    EXPECT_EQ(retained, 0);
    // A fade started outside any transition (the slot told to show) takes no hold it cannot give back.
    slot->show();
    advance(0.3);
    EXPECT_EQ(state->transitCount(), 0);
    EXPECT_EQ(state->currentMode(), VXModeHand);
}

}  // namespace
