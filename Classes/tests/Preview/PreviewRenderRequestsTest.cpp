// The canvas's render requests: what is asked for, which results are shown, and the processing
// indicator.
#include "Classes/Service/Services/VXVelDebugModel.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/Qt/VXProgressInfoIndicator.h"
#include "Preview/PreviewControllerFixture.h"

namespace {

// Each case puts the controller on a region and a shown size and asks for the request parameters
// directly, so no render is involved. When the shown width exceeds the region's width, the request
// is cut to the region's pixels and sizeScale holds the magnification left for the view.
TEST_F(PreviewControllerTest, RequestSizeIsCappedAtTheRegionsPixelsByItsWidthOnly) {
    struct Case {
        ns::Rect region;
        ns::Size shown;
        double scale;
        ns::Size size;
        ns::Point sizeScale;
    };
    const Case cases[] = {
        // Shown at twice its pixel size: the rounded region, magnified about twice.
        {{{10.25, 20.5}, {400.4, 300.6}}, {800.8, 601.2}, 1.0, {400, 301}, {800.8 / 400, 601.2 / 301}},
        // Shown at half its size: half the region, not capped.
        {{{0, 0}, {1000, 800}}, {500, 400}, 1.0, {500, 400}, {1, 1}},
        // Only taller than the region: not capped.
        {{{0, 0}, {1000, 800}}, {900, 1200}, 1.0, {900, 1200}, {1, 1}},
        // A reduced request goes through the tuning model's bounds (300 × 240 → shorter side 200).
        {{{0, 0}, {1000, 800}}, {500, 400}, 0.6, {300, 240}, {1, 1}},
        {{{0, 0}, {1000, 800}}, {250, 200}, 0.6, {250, 200}, {1, 1}},
    };
    // In the first case 800.8 is wider than 400.4, so the size becomes 400 × 301 and sizeScale is
    // 2.002 by about 1.997; the axes differ because each side is rounded by itself. In the last
    // case 250 × 200 at 0.6 is 150 × 120, raised by 200 / 120 to 250 × 200.
    for (const auto& c : cases) {
        controller->region = c.region;
        controller->shown = c.shown;
        const auto p = controller->obtainPreviewRequestParametersForScale(c.scale);
        // The region passes through unrounded, even with the fractions of the first case; rounding
        // touches the size alone.
        EXPECT_EQ(p.roi, c.region);
        EXPECT_NEAR(p.size.width, c.size.width, 1e-9) << c.shown.width;
        EXPECT_NEAR(p.size.height, c.size.height, 1e-9) << c.shown.width;
        EXPECT_NEAR(p.sizeScale.x, c.sizeScale.x, 1e-9);
        EXPECT_NEAR(p.sizeScale.y, c.sizeScale.y, 1e-9);
    }
    // 150 × 120 at 0.6 is 90 × 72 wanted: enlarged so the shorter side is 200.
    controller->shown = {150, 120};
    // The region is still the 1000 × 800 of the last case. The factor 200 / 72 turns 90 into 250,
    // so the request ends up larger than the 150 × 120 on screen: the lower bound outranks the
    // shown size.
    const auto p = controller->obtainPreviewRequestParametersForScale(0.6);
    EXPECT_NEAR(p.size.width, 250, 1e-6);
    EXPECT_NEAR(p.size.height, 200, 1e-6);
}

TEST_F(PreviewControllerTest, AcceptedRenderReachesTheViewTheCompareImageAndTheCompletion) {
    controller->installWorkingProcessor(processor);
    int completions = 0;
    // The fake processor keeps the request in rects, and answer(i) later delivers a result for
    // request i. The second argument asks for the original as well, which is the last argument of
    // answer.
    controller->updatePreviewWithQualityScale(1.0, true, processor, [&] { ++completions; });
    ASSERT_EQ(processor->rects.size(), 1u);
    EXPECT_TRUE(processor->rects[0].original);
    EXPECT_EQ(processor->rects[0].fitSize, (ns::Size{500, 400}));
    // The picture, the thumbnail and the original are separate objects, so handing one on in place
    // of another fails the pointer comparisons below.
    auto thumbnail = std::make_shared<PreviewFakeImage>(ns::Size{10, 10});
    auto original = std::make_shared<PreviewFakeImage>();
    processor->answer(0, std::make_shared<PreviewFakeImage>(), thumbnail, original);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(controller->comparePreviewImage(), original);
    EXPECT_EQ(document->processedThumbnail(), thumbnail);
    EXPECT_FALSE(controller->lowResPreview());
}

TEST_F(PreviewControllerTest, StaleResultsAreDroppedAndTheirCompletionNotCalled) {
    controller->installWorkingProcessor(processor);
    // One counter serves the whole test, so the expected numbers add up: 0 after two stale
    // results, 1 after the tolerated move, 2 after the pair answered in reverse, and still 2 at
    // the end.
    int completions = 0;
    auto count = [&] { ++completions; };

    // The view moved by 0.001 (the region) or zoomed (the shown size) meanwhile.
    controller->updatePreviewWithQualityScale(1.0, false, processor, count);
    // The move comes between request and answer, because a result is compared with the view at the
    // time it arrives. The next request starts from the moved region, so there the zoom is the
    // sole difference.
    controller->region.origin.x += 0.001;
    processor->answer(0);
    controller->updatePreviewWithQualityScale(1.0, false, processor, count);
    controller->shown.width += 0.002;
    processor->answer(1);
    EXPECT_EQ(completions, 0);
    // Less than the tolerance is still the same view.
    controller->updatePreviewWithQualityScale(1.0, false, processor, count);
    controller->region.origin.y += 0.0005;
    processor->answer(2);
    EXPECT_EQ(completions, 1);

    // Results arriving in any order: only the one for the view as it is now is shown.
    controller->region = {{0, 0}, {1000, 800}};
    controller->updatePreviewWithQualityScale(1.0, false, processor, count);  // 3
    controller->region = {{100, 0}, {1000, 800}};
    controller->updatePreviewWithQualityScale(1.0, false, processor, count);  // 4
    // Request 4 matches the region at x = 100 and is shown. Request 3 was made for x = 0 and is
    // dropped although it arrives last, so arrival order must not decide.
    processor->answer(4);
    processor->answer(3);
    EXPECT_EQ(completions, 2);

    // A replaced processor's render never shows.
    controller->updatePreviewWithQualityScale(1.0, false, processor, count);  // 5
    // Region and shown size stay as they were for request 5; what makes its result stale is the
    // exchanged processor.
    controller->installWorkingProcessor(std::make_shared<PreviewFakeProcessor>());
    processor->answer(5);
    EXPECT_EQ(completions, 2);
}

TEST_F(PreviewControllerTest, LowResolutionRenderLosesToALaterFullRequest) {
    controller->installWorkingProcessor(processor);
    auto lowProcessor = std::make_shared<PreviewFakeProcessor>();
    controller->installLowResProcessor(lowProcessor);
    int completions = 0;
    // Both low-resolution requests below run under this one request ID. Their answers are treated
    // differently solely because updatePreview comes between them.
    controller->setUpdateLowResRequestID(VXPreviewViewController::newRequestID());
    controller->updatePreviewWithQualityScale(0.6, true, lowProcessor, [&] { ++completions; });
    controller->updatePreviewWithQualityScale(0.6, true, lowProcessor, [&] { ++completions; });
    lowProcessor->answer(0);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(controller->lowResPreview());
    controller->updatePreview();  // clears the low-resolution request
    lowProcessor->answer(1);
    EXPECT_EQ(completions, 1);
    processor->answer(0);
    EXPECT_FALSE(controller->lowResPreview());
}

TEST_F(PreviewControllerTest, UnloadedProcessorGetsNoRequestAndNilImagesStillHandTheThumbnailOn) {
    controller->installWorkingProcessor(processor);
    processor->loaded = false;
    // The refused request leaves no entry in rects, which is why the answers below start at index
    // 0.
    controller->updatePreview();
    EXPECT_TRUE(processor->rects.empty());
    processor->loaded = true;

    int completions = 0;
    auto thumbnail = std::make_shared<PreviewFakeImage>(ns::Size{10, 10});
    controller->updatePreviewWithQualityScale(1.0, false, processor, [&] { ++completions; });
    processor->answer(0, nullptr, thumbnail);
    EXPECT_EQ(document->processedThumbnail(), thumbnail);
    EXPECT_EQ(completions, 0);

    // During a stroke the thumbnail is not handed on.
    controller->setStrokeInProgress(true);
    // The picture of this result is still accepted and its completion runs; the 5 × 5 thumbnail
    // alone is held back, so the document keeps the 10 × 10 one.
    controller->updatePreviewWithQualityScale(1.0, false, processor, [&] { ++completions; });
    processor->answer(1, std::make_shared<PreviewFakeImage>(), std::make_shared<PreviewFakeImage>(ns::Size{5, 5}));
    EXPECT_EQ(document->processedThumbnail(), thumbnail);
    EXPECT_EQ(completions, 1);

    // A result after the document was replaced is dropped.
    controller->updatePreviewWithQualityScale(1.0, false, processor, [&] { ++completions; });
    controller->setMainModel(std::make_shared<VXDocument>());
    processor->answer(2);
    EXPECT_EQ(completions, 1);
}

TEST_F(PreviewControllerTest, CancellingDropsTheDelayedRenderAndThePendingOnes) {
    controller->installWorkingProcessor(processor);
    controller->schedulePreviewUpdate(0.2);
    controller->cancelUpdatingPreview();
    // Waiting 0.5 s goes well past the 0.2 s delay, so a render that was merely postponed would
    // show up here. Scheduling again afterwards has to work, with the render falling between 0.1 s
    // and 0.25 s.
    advance(0.5);
    EXPECT_TRUE(processor->rects.empty());
    EXPECT_EQ(processor->cancelledOps, 1);
    controller->schedulePreviewUpdate(0.2);
    advance(0.1);
    EXPECT_TRUE(processor->rects.empty());
    advance(0.15);
    EXPECT_EQ(processor->rects.size(), 1u);
}

TEST_F(PreviewControllerTest, ProcessingIndicatorShowsOnlyAfterATenthOfASecondAndNotForBrushOrErase) {
    auto state = document->appState();
    ASSERT_TRUE(state);
    controller->installWorkingProcessor(processor);
    auto& indicator = controller->progressInfoIndicator();

    // Short processing never shows it.
    controller->setProcessing(true);
    advance(0.05);
    controller->setProcessing(false);
    // The wait runs past the tenth of a second counted from the start, so a show left pending
    // after processing ended would be caught.
    advance(0.3);
    EXPECT_FALSE(indicator.isShown());

    controller->setProcessing(true);
    advance(0.09);
    EXPECT_FALSE(controller->progressInfoVisible());
    advance(0.02);
    EXPECT_TRUE(controller->progressInfoVisible());
    EXPECT_TRUE(indicator.isShown());
    EXPECT_EQ(indicator.title(), "Image processing...");
    EXPECT_EQ(indicator.hostView(), controller->view());
    controller->setProcessing(false);
    advance(0.2);
    EXPECT_FALSE(indicator.isShown());

    // The brush tool, or a change to the erase tool, keeps it hidden.
    for (VXMode mode : {VXModeBrush, VXModeErase}) {
        // Back to the hand first, so that the erase round does not inherit the brush mode that
        // would hide the indicator by itself.
        state->forceTransit(VXModeHand);
        if (mode == VXModeBrush)
            state->forceTransit(VXModeBrush);
        // For the erase tool processing starts while the mode is still the hand and the change
        // begins afterwards. A decision taken once, when processing starts, would therefore show
        // the indicator.
        controller->setProcessing(true);
        if (mode == VXModeErase) {
            // Mid-way through a change to the erase tool.
            state->transitStart(VXModeErase);
        }
        advance(0.2);
        EXPECT_FALSE(indicator.isShown()) << mode;
        controller->setProcessing(false);
        advance(0.2);
    }
}

TEST_F(PreviewControllerTest, ProcessingFlagFollowsTheProcessorOnceThePictureIsLoaded) {
    controller->installWorkingProcessor(processor);
    // The same empty notification serves all four calls, so the handlers must take their answer
    // from the processor's loadState and processing.
    ns::Notification n;
    processor->loadState = 2;
    processor->processing = false;
    controller->imageProcessorDidStartProcessing(n);
    EXPECT_TRUE(controller->processing());
    controller->imageProcessorDidEndProcessing(n);
    EXPECT_TRUE(controller->processing());  // still loading
    // At loadState 2 the end notice left the flag set although the processor reported no
    // processing; at 4 the same notice clears it.
    processor->loadState = 4;
    controller->imageProcessorDidEndProcessing(n);
    EXPECT_FALSE(controller->processing());
    processor->processing = true;
    controller->imageProcessorDidStartProcessing(n);
    EXPECT_TRUE(controller->processing());
}

}  // namespace
