/*
 * Drives a preview controller through tool changes and checks what each change leaves behind. A
 * test starts a transition through the app state service, plays the part of the fake processor or
 * of a background render by calling the waiting callback itself, and then checks that the service
 * and the controller agree on the mode. Transitions that need no such answer finish inside the
 * starting call; the others stay in the transit mode until the callback is delivered. The last
 * test stands apart and checks the size arithmetic of the transform panel through a static
 * function.
 */
#include <gtest/gtest.h>

#include "Classes/Application/UserStories/Preview/Controllers/VXBeginDrawViewController/VXBeginDrawViewController.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Classes/tests/Preview/ToolFakeProcessor.h"
#include "Classes/tests/support/TestPictures.h"
#include "Classes/Application/UserStories/Preview/Views/VXTransformControlView/VXTransformControlView.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryPause.h"
#include "Platform/Foundation/Bundle.h"

namespace {

// The controller with the forced command and the brush's stroke state in the test's hand, and
// the background renders the transitions wait for delivered by the test.
struct TransitionController : TestPreviewController {
    // Marks are recorded in call order and not passed on to the base class, so a test can compare
    // the whole list.
    std::vector<int64_t> forcedMarks;
    bool stroke = false;
    void forceReactionMark(int64_t mark) override { forcedMarks.push_back(mark); }
    bool documentMaskStrokeInProgress() override { return stroke; }
    // Returns whether a transition was waiting, so a test can also prove that nobody waits for
    // this background. The member is emptied before the call, so a wait registered from inside the
    // handler is not wiped afterwards.
    bool deliverCroppedBackground() {
        auto handler = std::move(waitCroppedBackgroundHandler_);
        waitCroppedBackgroundHandler_ = nullptr;
        if (handler) handler(std::make_shared<PreviewFakeImage>(), nullptr);
        return bool(handler);
    }
    bool deliverNotCroppedBackground() {
        auto handler = std::move(waitNotCroppedBackgroundHandler_);
        waitNotCroppedBackgroundHandler_ = nullptr;
        if (handler) handler(std::make_shared<PreviewFakeImage>());
        return bool(handler);
    }
};

// Each test begins in hand mode with a document shown and the fake installed as the working
// processor. The document and the controller share that one fake, so requests started by a
// transition can be read from it and answered.
class PreviewTransitions : public ::testing::Test {
protected:
    void SetUp() override {
        processor = std::make_shared<ToolFakeProcessor>();
        document = documentWithProcessor(processor);
        controller = std::make_shared<TransitionController>();
        showDocument(*controller, document);
        controller->installWorkingProcessor(processor);
        state = document->appState();
        // This first transition brings the service and the controller to the same mode before a
        // test body runs.
        go(VXModeHand);
    }
    // The controller goes before the document it shows. The main loop is then drained so that work
    // queued by this test does not run during the next one.
    void TearDown() override {
        controller.reset();
        document.reset();
        ns::RunLoop::main().runUntilIdle();
    }
    // Starts the transition as a tool button does.
    void go(VXMode mode) { state->transitStartWithRelease(mode); }
    // The transit mode stands in for the current mode while a transition waits, so this tells a
    // pending change from a finished one.
    bool held() const { return state->currentMode() == VXModeTransit; }
    // The transition is over, at the mode, with no hold left behind.
    void expectAt(VXMode mode) {
        EXPECT_EQ(state->currentMode(), mode);
        EXPECT_EQ(state->transitCount(), 0);
        EXPECT_EQ(controller->segmentMode(), mode);
    }
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(100.0);
    // Built from the clock above, so the two must stay in this order: members are initialised in
    // the order they are declared.
    ns::ScopedClock scopedClock{clock};
    std::shared_ptr<VXDocument> document;
    std::shared_ptr<ToolFakeProcessor> processor;
    std::shared_ptr<TransitionController> controller;
    std::shared_ptr<VXAppStateService> state;
};

// The cases run in sequence on one controller, so each step also leaves the tool of the case
// before. Hand comes last and thereby covers leaving the pipette.
TEST_F(PreviewTransitions, ToolsWithoutPreparationAreEnteredAndLeftInTheirSteps) {
    struct Case {
        VXMode mode;
        VXImageViewMode canvas;
        std::vector<int64_t> marks;
    };
    const Case cases[] = {
        {VXModeFilterLensCorrection, VXImageViewModeIdle, {}},
        {VXModeFilterTransform, VXImageViewModeIdle, {}},
        {VXModeVingette, VXImageViewModeVignetteCenter, {119}},
        {VXModePipette, VXImageViewModePipette, {}},
        {VXModeHand, VXImageViewModeIdle, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        controller->forcedMarks.clear();
        // A new alternate history and an edited layer are planted before every step; otherwise the
        // checks for their removal could pass simply because nothing was there.
        document->setAlternateHistoryManager(document->newHistoryManager());
        processor->edited = VXIPLayer::initWithDefaultSettings();
        go(c.mode);
        expectAt(c.mode);
        EXPECT_EQ(controller->imageView()->mode(), c.canvas);
        EXPECT_EQ(controller->forcedMarks, c.marks);
        EXPECT_FALSE(document->alternateHistoryManager()) << "a tool's history ends with the next tool";
        if (c.mode != VXModeVingette && c.mode != VXModePipette) {
            EXPECT_FALSE(processor->edited);
        }
        if (c.mode == VXModePipette) {
            EXPECT_TRUE(controller->pipetLensController());
        }
    }
}

TEST_F(PreviewTransitions, TheBrushEditsTheActiveLayerAndReportsWhetherAStrokeWasApplied) {
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    auto lastEvent = [] { return VXAnalytics::sink().lines().empty() ? std::string() : VXAnalytics::sink().lines().back(); };
    // Both events are fired once to learn the lines they log, so the test compares against real
    // output and not against copied text.
    VXTrackUserAction::fire(VXEditImageScreenAction::maskingBrushApplied());
    const std::string applied = lastEvent();
    VXTrackUserAction::fire(VXEditImageScreenAction::maskingBrushCancelled());
    const std::string cancelled = lastEvent();
    // If both lines were equal, the check in the loop could not tell an applied stroke from a
    // cancelled one.
    ASSERT_NE(applied, cancelled);

    for (bool stroke : {true, false}) {
        processor->active = VXIPLayer::initWithDefaultSettings();
        processor->edited = nullptr;
        go(VXModeBrush);
        expectAt(VXModeBrush);
        EXPECT_EQ(processor->edited, processor->active);
        // Counted after the brush is entered, so the increase of one below belongs to leaving it,
        // with or without a stroke.
        const int drawings = processor->finishedDrawings;
        controller->stroke = stroke;
        go(VXModeHand);
        expectAt(VXModeHand);
        EXPECT_EQ(lastEvent(), stroke ? applied : cancelled);
        EXPECT_EQ(processor->finishedDrawings, drawings + 1);
    }
    ns::Bundle::setMainBundlePath({});
}

// Entering finishes at once here, while leaving stops in transit until the cropped background
// arrives.
TEST_F(PreviewTransitions, LeavingTransformHoldsUntilAFreshCroppedBackground) {
    // No image layer: the tool opens with nothing to transform, but it opens.
    go(VXModeTransform);
    expectAt(VXModeTransform);
    go(VXModeHand);
    EXPECT_TRUE(held());
    EXPECT_GE(processor->clears, 1);
    EXPECT_TRUE(controller->deliverCroppedBackground());
    expectAt(VXModeHand);
}

TEST_F(PreviewTransitions, AFinishedTransformConfigurationShowsTheFrameAndFits) {
    QTemporaryDir dir;
    // With a texture layer present, entering has something to prepare and holds, unlike in the
    // test above.
    processor->textureLayer = VXIPLayer::initWithURL(apptest::savedPicture(dir, "layer.png", 8, 6));
    ASSERT_TRUE(processor->textureLayer);
    go(VXModeTransform);
    EXPECT_TRUE(held());
    ASSERT_EQ(processor->pairs.size(), 1u);
    auto preview = std::make_shared<ToolFakeProcessor>();
    auto background = std::make_shared<ToolFakeProcessor>();
    // Completing the pair request makes each of the two processors ask for a low resolution
    // picture, and both are answered below.
    processor->pairs[0].completion(preview, background);
    ASSERT_EQ(preview->lowRes.size(), 1u);
    ASSERT_EQ(background->lowRes.size(), 1u);
    preview->lowRes[0](std::make_shared<PreviewFakeImage>(), nullptr, nullptr, std::nullopt, {}, {});
    background->lowRes[0](std::make_shared<PreviewFakeImage>(), nullptr, nullptr, std::nullopt, {}, {});
    // The mask picture answers on its own.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !held(); }));
    expectAt(VXModeTransform);
    EXPECT_TRUE(controller->transformModeConfigured());
    EXPECT_EQ(controller->transformLayer(), processor->textureLayer);
    EXPECT_EQ(controller->forcedMarks, std::vector<int64_t>{119});
    EXPECT_FALSE(controller->transformView()->isHidden());

    go(VXModeHand);
    EXPECT_TRUE(held());
    // The frame is hidden as soon as leaving starts, not when the background arrives.
    EXPECT_TRUE(controller->transformView()->isHidden());
    EXPECT_TRUE(controller->deliverCroppedBackground());
    expectAt(VXModeHand);
}

TEST_F(PreviewTransitions, DodgeAndBurnPreparesItsLayerOutsideTheHistory) {
    auto dodge = std::make_shared<VXDodgeBurnSettings>();
    state->setCurrentModeFilterSettings(dodge);
    state->setFilterCatalogVisible(true);
    auto history = document->historyManager();
    ASSERT_TRUE(history);
    go(VXModeDodgeBurn);
    expectAt(VXModeDodgeBurn);
    EXPECT_FALSE(state->isFilterCatalogVisible());
    EXPECT_EQ(controller->imageView()->mode(), VXImageViewModeDraw);
    EXPECT_FALSE(history->disableHistoryRegistration()) << "registration is back as it was";
    go(VXModeHand);
    expectAt(VXModeHand);
    EXPECT_FALSE(processor->edited);
}

// Covers nested pauses. Turning registration on unconditionally after the preparation would fail
// the check inside the block, and a pause left behind would fail the one after it.
TEST_F(PreviewTransitions, DodgeAndBurnEnteredWhileTheHistoryIsPausedLeavesNoHoldBehind) {
    state->setCurrentModeFilterSettings(std::make_shared<VXDodgeBurnSettings>());
    auto history = document->historyManager();
    ASSERT_TRUE(history);
    {
        const VXHistoryPause outer(history);
        go(VXModeDodgeBurn);
        expectAt(VXModeDodgeBurn);
        EXPECT_TRUE(history->disableHistoryRegistration()) << "the outer pause still holds";
    }
    EXPECT_FALSE(history->disableHistoryRegistration()) << "the preparation kept a hold of its own";
    go(VXModeHand);
    expectAt(VXModeHand);
}

TEST_F(PreviewTransitions, CropTurnsCompareOffAndOpensAfterTheUncroppedBackground) {
    state->setCompareEnabled(true);
    state->setQuickCompareEnabled(true);
    go(VXModeCrop);
    EXPECT_FALSE(state->compareEnabled());
    EXPECT_FALSE(state->quickCompareEnabled());
    EXPECT_TRUE(held());
    // Returns false because no handler is registered for the cropped background, and the
    // transition stays held.
    EXPECT_FALSE(controller->deliverCroppedBackground()) << "only the uncropped background is waited for";
    EXPECT_TRUE(controller->deliverNotCroppedBackground());
    expectAt(VXModeCrop);
    EXPECT_EQ(controller->imageView()->mode(), VXImageViewModeCrop);
    // Leaving crop finishes without any background delivered, unlike leaving clone or transform.
    go(VXModeHand);
    expectAt(VXModeHand);
}

TEST_F(PreviewTransitions, CloneOpensWithItsProcessorAndClosesAfterABackground) {
    go(VXModeClone);
    EXPECT_TRUE(held());
    ASSERT_EQ(processor->clones.size(), 1u);
    EXPECT_FALSE(state->cloneAndStampSettings().isEraseMode());
    // The clone request is answered with null, and the tool still opens.
    processor->clones[0](nullptr);
    expectAt(VXModeClone);
    EXPECT_EQ(controller->beginDrawController()->message(), "Click to set the source");
    EXPECT_FALSE(controller->beginDrawController()->view()->isHidden());
    go(VXModeHand);
    EXPECT_TRUE(held());
    // The configurator is already gone while the transition is still held.
    EXPECT_FALSE(controller->cloneConfigurator());
    EXPECT_TRUE(controller->deliverCroppedBackground());
    expectAt(VXModeHand);
    EXPECT_TRUE(controller->beginDrawController()->view()->isHidden());
}

TEST_F(PreviewTransitions, EraseAndDenoiseWorkOnTheirCopyAndGiveTheDocumentBack) {
    for (VXMode mode : {VXModeErase, VXModeDenoise}) {
        SCOPED_TRACE(mode);
        // Cleared per mode so that the single entry, at index 0, is the request of this mode.
        processor->rasterized.clear();
        go(mode);
        EXPECT_TRUE(held());
        ASSERT_EQ(processor->rasterized.size(), 1u);
        auto copy = std::make_shared<ToolFakeProcessor>();
        processor->rasterized[0](copy);
        // Lets work queued on the main loop finish before the mode is checked.
        ns::RunLoop::main().runUntilIdle();
        expectAt(mode);
        // The service and the controller must both point at the same copy, or edits and display
        // would use different processors.
        EXPECT_EQ(state->workingProcessor(), copy);
        EXPECT_EQ(controller->workingProcessor(), copy);
        if (mode == VXModeErase) {
            EXPECT_EQ(controller->imageView()->mode(), VXImageViewModeDraw);
        }

        go(VXModeHand);
        EXPECT_TRUE(held());
        EXPECT_TRUE(controller->deliverCroppedBackground());
        ns::RunLoop::main().runUntilIdle();
        expectAt(VXModeHand);
        EXPECT_EQ(controller->workingProcessor(), processor);
    }
}

// When locked, the typed side sets the other through the ratio of 10, and a derived side below 1
// is raised to 1 with the typed side recomputed. Width 3 gives height 0.3, raised to 1, so the
// width becomes 10; height 0.04 gives width 0.4, raised to 1, so the height becomes 0.1. Width 200
// simply gives height 20. Unlocked, only the typed side changes.
TEST_F(PreviewTransitions, TypedTransformSizesKeepALockedRatio) {
    struct Case {
        bool locked;
        std::optional<double> width, height;
        ns::Size size;
    };
    const Case cases[] = {
        {true, 3.0, std::nullopt, {10, 1}},
        {true, std::nullopt, 0.04, {1, 0.1}},
        {true, 200.0, std::nullopt, {200, 20}},
        {true, std::nullopt, 30.0, {300, 30}},
        {false, 3.0, std::nullopt, {3, 50}},
        {false, std::nullopt, std::nullopt, {400, 50}},
    };
    for (const auto& c : cases) {
        // The ratio is passed separately and differs from the starting 400 by 50, which is 8, so
        // the rows show that the argument is used and not the current size.
        const ns::Size got = VXPreviewViewController::transformPanelSize({400, 50}, 10, c.locked, c.width, c.height);
        EXPECT_DOUBLE_EQ(got.width, c.size.width);
        EXPECT_DOUBLE_EQ(got.height, c.size.height);
    }
    // A ratio of nothing leaves the other side as it was.
    EXPECT_EQ(VXPreviewViewController::transformPanelSize({400, 50}, 0, true, 3.0, std::nullopt), (ns::Size{3, 50}));
}

}  // namespace
