/*
 * Checks how the erase, denoise, clone and transform configurators prepare a document for their
 * tool, mostly while the transition into it is held open. The fake processor keeps each request's
 * completion in a list, and the test calls that completion by hand to decide when the engine
 * answers and with what. Results are read back from the app state (mode, working processor, tool
 * settings) and from the document's alternate history. Work queued on the main loop waits until a
 * test runs it, so the place of each runUntilIdle is part of what is checked.
 */
#include <gtest/gtest.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Toolbar/Configurators/VXCloneConfigurator.h"
#include "Classes/Application/UserStories/Toolbar/Configurators/VXDenoiseConfigurator.h"
#include "Classes/Application/UserStories/Toolbar/Configurators/VXEraseConfigurator.h"
#include "Classes/Application/UserStories/Toolbar/Configurators/VXTransformConfigurator.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/tests/Preview/ToolFakeProcessor.h"
#include "Classes/tests/support/TestPictures.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace {

// A document over the tools' fake processor, and a transition into a tool whose pre-enter step
// is held here, as the canvas holds it, and handed to the configurator under test.
class ToolConfigurators : public ::testing::Test {
protected:
    // Also called by hand for each denoise case, so it replaces all three members instead of
    // relying on their being empty.
    void SetUp() override {
        processor = std::make_shared<ToolFakeProcessor>();
        document = documentWithProcessor(processor);
        state = document->appState();
        state->forceTransit(VXModeHand);
    }
    void TearDown() override {
        document.reset();
        ns::RunLoop::main().runUntilIdle();
    }
    // Enters the mode with one hold taken at pre-enter; `configure` runs inside that step.
    void enter(VXMode mode, const std::function<void()>& configure) {
        // The callback captures `configure` by reference and the token is local, so pre-enter has
        // to be posted inside transitStartWithRelease; tests rely on this when they check the
        // configurator's work straight after enter(). The hold is taken before configure() because
        // a configurator may release it at once, as transform does without an image layer.
        auto held = ns::NotificationCenter::defaultCenter().addObserver(
            kVXTransitPreEnterNotification, vxIdentity(state.get()), [&](const ns::Notification&) {
                state->transitRetain("test");
                configure();
            });
        state->transitStartWithRelease(mode);
    }
    bool held() const { return state->currentMode() == VXModeTransit; }
    std::shared_ptr<VXDocument> document;
    std::shared_ptr<ToolFakeProcessor> processor;
    std::shared_ptr<VXAppStateService> state;
};

TEST_F(ToolConfigurators, EraseWaitsForTheLoadThenSwapsInTheCopyAndReleasesOnALaterTurn) {
    // With the picture not loaded, configure() may only start waiting and must not request a copy.
    // Both overlays start on so that the test can see them go off for the copy and come back
    // afterwards.
    processor->loaded = false;
    processor->hot = processor->cold = true;
    auto configurator = std::make_shared<VXEraseConfigurator>(VXEditorContext(document));
    enter(VXModeErase, [&] { configurator->configure(); });
    EXPECT_TRUE(configurator->isWaitingForLoad());
    EXPECT_TRUE(processor->rasterized.empty());
    // Heard once, however often the processor says it loaded.
    ns::NotificationCenter::defaultCenter().post(kVXImageProcessorImageDidLoad, vxIdentity(processor.get()));
    ns::NotificationCenter::defaultCenter().post(kVXImageProcessorImageDidLoad, vxIdentity(processor.get()));
    ASSERT_EQ(processor->rasterized.size(), 1u);
    EXPECT_FALSE(processor->hot || processor->cold) << "the copy is made without clipping overlays";

    auto copy = std::make_shared<ToolFakeProcessor>();
    processor->rasterized[0](copy);
    EXPECT_EQ(state->workingProcessor(), copy);
    EXPECT_EQ(copy->eraseLayers, 1);
    auto history = document->alternateHistoryManager();
    ASSERT_TRUE(history);
    {
        EXPECT_EQ(copy->history, history);
        EXPECT_EQ(history->firstHistoryStepName(), "Erase mode entered");
        EXPECT_FALSE(history->showProgressByDefault());
    }
    EXPECT_TRUE(held()) << "the hold goes on a later turn of the main queue";
    // The swap to the copy needed no turn of the loop, but leaving VXModeTransit does.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(state->currentMode(), VXModeErase);
    EXPECT_TRUE(processor->hot && processor->cold);
}

TEST_F(ToolConfigurators, AFailedCopyLeavesTheDocumentOutOfReachAndStillReleases) {
    // A pass ends in the tool's mode with no working processor, so the request list, the hand mode
    // and the processor are put back before the next one. Both configurators are built, but just
    // the one for the mode is run.
    for (VXMode mode : {VXModeErase, VXModeDenoise}) {
        SCOPED_TRACE(mode);
        processor->rasterized.clear();
        state->forceTransit(VXModeHand);
        state->setWorkingProcessor(processor);
        auto erase = std::make_shared<VXEraseConfigurator>(VXEditorContext(document));
        auto denoise = std::make_shared<VXDenoiseConfigurator>(VXEditorContext(document));
        enter(mode, [&] { mode == VXModeErase ? erase->configure() : denoise->configure(); });
        ASSERT_EQ(processor->rasterized.size(), 1u);
        processor->rasterized[0](nullptr);
        ns::RunLoop::main().runUntilIdle();
        EXPECT_FALSE(state->workingProcessor()) << "the tool must not fall through to the document";
        EXPECT_FALSE(document->alternateHistoryManager());
        EXPECT_TRUE(processor->createdAt.empty());
        EXPECT_EQ(state->currentMode(), mode);
    }
}

TEST_F(ToolConfigurators, DenoisePutsItsLayerAboveTheActiveOneAndZoomsTo200) {
    struct Case {
        int active;  // index of the copy's active layer, -1 for none
        std::size_t index;
    };
    // The copy holds three layers and the new one goes to the active layer's index plus one:
    // active 0 gives 1, active 2 gives 3, the end of the list. With no active layer (-1) it goes
    // to the end as well, index 3.
    for (const Case c : {Case{0, 1}, Case{2, 3}, Case{-1, 3}}) {
        SCOPED_TRACE(c.active);
        // A fresh document for each case keeps the requests of the case before out of the counts.
        // The observer below is tied to the new state, so it has to be added after this call.
        SetUp();
        auto copy = std::make_shared<ToolFakeProcessor>();
        for (int i = 0; i < 3; ++i) copy->layerList.push_back(VXIPLayer::initWithDefaultSettings());
        if (c.active >= 0) copy->active = copy->layerList[std::size_t(c.active)];
        copy->madeLayer = VXIPLayer::initWithDefaultSettings();
        std::vector<int64_t> zooms;
        auto heard = ns::NotificationCenter::defaultCenter().addObserver(
            kVXPreviewDidSelectedZoomNotification, vxIdentity(state.get()),
            [&](const ns::Notification& n) { zooms.push_back(ns::find(n.userInfo, "type")->integerValue()); });
        auto configurator = std::make_shared<VXDenoiseConfigurator>(VXEditorContext(document));
        enter(VXModeDenoise, [&] { configurator->configure(); });
        ASSERT_EQ(processor->rasterized.size(), 1u);
        EXPECT_TRUE(held());
        // No loop is run between this completion and the checks, so denoise does everything inside
        // it, the release included: the mode is already VXModeDenoise below. Erase, in contrast,
        // stays held until a later turn.
        processor->rasterized[0](copy);
        EXPECT_EQ(state->workingProcessor(), copy);
        EXPECT_EQ(copy->createdAt, std::vector<std::size_t>{c.index});
        EXPECT_EQ(copy->active, copy->madeLayer);
        EXPECT_EQ(state->denoiseSettings().denoiseLayer(), copy->madeLayer);
        EXPECT_EQ(zooms, std::vector<int64_t>{4});
        auto history = document->alternateHistoryManager();
        EXPECT_TRUE(history);
        if (history) {
            EXPECT_EQ(history->firstHistoryStepName(), "Denoise mode entered");
            EXPECT_FALSE(history->disableHistoryRegistration());
            EXPECT_EQ(copy->history, history);
        }
        EXPECT_EQ(state->currentMode(), VXModeDenoise);
        TearDown();
    }
}

TEST_F(ToolConfigurators, CloneHandsItsProcessorOverOnceWithAHistoryOfTheMode) {
    processor->hot = true;
    auto configurator = std::make_shared<VXCloneConfigurator>(VXEditorContext(document));
    int calls = 0;
    bool gotNone = false;
    configurator->configure([&](const std::shared_ptr<VXCloneAndStampProcessorProtocol>& p) {
        ++calls;
        gotNone = !p;
    });
    ASSERT_EQ(processor->clones.size(), 1u);
    EXPECT_FALSE(processor->hot);
    auto history = document->alternateHistoryManager();
    EXPECT_TRUE(history);
    if (history) {
        EXPECT_EQ(history->firstHistoryStepName(), "Clone and Stamp mode entered");
        EXPECT_TRUE(history->showProgressByDefault());
    }
    // The engine answers twice with null. The first answer is passed on as null and brings the hot
    // overlay back; the second must not reach the callback, so calls stays at 1.
    processor->clones[0](nullptr);
    processor->clones[0](nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(gotNone);
    EXPECT_TRUE(processor->hot);
}

TEST_F(ToolConfigurators, TransformPictureSizesFollowTheCropOrTheCanvas) {
    struct Case {
        ns::Size base, placeholder, mask;
    };
    // The longer side is fitted to 1700: 4000 x 3000 is scaled by 0.425 to 1700 x 1275. The
    // placeholder is only ever scaled down, so 1000 x 500 keeps its size, while the mask is also
    // scaled up, by 1.7 to 1700 x 850. A zero side gives an empty size for both.
    const Case cases[] = {
        {{4000, 3000}, {1700, 1275}, {1700, 1275}},
        {{1000, 500}, {1000, 500}, {1700, 850}},
        {{2000, 1000}, {1700, 850}, {1700, 850}},
        {{0, 100}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VXTransformConfigurator::placeholderSize(c.base), c.placeholder) << c.base.width;
        EXPECT_EQ(VXTransformConfigurator::maskSize(c.base), c.mask) << c.base.width;
    }
    auto grey = VXTransformConfigurator::greyPlaceholder({40, 30});
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->size(), (ns::Size{40, 30}));
    EXPECT_FALSE(VXTransformConfigurator::greyPlaceholder({}));
}

TEST_F(ToolConfigurators, TransformFinishesWhenAllThreePicturesArrive) {
    processor->canvas = {6000, 4000};
    processor->crop = std::make_shared<VXTCropDescription>(ns::Rect{{0, 0}, {2000, 1000}}, 0.0, ns::Size{6000, 4000});
    QTemporaryDir dir;
    processor->textureLayer = VXIPLayer::initWithURL(apptest::savedPicture(dir, "layer.png", 8, 6));
    ASSERT_TRUE(processor->textureLayer && !processor->textureLayer->isAdjustmentLayer());
    int finished = 0;
    auto heard = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTransformModeConfigurationDidFinish, vxIdentity(&state->transformSettings()),
        [&](const ns::Notification&) { ++finished; });
    auto configurator = std::make_shared<VXTransformConfigurator>(VXEditorContext(document));
    enter(VXModeTransform, [&] { configurator->configure(); });
    ASSERT_EQ(processor->pairs.size(), 1u);
    EXPECT_EQ(processor->pairs[0].layer, processor->textureLayer);
    EXPECT_EQ(state->transformSettings().transformLayer(), processor->textureLayer);

    auto preview = std::make_shared<ToolFakeProcessor>();
    auto background = std::make_shared<ToolFakeProcessor>();
    processor->pairs[0].completion(preview, background);
    EXPECT_EQ(state->transformSettings().previewProcessor(), preview);
    ASSERT_EQ(preview->lowRes.size(), 1u);
    ASSERT_EQ(background->lowRes.size(), 1u);
    auto picture = std::make_shared<PreviewFakeImage>(ns::Size{170, 85});
    preview->lowRes[0](picture, nullptr, nullptr, std::nullopt, {}, {});
    background->lowRes[0](nullptr, nullptr, nullptr, std::nullopt, {}, {});
    ASSERT_TRUE(state->transformSettings().backgroundImage()) << "a missing background becomes grey";
    // The grey picture takes its size from the crop: 2000 x 1000 scaled by 0.85 is 1700 x 850. The
    // 6000 x 4000 canvas would have given a height of about 1133.
    EXPECT_EQ(state->transformSettings().backgroundImage()->size(), (ns::Size{1700, 850}));
    EXPECT_EQ(state->transformSettings().previewImage(), picture);
    // The mask answers on its own; the layer has none.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return configurator->maskObtained(); }));
    // Draining the loop before counting lets a surplus finish notification show up: three pictures
    // arrived, but finished must be 1.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(state->currentMode(), VXModeTransform);
    auto history = document->alternateHistoryManager();
    EXPECT_TRUE(history);
    if (history) {
        EXPECT_EQ(history->firstHistoryStepName(), "Free Transform mode entered");
        // Transform attaches the new history to the document's own processor, where erase and
        // denoise attach it to the copy.
        EXPECT_EQ(processor->history, history);
    }
}

TEST_F(ToolConfigurators, TransformWithoutAnImageLayerEndsEmptyAndReleases) {
    int finished = 0;
    auto heard = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTransformModeConfigurationDidFinish, vxIdentity(&state->transformSettings()),
        [&](const ns::Notification&) { ++finished; });
    for (bool adjustment : {false, true}) {
        // No layer and an adjustment layer take the same way out: no pair of processors is
        // requested, and the hold is released inside configure(), since the mode is reached
        // without running the loop. The finish notification is not posted in either pass.
        processor->textureLayer = adjustment ? VXIPLayer::initWithDefaultSettings() : nullptr;
        auto configurator = std::make_shared<VXTransformConfigurator>(VXEditorContext(document));
        state->forceTransit(VXModeHand);
        enter(VXModeTransform, [&] { configurator->configure(); });
        EXPECT_TRUE(processor->pairs.empty());
        EXPECT_EQ(state->currentMode(), VXModeTransform);
    }
    EXPECT_EQ(finished, 0);
}

}  // namespace
