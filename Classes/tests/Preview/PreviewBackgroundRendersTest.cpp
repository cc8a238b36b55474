// The quick low-resolution preview, the two backgrounds and the change dispatcher.
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXOverlayPixelsManager.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "Preview/PreviewControllerFixture.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXVexaService.h"

namespace {

// `more` is taken by value, so the kind goes into a copy and replaces an entry already under that
// key.
ns::Dictionary change(const char* kind, ns::Dictionary more = {}) {
    more[kVXChangeTypeStateInfoKey] = kind;
    return more;
}

// Starts from the fixture's attached document with the request lists emptied, so a test counts
// just the renders it caused.
class PreviewBackgroundTest : public PreviewControllerTest {
protected:
    std::shared_ptr<VXAppStateService> state() { return document->appState(); }
    // Answers the processor's oldest pending copy request with a new fake copy.
    std::shared_ptr<PreviewFakeProcessor> answerCopy(PreviewFakeProcessor& from) {
        auto copy = std::make_shared<PreviewFakeProcessor>();
        // The completion is copied out and both lists are shortened before it runs: it may ask for
        // another copy, and that entry must land in lists that still match index by index. The
        // lists must not be empty, as front() and begin() check nothing.
        auto c = from.copies.front();
        from.copies.erase(from.copies.begin());
        from.copiesInBackground.erase(from.copiesInBackground.begin());
        c(copy);
        return copy;
    }
    // Copies for the quick preview are asked with the flag false, so this counts the background
    // renders alone. Requests already taken by answerCopy no longer count.
    std::size_t backgroundCopies() const {
        return std::size_t(std::count(processor->copiesInBackground.begin(), processor->copiesInBackground.end(), true));
    }
};

// Follows one burst through: the first change asks for a foreground copy, the copy becomes the
// quick processor, the changes render on it, and the full processor is asked once, after a pause.
TEST_F(PreviewBackgroundTest, BurstOfChangesShowsTheQuickPreviewThenOneFullRenderAndOneOfEachBackground) {
    controller->updateImagesWithInfo(change(kVXParameterStateInfoType));
    ASSERT_EQ(processor->copies.size(), 1u);
    EXPECT_FALSE(processor->copiesInBackground[0]);
    // Set after the request but before the answer: the copy must take the flag as it stands when
    // it arrives.
    processor->hot = true;
    auto low = answerCopy(*processor);
    EXPECT_EQ(controller->lowResPreviewProcessor(), low);
    EXPECT_TRUE(low->lowResMode);
    EXPECT_TRUE(low->hot);
    for (int i = 0; i < 4; ++i) controller->updateImagesWithInfo(change(kVXParameterStateInfoType));
    // One render from the arrival of the copy and one for each of the four later changes.
    ASSERT_EQ(low->rects.size(), 5u);
    // Reduced requests: the non-retina scale of the tuning model (0.85 of 500 × 400).
    EXPECT_NEAR(low->rects[0].fitSize.width, 425, 1e-3);
    for (std::size_t i = 0; i < 5; ++i) low->answer(i);
    EXPECT_TRUE(controller->lowResPreview());
    EXPECT_TRUE(processor->rects.empty());
    // 0.19 s stays just short of the 0.2 s pause and 0.02 s more crosses it, which pins the delay
    // from both sides.
    advance(0.19);
    EXPECT_TRUE(processor->rects.empty());
    advance(0.02);
    EXPECT_EQ(processor->rects.size(), 1u);  // the full render, 0.2 s after the quick one
    advance(1.0);
    EXPECT_EQ(backgroundCopies(), 2u);
}

TEST_F(PreviewBackgroundTest, LargeMagnificationOrAnEnableChangeSkipsTheQuickStep) {
    controller->sizeScale = 3.5;
    controller->updateImagesWithInfo(change(kVXParameterStateInfoType));
    EXPECT_TRUE(processor->copies.empty());
    // At scale 3.5 the change goes straight to the full processor, without a copy or a pause.
    EXPECT_EQ(processor->rects.size(), 1u);
    controller->sizeScale = 1.0;
    controller->updateImagesWithInfo(change(kVXImageLayerEnableStateDidChange));
    EXPECT_TRUE(processor->copies.empty());
    EXPECT_EQ(processor->rects.size(), 2u);
    advance(1.1);
    // Two changes came, yet there are two background copies and not four: requests still pending
    // are merged, not added up.
    EXPECT_EQ(backgroundCopies(), 2u);
    EXPECT_EQ(processor->vexaClears, 1);  // an enable change empties the caches
}

TEST_F(PreviewBackgroundTest, LensChangesOtherThanVignetteUseQuickModeAndEmptyTheCaches) {
    const std::string lens = VXVexaService::effectIdForEffectType(1);
    struct Case {
        const char* parameter;
        bool quick;
    };
    for (const Case c : {Case{"Distortion", true}, Case{"Vignette", false}, Case{"Vignette Midpoint", false}}) {
        processor->vexaClears = 0;
        controller->updateImagesWithInfo(
            change(kVXParameterStateInfoType, {{kVXEffectIDUserInfoKey, lens}, {kVXParameterIDKey, c.parameter}}));
        std::shared_ptr<PreviewFakeProcessor> low =
            std::static_pointer_cast<PreviewFakeProcessor>(controller->lowResPreviewProcessor());
        // The first case has to answer the copy request; the later ones find the processor it left
        // and reuse it, so quickMode must be set anew with each change.
        if (!low) low = answerCopy(*processor);
        EXPECT_EQ(low->quickMode, c.quick) << c.parameter;
        // The clearing is counted after the main queue has run, since it need not happen within
        // the call.
        ns::RunLoop::main().runUntilIdle();
        EXPECT_EQ(processor->vexaClears, c.quick ? 1 : 0) << c.parameter;
    }
}

TEST_F(PreviewBackgroundTest, SkipKeyTakesTheFullRoadAndDropsTheCopies) {
    auto low = std::make_shared<PreviewFakeProcessor>();
    controller->setLowResPreviewProcessor(low);
    controller->updateImagesWithInfo(change(kVXParameterStateInfoType, {{VXParameterSkipUpdateLowResKey, true}}));
    // The copy is let go as well as bypassed: its queue is cancelled once, it gets no render, and
    // the full processor is asked directly.
    EXPECT_FALSE(controller->lowResPreviewProcessor());
    EXPECT_EQ(low->cancelledQueues, 1);
    EXPECT_TRUE(low->rects.empty());
    EXPECT_EQ(processor->rects.size(), 1u);
    advance(1.1);
    EXPECT_EQ(backgroundCopies(), 2u);
}

TEST_F(PreviewBackgroundTest, OverlayTypeZeroRendersQuickAndFullOthersOnlyQuick) {
    auto low = std::make_shared<PreviewFakeProcessor>();
    controller->setLowResPreviewProcessor(low);
    auto& manager = state()->overlayPixelsManager();
    // Type 2 adds a quick render alone and type 0 adds a quick and a full one, which gives the 2
    // and 1 counted at the end.
    for (int64_t type : {2, 0}) {
        ns::NotificationCenter::defaultCenter().post(VXOverlayPixelsTypeDidChangeNotification, vxIdentity(&manager),
                                                     {{VXOverlayPixelsTypeDidChangeToTypeKey, type}});
        EXPECT_EQ(low->overlay, uint64_t(type));
    }
    EXPECT_EQ(low->rects.size(), 2u);
    EXPECT_EQ(processor->rects.size(), 1u);
}

TEST_F(PreviewBackgroundTest, ErasingMaskChangeRendersThePreviewOnlyAndCloningMakesNoCroppedBackground) {
    controller->setSegmentMode(VXModeErase);
    // Large enough to skip the quick step, so a copy seen later can be put down to a background.
    controller->sizeScale = 4.0;
    state()->setCroppedBackgroundValid(true);
    controller->updateImagesWithInfo(change(kVXParameterStateInfoType, {{kVXLayerMaskDidChangeNotification, true}}));
    EXPECT_EQ(processor->rects.size(), 1u);
    advance(1.1);
    EXPECT_TRUE(processor->copies.empty());
    // An erase run waits for the background: a mask change then asks for it again.
    state()->setCroppedBackgroundValid(false);
    controller->updateImagesWithInfo(change(kVXParameterStateInfoType, {{kVXLayerMaskDidChangeNotification, true}}));
    advance(1.1);
    EXPECT_EQ(processor->copies.size(), 1u);
    processor->copies.clear();

    controller->setSegmentMode(VXModeHand);
    state()->forceTransit(VXModeClone);
    controller->updateCroppedBackground();
    // The wait passes, yet Clone mode asks for no copy, and the flag stays false instead of
    // claiming a background that was not made.
    advance(0.6);
    EXPECT_TRUE(processor->copies.empty());
    EXPECT_FALSE(state()->isCroppedBackgroundValid());
}

TEST_F(PreviewBackgroundTest, CropIsShownAtOnceFromTheUncroppedBackground) {
    // Calling the timer's function directly avoids waiting for its delay.
    controller->updateNotCroppedBackgroundTimerFunction();
    auto background = answerCopy(*processor);
    ASSERT_EQ(background->originalLowRes.size(), 1u);
    auto uncropped = std::make_shared<PreviewFakeImage>(ns::Size{800, 600});  // canvas 4000 × 3000: 0.2
    background->originalLowRes[0](uncropped, nullptr, nullptr, std::nullopt, {}, {});
    EXPECT_EQ(controller->notCroppedLowResImage(), uncropped);

    processor->crop = std::make_shared<VXTCropDescription>(ns::Rect{{100, 200}, {1000, 500}}, 0.1, ns::Size{4000, 3000});
    controller->cropDescriptionDidChange({});
    ASSERT_EQ(uncropped->cropRects.size(), 1u);
    // 800 / 4000 = 0.2, so the crop at (100, 200) of 1000 × 500 becomes (20, 40) of 200 × 100. The
    // layer bounds checked below stay in canvas units, 1000 × 500.
    EXPECT_EQ(uncropped->cropRects[0], (ns::Rect{{20, 40}, {200, 100}}));
    EXPECT_EQ(uncropped->cropAngles[0], 0.1);
    EXPECT_EQ(controller->imageView()->croppedImageLayer()->oBounds().size, (ns::Size{1000, 500}));
    EXPECT_FALSE(controller->hasWaitCroppedBackgroundHandler());
}

TEST_F(PreviewBackgroundTest, FailedCopyStillEndsTheCropSheetAndReleasesTheTransition) {
    // A transition held by the crop tool while it applies its crop.
    auto hold = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTransitStartNotification, vxIdentity(state().get()), [this](const ns::Notification&) { state()->transitRetain("crop"); });
    state()->forceTransit(VXModeCrop);
    // The observer retains during the start notification, so the transition cannot finish and the
    // mode stays at VXModeTransit.
    state()->transitStart(VXModeHand);
    hold.remove();
    ASSERT_EQ(state()->currentMode(), VXModeTransit);

    QWidget* window = controller->view()->window();
    processor->crop = std::make_shared<VXTCropDescription>(ns::Rect{{0, 0}, {1000, 500}}, 0.0, ns::Size{4000, 3000});
    controller->cropDescriptionWillChange({});
    EXPECT_TRUE(VXProgress::isProgressActive(window));
    // No uncropped picture has been made here, so the crop cannot be shown at once and a handler
    // is left waiting.
    controller->cropDescriptionDidChange({});
    EXPECT_TRUE(controller->hasWaitCroppedBackgroundHandler());

    controller->updateCroppedBackgroundTimerFunction();
    ASSERT_FALSE(processor->copies.empty());
    // The count is compared with its value before the answer, because the crop tool's own hold is
    // in it too.
    const int64_t holds = state()->transitCount();
    ASSERT_GE(holds, 1);
    processor->copies.front()(nullptr);  // the copy could not be synchronised
    EXPECT_FALSE(controller->hasWaitCroppedBackgroundHandler());
    EXPECT_FALSE(VXProgress::isProgressActive(window));
    EXPECT_EQ(state()->transitCount(), holds - 1);
}

TEST_F(PreviewBackgroundTest, CroppedBackgroundWithoutAnImageStillServesTheWaitingHandler) {
    int served = 0;
    controller->setWaitCroppedBackgroundHandler([&](const auto& image, const auto&) {
        ++served;
        EXPECT_FALSE(image);
    });
    controller->updateCroppedBackgroundTimerFunction();
    auto background = answerCopy(*processor);
    ASSERT_EQ(background->lowRes.size(), 1u);
    // An answer without a picture still ends the wait; otherwise whatever the handler is meant to
    // finish would stay open.
    background->lowRes[0](nullptr, nullptr, nullptr, std::nullopt, {}, {});
    EXPECT_EQ(served, 1);
    EXPECT_TRUE(state()->isCroppedBackgroundValid());
}

}  // namespace
