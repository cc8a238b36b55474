// The canvas controller's life: which processor it renders from, how it configures the views for
// it, the edited layer, undo while erasing, the clone tool's results and the zoom requests.
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "Preview/PreviewControllerFixture.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace {

class PreviewLifeCycleTest : public PreviewControllerTest {
protected:
    std::shared_ptr<VXAppStateService> state() { return document->appState(); }
};

TEST_F(PreviewLifeCycleTest, SameProcessorTwiceDoesNothingAndANewOneStartsAfresh) {
    controller->setWorkingProcessor(processor);
    // Setting the processor that is already at work must neither render nor cancel what is queued.
    EXPECT_TRUE(processor->rects.empty());
    EXPECT_EQ(processor->cancelledQueues, 0);

    // An auxiliary copy of the old processor is dropped (and told to stop) by the switch.
    auto copy = std::make_shared<PreviewFakeProcessor>();
    // Installed before the switch, so that the switch has something to drop.
    controller->setLowResPreviewProcessor(copy);
    auto next = std::make_shared<PreviewFakeProcessor>();
    // The view must take over the mask switch and the orientation from the new processor; both are
    // checked after the switch.
    next->mask = true;
    next->orient = 6;
    controller->setWorkingProcessor(next);
    EXPECT_EQ(processor->cancelledQueues, 1);
    EXPECT_EQ(copy->cancelledQueues, 1);
    EXPECT_FALSE(controller->lowResPreviewProcessor());
    EXPECT_EQ(next->rects.size(), 1u);  // a full render at once
    EXPECT_EQ(controller->imageView()->orientation(), 6u);
    EXPECT_TRUE(controller->imageView()->isShowMask());
    EXPECT_EQ(document->imageProcessor()->cropDescription(), nullptr);
    // Backgrounds: the cropped one after 0.5 s, the uncropped one after 1.0 s.
    advance(0.55);
    EXPECT_EQ(next->copies.size(), 1u);
    // Now 1.05 s in all, just past the second timer; the first wait of 0.55 s had passed the first
    // one alone.
    advance(0.5);
    EXPECT_EQ(next->copies.size(), 2u);
    EXPECT_TRUE(next->copiesInBackground[0] && next->copiesInBackground[1]);
}

TEST_F(PreviewLifeCycleTest, LeavingAToolShowsTheSavedBackgroundsAtOnce) {
    // Backgrounds of the document's own processor are kept.
    controller->updateCroppedBackgroundTimerFunction();
    // The timer functions are called directly, so nothing has to wait for the delays.
    controller->updateNotCroppedBackgroundTimerFunction();
    ASSERT_EQ(processor->copies.size(), 2u);
    auto cropped = std::make_shared<PreviewFakeProcessor>(), uncropped = std::make_shared<PreviewFakeProcessor>();
    // Answering a copy request hands the controller a processor copy, which it then asks for a
    // low-resolution image: lowRes for the cropped background, originalLowRes for the uncropped
    // one.
    processor->copies[0](cropped);
    processor->copies[1](uncropped);
    auto croppedImage = std::make_shared<PreviewFakeImage>(), uncroppedImage = std::make_shared<PreviewFakeImage>();
    // at() throws if the copy was not asked, so a break in the chain shows here and not as a wrong
    // image later.
    cropped->lowRes.at(0)(croppedImage, nullptr, nullptr, std::nullopt, {}, {});
    uncropped->originalLowRes.at(0)(uncroppedImage, nullptr, nullptr, std::nullopt, {}, {});
    EXPECT_EQ(controller->savedCroppedBackground(), croppedImage);

    auto tool = std::make_shared<PreviewFakeProcessor>();
    controller->setWorkingProcessor(tool);
    // Both backgrounds are emptied while the tool is at work, so the images found after the switch
    // back must have been put there by it.
    controller->imageView()->setProcessedCroppedLowRes(nullptr);
    controller->imageView()->setProcessedNotCroppedLowResImage(nullptr);
    controller->setWorkingProcessor(processor);
    // No time has been advanced since the switch, so these images come from the saved ones and not
    // from new timers.
    EXPECT_EQ(controller->imageView()->croppedPreview(), croppedImage);
    EXPECT_EQ(controller->imageView()->processedNotCropedLowResImage(), uncroppedImage);
}

TEST_F(PreviewLifeCycleTest, TargetModeDecidesWhichBackgroundsANewProcessorGets) {
    // The mode being entered and the number of background copies the new processor should be asked
    // for: none, one or both.
    struct Case {
        VXMode to;
        std::size_t copies;
    };
    for (const Case c : {Case{VXModeDenoise, 0}, Case{VXModeErase, 1}, Case{VXModeHand, 2}}) {
        // Going back to the brush gives the cases the same starting mode. transitStart then leaves
        // the transition open, so the processor is switched while the target mode is known but not
        // yet reached.
        state()->forceTransit(VXModeBrush);
        state()->transitStart(c.to);
        ASSERT_TRUE(state()->isToMode({c.to}));
        auto next = std::make_shared<PreviewFakeProcessor>();
        controller->setWorkingProcessor(next);
        // The switch itself renders once; the canvas's region change after the new
        // configuration may ask again once it has settled.
        EXPECT_EQ(next->rects.size(), 1u) << c.to;
        // Past both delays, so a count below 2 means that a background was not scheduled, not that
        // it is still waiting.
        advance(1.1);
        EXPECT_EQ(next->copies.size(), c.copies) << c.to;
    }
}

TEST_F(PreviewLifeCycleTest, MissingOrEmptyCropIsReplacedByTheWholeCanvas) {
    auto next = std::make_shared<PreviewFakeProcessor>();
    next->canvas = {640, 480};
    state()->shouldFitReconfiguredImageToScreen = true;
    controller->setWorkingProcessor(next);
    // The processor brings no crop, so the one found in the settings was made by the controller
    // from the 640 × 480 canvas.
    auto crop = state()->cropModeSettings().cropDescription();
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->cropRect(), (ns::Rect{{0, 0}, {640, 480}}));
    EXPECT_EQ(controller->imageView()->croppedImageLayer()->oBounds().size, (ns::Size{640, 480}));

    // A crop whose rectangle has no size configures with the canvas size too.
    auto zeroCrop = std::make_shared<PreviewFakeProcessor>();
    zeroCrop->canvas = {800, 600};
    zeroCrop->crop = std::make_shared<VXTCropDescription>(ns::Rect{}, 0.0, ns::Size{800, 600});
    state()->shouldFitReconfiguredImageToScreen = true;
    controller->setWorkingProcessor(zeroCrop);
    // Unlike a missing crop, the empty one stays in the settings as the same object; the canvas
    // size is used just for the layer's bounds.
    EXPECT_EQ(state()->cropModeSettings().cropDescription(), zeroCrop->crop);
    EXPECT_EQ(controller->imageView()->croppedImageLayer()->oBounds().size, (ns::Size{800, 600}));

    // An unloaded processor only asks for the next configuration to fit.
    auto unloaded = std::make_shared<PreviewFakeProcessor>();
    unloaded->loaded = false;
    // Lowered first, so that finding it raised afterwards shows that the controller did it.
    state()->shouldFitReconfiguredImageToScreen = false;
    controller->setWorkingProcessor(unloaded);
    EXPECT_TRUE(state()->shouldFitReconfiguredImageToScreen);
    EXPECT_TRUE(unloaded->rects.empty());
}

TEST_F(PreviewLifeCycleTest, WorkingProcessorOfTheAppStateIsFollowedOnTheNextPass) {
    auto tool = std::make_shared<PreviewFakeProcessor>();
    // Set on the app state and not on the controller, which learns of it through a notification.
    state()->setWorkingProcessor(tool);
    ns::RunLoop::main().runOnce();  // the app state's notification
    // Lets the work run that the notification itself has put on the loop.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(controller->workingProcessor(), tool);
    // Its renders are shown, the document's processor is told to free its memory.
    EXPECT_GE(processor->clears, 1);
    // Notifications of any other processor are not heard.
    const auto before = tool->rects.size();
    // Posted in the name of the document's processor, which is no longer the working one. The tool
    // must not be asked to render because of it.
    ns::NotificationCenter::defaultCenter().post(kVXImageProcessorStateDidChange, vxIdentity(processor.get()),
                                                 {{kVXChangeTypeStateInfoKey, kVXImageProcessorActiveLayerDidChange}});
    EXPECT_EQ(tool->rects.size(), before);
}

TEST_F(PreviewLifeCycleTest, ZoomRequestsByType) {
    auto* view = controller->imageView();
    // The view gets its size before the configuration, since the fitted scale depends on it.
    view->resize(800, 600);
    state()->shouldFitReconfiguredImageToScreen = true;
    controller->configureWithProcessor(processor);
    const double fitted = view->imageScale();
    // Posted with the app state as the sender, as the zoom request is expected to come from there.
    auto zoom = [&](ns::Dictionary info) {
        ns::NotificationCenter::defaultCenter().post(kVXPreviewDidSelectedZoomNotification, vxIdentity(state().get()), info);
    };
    // A percentage of 0 would give a scale of 0, so the request must leave the zoom alone.
    zoom({{"type", 5}, {"percent", 0.0}});
    EXPECT_EQ(view->imageScale(), fitted);
    // An unknown type is ignored too.
    zoom({{"type", 99}});
    EXPECT_EQ(view->imageScale(), fitted);
    zoom({{"type", 4}});
    EXPECT_NE(view->imageScale(), fitted);
}

TEST_F(PreviewLifeCycleTest, RemovingTheEditedLayerInAPaintingModeGoesToTheHand) {
    for (VXMode mode : {VXModeBrush, VXModeGradient, VXModeRadial}) {
        state()->forceTransit(mode);
        processor->edited = nullptr;
        // The handler is called directly, with no details about what changed.
        controller->editedLayerDidChange({});
        // The change of mode may be queued, so the loop is emptied before the mode is read.
        ns::RunLoop::main().runUntilIdle();
        EXPECT_EQ(state()->currentMode(), VXModeHand) << mode;
    }
    // The same event with the same missing layer, but outside the painting modes: the mode must
    // stay.
    state()->forceTransit(VXModeCrop);
    controller->editedLayerDidChange({});
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(state()->currentMode(), VXModeCrop);
}

TEST_F(PreviewLifeCycleTest, UndoWhileErasingWithAnEmptyMaskRendersThenClearsTheMaskPreview) {
    processor->edited = VXIPLayerFactory::layer();
    ASSERT_TRUE(processor->edited->isMaskEmpty());
    // Stands for a low-resolution request still under way; the restore must drop it, or its late
    // answer could belong to the old state.
    controller->setUpdateLowResRequestID(VXPreviewViewController::newRequestID());
    controller->imageView()->setMaskPreview(std::make_shared<PreviewFakeImage>(), ns::Rect{});
    controller->onHistoryStateDidRestore({});
    EXPECT_FALSE(controller->updateLowResRequestID());
    ASSERT_EQ(processor->rects.size(), 1u);
    EXPECT_TRUE(processor->rects[0].original);
    // The preview stays up until the render answers, so the view is not left without it in
    // between.
    EXPECT_TRUE(controller->imageView()->maskPreview());
    // The answer to the first render request is what takes the mask preview down.
    processor->answer(0);
    EXPECT_FALSE(controller->imageView()->maskPreview());
}

TEST_F(PreviewLifeCycleTest, CloneResultsShowOnlyWhileTheyFitAndNotDuringQuickCompare) {
    auto clone = std::make_shared<PreviewFakeCloneProcessor>();
    // Set before the processor is installed, so the erase flag found on it must have been passed
    // along by the controller.
    state()->cloneAndStampSettings().setEraseMode(true);
    controller->setCloneAndStampProcessor(clone);
    EXPECT_TRUE(clone->erase);
    // Fatal, because calling an empty std::function throws.
    ASSERT_TRUE(clone->result);
    const auto p = controller->obtainPreviewRequestParametersForScale(1.0);
    auto image = std::make_shared<PreviewFakeImage>();
    // The region and size match what the canvas would ask for now, and the empty rectangle means a
    // whole image, so it is shown.
    clone->result(image, p.roi, p.size, ns::Rect{});
    EXPECT_EQ(controller->imageView()->previewImage(), image);
    // A changed rectangle patches the shown preview instead of replacing it.
    clone->result(std::make_shared<PreviewFakeImage>(), p.roi, p.size, ns::Rect{{10, 10}, {20, 20}});
    EXPECT_EQ(controller->imageView()->previewImage(), image);

    auto stale = std::make_shared<PreviewFakeImage>();
    // Same size, but the region starts at (1, 0): a result for another part of the canvas.
    clone->result(stale, ns::Rect{{1, 0}, p.roi.size}, p.size, ns::Rect{});
    EXPECT_EQ(controller->imageView()->previewImage(), image);
    state()->setQuickCompareEnabled(true);
    // This result fits, so quick compare alone must keep it away.
    clone->result(stale, p.roi, p.size, ns::Rect{});
    EXPECT_EQ(controller->imageView()->previewImage(), image);

    // Replacing it clears the old callbacks.
    controller->setCloneAndStampProcessor(nullptr);
    EXPECT_FALSE(clone->result);
    EXPECT_FALSE(clone->preview);
}

}  // namespace
