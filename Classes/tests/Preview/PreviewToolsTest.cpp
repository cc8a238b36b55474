// The canvas controller's tools: gradient values in the stored frame, the sun handle, the clone
// overlay following its processor, applying clone work, the transform frame on the layer's
// corners, and the image view's answers (region settling, zoom facts, clicks, crops, documents).
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <cmath>
#include <numbers>

#include "Classes/Application/UserStories/Preview/Controllers/AdditionalToolbar/VXPreviewAdditionalToolbar.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXBeginDrawViewController/VXBeginDrawViewController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXFocusBlurController/VXFocusBlurController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXTopBottomControlViewController/VXTopBottomControlViewController.h"
#include "Classes/Application/UserStories/Preview/Views/VXCloneAndStampView/VXCloneAndStampView.h"
#include "Classes/Application/UserStories/Preview/Views/VXGraduatedNDControlView/VXGraduatedNDControlView.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/RadialGradientControlView/VXRadialGradientControlView.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController/VXBackgroundColors.h"
#include "Classes/Application/UserStories/Preview/Views/NSView+Additions/NSView+Extensions.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Application/UserStories/Preview/Views/VXGridView/VXGridView.h"
#include "Classes/Application/UserStories/Preview/Views/VXSunLightRaysControlView/VXSunLightRaysControlView.h"
#include "Classes/Application/UserStories/Preview/Views/VXTransformControlView/VXTransformControlView.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "Preview/PreviewControllerFixture.h"
#include "VXCore/Categories/NSAffineTransform+Addition.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessor.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace {

constexpr double pi = std::numbers::pi;

// A clone processor over the fixture's canvas, whose points, result and layer the test sets and
// answers by hand.
struct ToolsCloneProcessor : PreviewFakeCloneProcessor {
    // The size has to hold the points used below, such as (1200, 900) and (2000, 1000), which are
    // image pixels.
    ToolsCloneProcessor() : PreviewFakeCloneProcessor({4000, 3000}) {}
};

// A processor with a layer list the apply step can insert into.
struct LayeredProcessor : PreviewFakeProcessor {
    // The order matters to the apply test: it looks for the new layer at index 1, directly after
    // the active one at index 0.
    std::vector<std::shared_ptr<VXIPLayer>> stack;
    std::shared_ptr<VXIPLayer> active;
    std::vector<std::shared_ptr<VXIPLayer>> layers() const override { return stack; }
    std::shared_ptr<VXIPLayer> activeLayer() const override { return active; }
    void setActiveLayer(const std::shared_ptr<VXIPLayer>& l) override { active = l; }
    void addLayer(const std::shared_ptr<VXIPLayer>& l, std::size_t index) override {
        // An index equal to the size appends. A larger one is ignored, so a wrong index shows as
        // an unchanged stack size in the test and not as undefined behaviour in insert.
        if (index <= stack.size()) stack.insert(stack.begin() + std::ptrdiff_t(index), l);
    }
};

struct RecordingHistory : VXHistoryManager {
    // Names are kept in call order, so comparing the whole vector proves both which steps were
    // registered and that there were no others.
    std::vector<std::string> steps;
    int disabled = 0;
    void registerHistoryWithActionName(const std::string& name) override { steps.push_back(name); }
    void setDisableHistoryRegistration(bool disable) override { disabled += disable ? 1 : -1; }
};

class PreviewToolsTest : public PreviewControllerTest {
protected:
    // The base set-up has to run first, since the next lines already use the controller and the
    // processor. The widgets get fixed sizes because the overlay and region conversions depend on
    // them.
    void SetUp() override {
        PreviewControllerTest::SetUp();
        controller->view()->resize(800, 600);
        // Qt reports a child as visible only while its ancestors are shown, so the isVisible
        // checks on the handles and frames need the view on screen.
        controller->view()->show();
        controller->imageView()->setGeometry(0, 0, 800, 600);
        controller->configureWithProcessor(processor);
        // Work queued by the set-up is run off here, so that it does not fall into a test's own
        // waiting time.
        ns::RunLoop::main().runUntilIdle();
    }
    std::shared_ptr<VXAppStateService> state() { return document->appState(); }
    // GoogleTest reports a failure at the two lines in here, not at the call, so a failing point
    // has to be traced back through the values printed.
    static void expectNear(ns::Point a, ns::Point b, double tolerance = 1e-6) {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
    }
};

// For orientation 6 the coordinates change places: 0.25 goes in as x and comes out as y. The angle
// 0 becomes three quarters of a turn.
TEST(PreviewGradientValues, OrientationsMapToTheStoredFrame) {
    using C = VXPreviewViewController;
    const auto six = C::ConvertGradientValues(6, {0, 0.25, 0.5});
    EXPECT_DOUBLE_EQ(six.angle, 3 * pi / 2);
    EXPECT_DOUBLE_EQ(six.x, 0.5);
    EXPECT_DOUBLE_EQ(six.y, 0.25);
    // Valid orientations run from 1 to 8. The values just outside give all zeros and not the input
    // unchanged, which 0.3 and 0.7 make visible.
    for (uint64_t o : {0u, 9u}) {
        const auto none = C::ConvertGradientValues(o, {1, 0.3, 0.7});
        EXPECT_EQ(none.angle, 0);
        EXPECT_EQ(none.x, 0);
        EXPECT_EQ(none.y, 0);
    }
    // The centre stays the centre in every orientation.
    for (uint64_t o = 1; o <= 8; ++o) {
        // Turning, mirroring (1 − 0.5 = 0.5) and exchanging the axes all leave 0.5 in place. An
        // offset error in a single orientation would move it, and the streamed number names that
        // orientation.
        const auto c = C::ConvertGradientValues(o, {0, 0.5, 0.5});
        EXPECT_DOUBLE_EQ(c.x, 0.5) << o;
        EXPECT_DOUBLE_EQ(c.y, 0.5) << o;
    }
}

TEST(PreviewGradientValues, ACropTurnsTheLinearAndTheRadialGradientOppositeWays) {
    using C = VXPreviewViewController;
    const ns::Size canvas{4000, 3000};
    // Without a crop (or with one that crops nothing) only the orientation maps.
    const VXTCropDescription whole(ns::Rect{{0, 0}, canvas}, 0, canvas);
    for (const VXTCropDescription* crop : {static_cast<const VXTCropDescription*>(nullptr), &whole}) {
        const auto linear = C::linearGradientForMask(1, crop, canvas, 0.3, 0.2, {0.25, 0.75});
        EXPECT_DOUBLE_EQ(linear.blend, 0.2);
        EXPECT_DOUBLE_EQ(linear.rotation, 0.3);
        EXPECT_EQ(linear.point, (ns::Point{0.25, 0.75}));
    }
    // The centre of this crop is (1000 + 1000, 500 + 750) = (2000, 1250) in canvas pixels, and its
    // height is half the canvas height. The expected values below all follow from these numbers
    // and the angle 0.1.
    const VXTCropDescription turned(ns::Rect{{1000, 500}, {2000, 1500}}, 0.1, canvas);
    const auto linear = C::linearGradientForMask(1, &turned, canvas, 0.3, 0.2, {0.5, 0.5});
    // The linear gradient loses the crop's angle, 0.3 − 0.1 = 0.2, and its blend shrinks with the
    // height ratio to 0.2 × 1500 / 3000 = 0.1.
    EXPECT_NEAR(linear.rotation, 0.2, 1e-12);
    EXPECT_NEAR(linear.blend, 0.2 * 1500 / 3000, 1e-12);
    // The crop's centre is a fixed point of its turn.
    EXPECT_NEAR(linear.point.x, 2000.0 / 4000, 1e-12);
    EXPECT_NEAR(linear.point.y, 1250.0 / 3000, 1e-12);
    const auto radial = C::radialGradientForMask(1, &turned, canvas, 0.3, 0.1, 0.4, {0.5, 0.5});
    // The radial gradient gains the angle instead, 0.3 + 0.1 = 0.4. Its radii use the same height
    // ratio and become 0.05 and 0.2, so unifying the two functions must not unify the sign.
    EXPECT_NEAR(radial.rotation, 0.4, 1e-12);
    EXPECT_NEAR(radial.innerRadius, 0.1 * 1500 / 3000, 1e-12);
    EXPECT_NEAR(radial.outerRadius, 0.4 * 1500 / 3000, 1e-12);
    EXPECT_NEAR(radial.point.x, linear.point.x, 1e-12);
    // A corner of the crop turns about the centre: (0, 0) of the crop lands below and right of
    // the unturned corner for a positive turn.
    const auto corner = C::linearGradientForMask(1, &turned, canvas, 0, 0, {0, 0});
    // Results are fractions of the canvas, hence the factors 4000 and 3000. The corner lies
    // (−1000, −750) from the centre; turned by 0.1 it moves from (1000, 500) to about (1079.9,
    // 403.9).
    EXPECT_NEAR(corner.point.x * 4000, std::cos(0.1) * -1000 - std::sin(0.1) * -750 + 2000, 1e-9);
    EXPECT_NEAR(corner.point.y * 3000, std::sin(0.1) * -1000 + std::cos(0.1) * -750 + 1250, 1e-9);
}

TEST_F(PreviewToolsTest, TheSunHandleAndTheShiftsRoundTripInEveryOrientation) {
    auto settings = std::make_shared<VXSunLightRaysSettings>();
    auto rays = VXIPEffect::initWithIdentifier("VEXASunLightRaysEffect");
    ASSERT_TRUE(rays);
    // The effect has to be in place before the shifts are read, because the two pointers taken
    // next are held for all rounds and are expected to see what the handle writes.
    settings->setEffect(rays);
    auto x = settings->horizontalShift(), y = settings->verticalShift();
    ASSERT_TRUE(x && y);
    state()->setCurrentModeFilterSettings(settings);
    for (uint64_t o = 1; o <= 8; ++o) {
        // The orientation changes while no handle exists, as each round hides the handle at its
        // end. A handle left over would still be placed for the previous orientation.
        processor->orient = o;
        controller->showSunLightRaysControlView();
        ASSERT_TRUE(controller->sunLightRaysControlView());
        EXPECT_TRUE(controller->imageView()->ignoresInvalidateCursor());
        // The sun at the picture's centre is at 50 and 50 whatever the orientation.
        controller->sunLightRaysControlView()->setRelativeOrigin({0.5, 0.5});
        // Placing the handle and reporting it are separate steps; sendCallback carries the
        // position into the shifts. A relative 0.5 becomes 50, so the shifts count in hundredths
        // of the picture.
        controller->sunLightRaysControlView()->sendCallback();
        EXPECT_DOUBLE_EQ(x->value(), 50) << o;
        EXPECT_DOUBLE_EQ(y->value(), 50) << o;
        // Shifts shown on the handle come back unchanged from it.
        x->setValue(30);
        y->setValue(80);
        // This takes the opposite way, from the shifts to the handle. Followed by the callback it
        // shows that the two mappings undo each other, so a change to one needs the matching
        // change in the other.
        controller->configureSunLightRaysControlView();
        controller->sunLightRaysControlView()->sendCallback();
        EXPECT_NEAR(x->value(), 30, 1e-9) << o;
        EXPECT_NEAR(y->value(), 80, 1e-9) << o;
        controller->hideSunLightRaysControlView();
        EXPECT_FALSE(controller->sunLightRaysControlView());
        EXPECT_FALSE(controller->imageView()->ignoresInvalidateCursor());
    }
}

TEST_F(PreviewToolsTest, TheCloneOverlayFollowsTheProcessorsPoints) {
    auto clone = std::make_shared<ToolsCloneProcessor>();
    controller->setCloneAndStampProcessor(clone);
    // Installing it puts the result road on what is visible.
    EXPECT_EQ(clone->updates, 1);
    EXPECT_EQ(clone->region, controller->imageView()->croppedImageRegion());
    VXCloneAndStampView* overlay = controller->cloneAndStampView();

    clone->clone = {1200, 900};
    clone->post(VXCloneAndStampClonePointUpdated);
    // The overlay's mode follows the points: 0 with none, 1 with a clone point, 2 with a stamp
    // point as well.
    EXPECT_EQ(overlay->mode(), 1);
    // The overlay's point is the processor's, seen through the canvas.
    expectNear(controller->croppedImagePointFromCloneView(overlay->clonePoint()), clone->clone, 1e-6);
    clone->stamp = {2000, 1000};
    clone->post(VXCloneAndStampStampPointUpdated);
    EXPECT_EQ(overlay->mode(), 2);
    // An empty point stands for no point. Losing the stamp point takes the overlay back to 1 and
    // clears its own copy.
    clone->stamp = {};
    clone->post(VXCloneAndStampStampPointUpdated);
    EXPECT_EQ(overlay->mode(), 1);
    EXPECT_EQ(overlay->stampPoint(), (ns::Point{}));

    // A history restore keeps the overlay while a point is left; with none it starts over.
    clone->post(VXCloneAndStampHistoryUpdated);
    EXPECT_EQ(overlay->mode(), 1);
    clone->clone = {};
    clone->post(VXCloneAndStampHistoryUpdated);
    EXPECT_EQ(overlay->mode(), 0);
    // Beginning to draw sets mode 2 by itself: both of the processor's points are empty at this
    // moment.
    clone->post(VXCloneAndStampBeginDraw);
    EXPECT_EQ(overlay->mode(), 2);

    // Another processor's news does not move this overlay.
    ToolsCloneProcessor other;
    // The mode is still 2 from the previous step, which is also what the notice would set.
    // Starting from 0 makes a wrongly accepted notice visible.
    overlay->setMode(0);
    other.post(VXCloneAndStampBeginDraw);
    EXPECT_EQ(overlay->mode(), 0);

    // Choosing the points on the overlay hands them to the processor in image pixels.
    const ns::Point onOverlay = controller->clonePointFromCroppedImage({800, 600});
    controller->viewChooseClonePoint(overlay, onOverlay);
    expectNear(clone->clone, {800, 600}, 1e-6);
    controller->viewChooseStampPoint(overlay, onOverlay, 1.0);
    expectNear(clone->stamp, {800, 600}, 1e-6);
}

TEST_F(PreviewToolsTest, TheCloneSettingsReachTheOverlayAndTheProcessor) {
    auto clone = std::make_shared<ToolsCloneProcessor>();
    controller->setCloneAndStampProcessor(clone);
    auto& settings = state()->cloneAndStampSettings();
    // Observing has to start before the setters run, since the overlay learns of the changes
    // through the settings' notifications and not by reading them later.
    controller->observeNotificationsFromCloneAndStampSettings(&settings);
    settings.setBrushRadius(80);
    settings.setSoftness(30);
    settings.setOpacity(40);
    settings.setEraseMode(true);
    VXCloneAndStampView* overlay = controller->cloneAndStampView();
    EXPECT_EQ(overlay->brushRadius(), 80);
    EXPECT_EQ(overlay->softness(), 30);
    EXPECT_EQ(overlay->opacity(), 40);
    EXPECT_TRUE(overlay->isEraseMode());
    EXPECT_TRUE(clone->erase);
    // Holding the hand for a moment cancels the clone preview once and gives the cursor back to
    // the canvas.
    settings.setTemporaryHandMode(true);
    EXPECT_EQ(clone->previewsCancelled, 1);
    EXPECT_FALSE(controller->imageView()->ignoresInvalidateCursor());
    // Held to the range, and announced all the same.
    settings.setBrushRadius(300);
    EXPECT_EQ(settings.brushRadius(), VXCloneAndStampSettings::kMaxRadius);
    EXPECT_EQ(overlay->brushRadius(), VXCloneAndStampSettings::kMaxRadius);
    controller->stopObservingNotificationsFromCloneAndStampSettings(&settings);
    // The settings take 60 but the overlay keeps 30 from before, which proves that the observation
    // has ended.
    settings.setSoftness(60);
    EXPECT_EQ(overlay->softness(), 30);
}

TEST_F(PreviewToolsTest, ApplyingCloneWorkAddsOneLayerAboveTheActiveOne) {
    auto layered = std::make_shared<LayeredProcessor>();
    auto base = VXIPLayerFactory::layer(), top = VXIPLayerFactory::layer();
    layered->stack = {base, top};
    // With the lower layer active, "above the active one" and "on top of the stack" are different
    // places: index 1 against index 2.
    layered->active = base;
    layered->crop = std::make_shared<VXTCropDescription>(ns::Rect{{100, 100}, {2000, 1500}}, 0.0, layered->canvas);
    document->setImageProcessor(layered);
    controller->setWorkingProcessor(layered);
    auto history = std::make_shared<RecordingHistory>();
    document->setHistoryManager(history);
    auto clone = std::make_shared<ToolsCloneProcessor>();
    controller->setCloneAndStampProcessor(clone);
    // The call to apply() below goes to the settings, so this observation is what brings it to the
    // controller.
    controller->observeNotificationsFromCloneAndStampSettings(&state()->cloneAndStampSettings());

    struct Case {
        bool enough;
        bool bringsLayer;
    };
    // The successful case comes last on purpose of the counts: the empty result expects two layers
    // and no history step, which holds only while nothing has been added yet.
    for (const Case c : {Case{false, true}, Case{true, false}, Case{true, true}}) {
        // Applying happens in the middle of leaving a tool. Forcing the brush and starting a
        // change to the hand gives that state, in which currentMode is VXModeTransit.
        state()->forceTransit(VXModeBrush);
        state()->transitStart(VXModeHand);
        ASSERT_EQ(state()->currentMode(), VXModeTransit);
        // A fresh alternate history is given in each round, because a completed apply has to
        // remove it, with or without a layer.
        document->setAlternateHistoryManager(std::make_shared<RecordingHistory>());
        clone->enough = c.enough;
        state()->cloneAndStampSettings().apply();
        if (c.enough) {
            ASSERT_TRUE(clone->layerCompletion);
            EXPECT_EQ(state()->currentMode(), VXModeTransit) << "held until the layer is in";
            auto result = c.bringsLayer ? VXIPLayerFactory::layer() : nullptr;
            // The exchange empties the fake's stored completion before the call. The next round
            // can then tell a new request from an old one, and the callable lives until the call
            // has returned.
            std::exchange(clone->layerCompletion, nullptr)(result);
            EXPECT_FALSE(document->alternateHistoryManager());
            EXPECT_FALSE(VXProgress::isProgressActive(controller->view()->window()));
            if (c.bringsLayer) {
                ASSERT_EQ(layered->stack.size(), 3u);
                EXPECT_EQ(layered->stack[1], result);
                EXPECT_EQ(layered->active, result);
                EXPECT_EQ(result->name(), "Clone & Stamp");
                EXPECT_EQ(result->textureScaleMode(), 1u);
                // Despite the insertion, the new name and the change of active layer, the main
                // history gets a single step, so one undo covers the apply.
                EXPECT_EQ(history->steps, std::vector<std::string>{"Clone And Stamp: Apply"});
            } else {
                EXPECT_EQ(layered->stack.size(), 2u);
                EXPECT_TRUE(history->steps.empty());
            }
        } else {
            EXPECT_FALSE(clone->layerCompletion);
        }
        // The change of mode finishes on the run loop. It has to reach the hand in all three
        // cases; an apply with nothing to add must not leave the app in transit.
        ns::RunLoop::main().runUntilIdle();
        EXPECT_EQ(state()->currentMode(), VXModeHand) << c.enough << c.bringsLayer;
    }
}

TEST_F(PreviewToolsTest, TheTransformFrameSitsOnTheLayersCornersAndReadsBack) {
    auto layer = VXIPLayerFactory::layer();
    controller->setTransformLayer(layer);
    controller->setTransformImageSize(processor->canvas);
    controller->setCanvasSize(processor->canvas);
    controller->setAffineTransform(ns::AffineTransform());
    // Layer, sizes and transform are set by hand and marked as configured before
    // adjustTransformView is called, which places the frame from them.
    controller->setTransformModeConfigured(true);
    state()->forceTransit(VXModeHand);
    state()->transitStart(VXModeTransform);
    controller->adjustTransformView();
    VXTransformControlView* frame = controller->transformView();
    EXPECT_TRUE(frame->isVisible());

    const ns::Size c = processor->canvas;
    const std::vector<ns::Point> corners = controller->newTransformPoints();
    ASSERT_EQ(corners.size(), 3u);
    // The order is (0, height), origin, (width, 0). Three corners are enough to determine an
    // affine transform, but a changed order would pair them with the wrong source corners.
    expectNear(corners[0], {0, c.height}, 1e-3);
    expectNear(corners[1], {0, 0}, 1e-3);
    expectNear(corners[2], {c.width, 0}, 1e-3);
    const ns::Size size = controller->computeTransformedSize();
    EXPECT_NEAR(size.width, c.width, 1e-2);
    EXPECT_NEAR(size.height, c.height, 1e-2);

    // Turning without scaling keeps the size, within single precision.
    frame->setAngle(0.7);
    const ns::Size turned = controller->computeTransformedSize();
    // The tolerance grows with the size: a width of 4000 may be off by 0.004, which leaves room
    // for rounding in single precision.
    EXPECT_NEAR(turned.width, size.width, size.width * 1e-6);
    EXPECT_NEAR(turned.height, size.height, size.height * 1e-6);
    controller->updateTransform();
    ns::Size scale;
    double rotation = 0;
    ASSERT_TRUE(layer->affineTransform());
    ASSERT_TRUE(NSAffineTransformAddition::obtainScale(*layer->affineTransform(), &scale, &rotation));
    // The magnitude alone is compared, so this check does not fix the direction in which the frame
    // and the layer count angles.
    EXPECT_NEAR(std::abs(rotation), 0.7, 1e-4);
    controller->updateTransformSettings();
    // The frame works in radians and the settings in degrees: 0.7 becomes about 40.1.
    EXPECT_NEAR(std::abs(state()->transformSettings().angle()), 0.7 * 180 / pi, 1e-9);
    EXPECT_EQ(state()->transformSettings().size(), turned);

    // A layer without size gives no transform: the layer keeps the one it had.
    const auto before = layer->affineTransform();
    // One side of zero is already enough to make the layer sizeless. The transform would have to
    // divide by it, so the update must stop before it touches the layer.
    controller->setTransformImageSize({0, c.height});
    controller->updateTransform();
    EXPECT_EQ(layer->affineTransform(), before);
    // Nothing to place without sizes.
    controller->setTransformImageSize({});
    EXPECT_EQ(controller->convertPointFromTransformImageCoordinatesToTransformViewCoordinates({5, 5}), (ns::Point{}));
}

}  // namespace

namespace {

TEST_F(PreviewToolsTest, ARegionChangeRendersOnceItHasSettled) {
    VXImageView* canvas = controller->imageView();
    forgetRequests();
    // Changes come 0.05 s apart, and a new one restarts the wait. The last is made at 0.20 s; at
    // 0.25 s nothing has been asked for, and at 0.31 s there is one request for all five.
    for (int i = 0; i < 5; ++i) {
        controller->imageViewDidUpdateRegionScale(canvas, canvas->croppedImageRegion(), 1.0);
        advance(0.05);
    }
    EXPECT_TRUE(processor->rects.empty());
    advance(0.06);
    EXPECT_EQ(processor->rects.size(), 1u);

    // With the mask shown the canvas waits 0.2 s.
    forgetRequests();
    canvas->setShowMask(true);
    controller->imageViewDidUpdateRegionScale(canvas, canvas->croppedImageRegion(), 1.0);
    advance(0.15);
    EXPECT_TRUE(processor->rects.empty());
    advance(0.1);
    EXPECT_EQ(processor->rects.size(), 1u);
    canvas->setShowMask(false);

    // Cloning renders nothing from here; its overlay is re-adjusted after the last change.
    auto clone = std::make_shared<ToolsCloneProcessor>();
    controller->setCloneAndStampProcessor(clone);
    state()->forceTransit(VXModeClone);
    forgetRequests();
    // Read after the clone processor is installed, because installing it already counts as one
    // update.
    const int before = clone->updates;
    for (int i = 0; i < 3; ++i) {
        controller->imageViewDidUpdateRegionScale(canvas, canvas->croppedImageRegion(), 1.0);
        advance(0.05);
    }
    EXPECT_EQ(clone->updates, before);
    advance(0.1);
    EXPECT_EQ(clone->updates, before + 1);
    EXPECT_TRUE(processor->rects.empty());

    // The compare view's answers are not the main view's.
    forgetRequests();
    // Back to the hand, since the clone mode renders nothing from here anyway and would make the
    // check below pass for the wrong reason. The 0.3 s wait is longer than both delays used above.
    state()->forceTransit(VXModeHand);
    controller->imageViewDidUpdateRegionScale(controller->compareImageView(), {}, 1.0);
    advance(0.3);
    EXPECT_TRUE(processor->rects.empty());
}

TEST_F(PreviewToolsTest, ZoomFactsOfTheCanvasReachTheAppState) {
    VXImageView* canvas = controller->imageView();
    int zoomNotices = 0;
    auto observation = ns::NotificationCenter::defaultCenter().addObserver(
        VXZoomChangeNotification, vxIdentity(document.get()), [&](const ns::Notification&) { ++zoomNotices; });
    // Toggling, like choosing between 2.0 and 3.0 below, guarantees a real change whatever the
    // canvas started with; setting a value it already has might announce nothing.
    canvas->setIsFit(!canvas->isFit());
    EXPECT_EQ(state()->fitToScreen, canvas->isFit());
    canvas->setImageScale(canvas->imageScale() == 2.0 ? 3.0 : 2.0);
    EXPECT_EQ(state()->imageScale, canvas->imageScale());
    EXPECT_EQ(state()->zoomInAvailable, canvas->isZoomInAvailable());
    EXPECT_EQ(state()->zoomOutAvailable, canvas->isZoomOutAvailable());
    // The fit change and the scale change together are expected to give one notice.
    EXPECT_EQ(zoomNotices, 1);
    // The grid hides for the zoom and comes back when its animation ends.
    controller->showGridView();
    controller->imageViewDidChangeImageScale(canvas, 2.0);
    // The second change finds the grid already hidden. That it was shown before the zoom must
    // survive this, or the end of the animation would not bring it back.
    controller->imageViewDidChangeImageScale(canvas, 2.5);
    EXPECT_TRUE(controller->gridView()->isHidden());
    controller->imageViewWillChangeZoom(canvas);
    controller->imageViewDidEndAnimation(canvas);
    EXPECT_FALSE(controller->gridView()->isHidden());
    EXPECT_FALSE(controller->gridView()->isVisibleBeforeZoom());
    // Zooming outside the clone tool starts no second-cursor helper.
    EXPECT_FALSE(controller->cloneAndStampView()->hasShadowpin());
}

TEST_F(PreviewToolsTest, TheSameDocumentAgainResetsNothingAndANewOneForgetsTheOld) {
    // The low-resolution processor serves as a marker: a reset would drop it and cancel its queue,
    // so its presence shows that setting the same document did nothing.
    auto copy = std::make_shared<PreviewFakeProcessor>();
    controller->installLowResProcessor(copy);
    controller->setMainModel(document);
    EXPECT_EQ(controller->lowResPreviewProcessor(), copy);
    EXPECT_EQ(processor->cancelledQueues, 0);

    auto other = std::make_shared<VXDocument>();
    auto otherProcessor = std::make_shared<PreviewFakeProcessor>();
    other->setImageProcessor(otherProcessor);
    controller->setMainModel(other);
    EXPECT_FALSE(controller->lowResPreviewProcessor());
    EXPECT_EQ(copy->cancelledQueues, 1);
    // At least one cancellation is required; how many the change of document causes is left open.
    EXPECT_GE(processor->cancelledQueues, 1);
    EXPECT_EQ(controller->workingProcessor(), otherProcessor);
    // The old processor is heard no more.
    QWidget* window = controller->view()->window();
    // Both processors post the same notice, so the identity of the sender is what separates them.
    // The progress appears for the current one alone.
    ns::NotificationCenter::defaultCenter().post(kVXImageProcessorCropDescriptionWillChange, vxIdentity(processor.get()));
    EXPECT_FALSE(VXProgress::isProgressActive(window));
    ns::NotificationCenter::defaultCenter().post(kVXImageProcessorCropDescriptionWillChange,
                                                 vxIdentity(otherProcessor.get()));
    EXPECT_TRUE(VXProgress::isProgressActive(window));
    // No closing notice is posted in this test, so the progress is ended by hand.
    VXProgress::endProgressForWindow(window, false);
}

TEST_F(PreviewToolsTest, CropEditsPipetteAndVignetteClicks) {
    VXImageView* canvas = controller->imageView();
    auto& crops = state()->cropModeSettings();
    auto current = crops.cropDescription();
    ASSERT_TRUE(current);
    // An equal copy in a new object is refused, so the comparison goes by value and not by
    // pointer.
    auto same = std::make_shared<VXTCropDescription>(*current);
    EXPECT_FALSE(controller->imageViewDidModifyCropDescription(canvas, same));
    // One side below 50 is enough for a refusal, although the other is 400. The 50 × 50 crop
    // further down is accepted, so the limit itself is allowed.
    auto tiny = std::make_shared<VXTCropDescription>(ns::Rect{{0, 0}, {49, 400}}, 0.0, processor->canvas);
    EXPECT_FALSE(controller->imageViewDidModifyCropDescription(canvas, tiny));
    EXPECT_EQ(crops.cropDescription(), current);
    auto good = std::make_shared<VXTCropDescription>(ns::Rect{{0, 0}, {50, 50}}, 0.0, processor->canvas);
    // The compare view has to be tried first. Once the main view has taken this crop, it would be
    // refused as unchanged whichever view sent it.
    EXPECT_FALSE(controller->imageViewDidModifyCropDescription(controller->compareImageView(), good));
    EXPECT_TRUE(controller->imageViewDidModifyCropDescription(canvas, good));
    EXPECT_EQ(crops.cropDescription(), good);

    auto pipette = std::make_shared<VXPipetSettings>();
    state()->setCurrentModeFilterSettings(pipette);
    // The pipette settings are already current here, yet the click is ignored until the segment
    // mode is the pipette too.
    controller->setSegmentMode(VXModeSunLightRays);
    controller->imageViewDidPipetClickAtPoint(canvas, {10, 20});
    EXPECT_EQ(pipette->hotSpot(), (ns::Point{}));
    controller->setSegmentMode(VXModePipette);
    controller->imageViewDidPipetClickAtPoint(canvas, {10, 20});
    EXPECT_EQ(pipette->hotSpot(), (ns::Point{10, 20}));

    auto vignette = std::make_shared<VXVignetteSettings>();
    auto vignetteEffect = VXIPEffect::initWithIdentifier("VEXAVignetteEffect");
    ASSERT_TRUE(vignetteEffect && vignetteEffect->parameters());
    std::shared_ptr<VXIPParameter> cropMode;
    for (const auto& p : *vignetteEffect->parameters())
        if (p->identifier() == std::optional<std::string>("CropMode")) cropMode = p;
    ASSERT_TRUE(cropMode);
    vignette->setEffect(vignetteEffect);
    state()->setCurrentModeFilterSettings(vignette);
    // CropMode decides which of the two clicked points becomes the offset: 0 takes the first, 10
    // the second, and 5 neither.
    for (const auto& [mode, expected] : std::vector<std::pair<int64_t, ns::Point>>{{0, {1, 1}}, {10, {2, 2}}, {5, {}}}) {
        // Cleared in each round, so that the empty result expected for 5 is not confused with the
        // (2, 2) left by the round before.
        vignette->setOffset({});
        cropMode->setValue(double(mode));
        controller->imageViewDidVignetteClick(canvas, {1, 1}, {2, 2});
        EXPECT_EQ(vignette->offset(), expected) << mode;
    }
}

TEST_F(PreviewToolsTest, AnswersByMode) {
    VXImageView* canvas = controller->imageView();
    struct Case {
        uint64_t segment;
        bool space;
        bool wholeImage;
    };
    for (const Case c : {Case{VXModeBrush, true, false}, Case{VXModeClone, true, false}, Case{VXModeErase, true, true},
                         Case{VXModeDodgeBurn, true, false}, Case{VXModeHand, false, false}}) {
        // The two answers are independent: erase is the one mode in this table whose action area
        // is the whole image, while the hand is the one that does not navigate with the space bar.
        controller->setSegmentMode(c.segment);
        EXPECT_EQ(controller->imageViewShouldNavigateWithSpaceBar(canvas), c.space) << c.segment;
        EXPECT_EQ(controller->isImageViewActionRectEqualToImage(canvas), c.wholeImage) << c.segment;
    }
    state()->forceTransit(VXModeTransit);
    EXPECT_TRUE(controller->isImageViewPassMouseEvent(canvas));
    EXPECT_EQ(controller->imageViewCurrentMode(canvas), uint64_t(VXModeTransit));
    state()->forceTransit(VXModeHand);
    EXPECT_FALSE(controller->isImageViewPassMouseEvent(canvas));
    // The rectangles are empty, so this checks which picture is handed out and not how it is cut.
    // The view that asks decides.
    EXPECT_EQ(controller->imageViewTileForRect(canvas, {}, {}, false), processor->originalCropped);
    EXPECT_EQ(controller->imageViewTileForRect(controller->compareImageView(), {}, {}, false), processor->compareImage);
}

}  // namespace

namespace {

struct EditableProcessor : PreviewFakeProcessor {
    // The layer exists from the start, because entering the gradient tool makes the active layer
    // the edited one.
    std::shared_ptr<VXIPLayer> active = VXIPLayerFactory::layer();
    int finished = 0;
    std::shared_ptr<VXIPLayer> activeLayer() const override { return active; }
    void setEditedLayer(const std::shared_ptr<VXIPLayer>& l) override { edited = l; }
    void finishDrawing() override { ++finished; }
};

struct CountingHistory : VXHistoryManager {
    // The level rises and falls with the nesting and returns to 0 when the calls are paired. The
    // deepest value is kept because a balanced level alone cannot show that registration was ever
    // disabled.
    int level = 0, deepest = 0;
    void setDisableHistoryRegistration(bool disable) override {
        level += disable ? 1 : -1;
        deepest = std::max(deepest, level);
    }
};

TEST_F(PreviewToolsTest, TheGradientHandleIsKeptOnlyWhenLeftForTheVignetteOrPipetteAfterDrawing) {
    auto editable = std::make_shared<EditableProcessor>();
    document->setImageProcessor(editable);
    controller->setWorkingProcessor(editable);
    auto history = std::make_shared<CountingHistory>();
    document->setHistoryManager(history);

    controller->enterModeGradient();
    ASSERT_TRUE(controller->gradientControlView());
    EXPECT_EQ(controller->imageView()->mode(), VXImageViewModeOverlay);
    EXPECT_EQ(editable->finished, 1);
    EXPECT_EQ(editable->edited, editable->active);
    EXPECT_FALSE(controller->beginDrawController()->view()->isHidden());
    EXPECT_EQ(controller->beginDrawController()->message(), "Click & Drag to draw gradient");

    // Left before drawing: removed even towards the pipette.
    state()->forceTransit(VXModeGradient);
    // The state stays in this change towards the pipette for the next two visits to the gradient
    // tool. Their outcomes differ because something has been drawn in between.
    state()->transitStart(VXModePipette);
    controller->escapeModeGradient();
    EXPECT_FALSE(controller->gradientControlView());

    controller->enterModeGradient();
    VXGraduatedNDControlView* handle = controller->gradientControlView();
    ASSERT_TRUE(handle);
    // The low-resolution callback stands for a drag under way: it opens the stroke and removes the
    // hint. The full callback below closes the stroke.
    handle->sendCallbackForLowRes(true);
    EXPECT_TRUE(controller->strokeInProgress());
    EXPECT_TRUE(controller->beginDrawController()->view()->isHidden());
    EXPECT_FALSE(handle->waitForBeginning());
    EXPECT_EQ(history->deepest, 1);
    EXPECT_EQ(history->level, 0);
    handle->sendCallback();
    EXPECT_FALSE(controller->strokeInProgress());

    // The target is still the pipette, but now the gradient has been drawn, so the handle is
    // hidden and kept. Entering again must bring back the same object with its position.
    controller->escapeModeGradient();
    EXPECT_EQ(controller->gradientControlView(), handle);
    EXPECT_TRUE(handle->isHidden());
    controller->enterModeGradient();
    EXPECT_EQ(controller->gradientControlView(), handle);
    EXPECT_FALSE(handle->isHidden());

    state()->forceTransit(VXModeGradient);
    // The same drawn handle is dropped when the change leads to the hand, so having drawn is not
    // sufficient by itself.
    state()->transitStart(VXModeHand);
    controller->escapeModeGradient();
    EXPECT_FALSE(controller->gradientControlView());

    // A transition towards a filter tool keeps the handles; one towards another tool drops them.
    // (Started from the hand: leaving the gradient tool itself drops its handle at the start.)
    controller->enterModeGradient();
    controller->enterModeRadial();
    state()->forceTransit(VXModeHand);
    state()->transitStart(VXModeSunLightRays);
    controller->configureControlViews();
    EXPECT_TRUE(controller->gradientControlView());
    EXPECT_TRUE(controller->radialControlView());
    state()->forceTransit(VXModeHand);
    state()->transitStart(VXModeCrop);
    // navigationMode does not name the crop at this point, so dropping the handles must depend on
    // the change that is under way.
    ASSERT_NE(state()->modeService().navigationMode(), uint64_t(VXModeCrop));
    controller->configureControlViews();
    EXPECT_FALSE(controller->gradientControlView());
    EXPECT_FALSE(controller->radialControlView());
}

TEST_F(PreviewToolsTest, SliderHighlightShowsTheGridAndTheFocusAreaItsBar) {
    auto& center = ns::NotificationCenter::defaultCenter();
    // The document's identity is the sender the controller listens for, and the "highlighted"
    // entry decides between showing and hiding.
    center.post(kVXSliderViewHighlightedNotification, vxIdentity(document.get()), {{"highlighted", true}});
    EXPECT_FALSE(controller->gridView()->isHidden());
    center.post(kVXSliderViewHighlightedNotification, vxIdentity(document.get()), {{"highlighted", false}});
    EXPECT_TRUE(controller->gridView()->isHidden());

    state()->focusAreaWithConfiguration({{"flag", true}});
    QWidget* bar = controller->focusBlurController()->focusBlurAdditionalToolbarView();
    EXPECT_TRUE(controller->previewAdditionalToolbar()->view()->isAncestorOf(bar));
    state()->focusAreaWithConfiguration({{"flag", false}});
    // The same pointer is used after the bar has left the toolbar, so the bar has to be detached
    // and not deleted.
    EXPECT_FALSE(controller->previewAdditionalToolbar()->view()->isAncestorOf(bar));
}

}  // namespace

namespace {

// The checked entry of the menu that is up, which is then closed; −1 when none was checked, −2
// when no menu came up.
int checkedEntryOfTheMenuThatOpens(const std::function<void()>& open) {
    int checked = -2;
    // The menu runs its own event loop inside open(), which does not return until the menu closes.
    // A zero-interval timer keeps firing in that loop, so it has to be started before open() is
    // called.
    auto* poll = new QTimer;
    poll->setInterval(0);
    int polls = 0;
    QObject::connect(poll, &QTimer::timeout, [&checked, &polls, poll] {
        // A menu that never shows is closed all the same, so that its loop cannot hang the test.
        const bool giveUp = ++polls > 10000;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(w);
            // Hidden menus are passed over, since others may exist from earlier rounds. After
            // 10000 polls they are closed as well.
            if (!menu || (!menu->isVisible() && !giveUp)) continue;
            // Set before the entries are searched, so that −1 remains when none is checked and −2
            // when this point is never reached.
            checked = -1;
            const auto actions = menu->actions();
            for (int i = 0; i < actions.size(); ++i)
                if (actions[i]->isChecked()) checked = i;
            // Closing ends the menu's loop and lets open() return.
            menu->close();
            poll->stop();
            return;
        }
    });
    poll->start();
    open();
    // If no menu came up, the timer is still running here. It has no parent to delete it, and its
    // callback refers to local variables, so it must be gone before the function returns.
    poll->stop();
    delete poll;
    return checked;
}

TEST_F(PreviewToolsTest, ARightClickBesideThePictureOpensTheBackgroundMenuInEveryMode) {
    // The colour list is loaded from the main bundle. The path is shared by the whole process, so
    // it is reset at the end of the test.
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    ASSERT_GE(VXBackgroundColors::colorItems().size(), 2u);
    for (VXMode mode : {VXModeHand, VXModeBrush, VXModeClone}) {
        state()->forceTransit(mode);
        state()->selectedBackgroundColorIdx = 1;
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        // The false says that the click lies beside the picture. With index 1 selected, the
        // checked entry is 1 + 1 = 2 because of the title.
        const int checked = checkedEntryOfTheMenuThatOpens(
            [&] { controller->imageViewDidReceiveRightClickInsidePreview(controller->imageView(), &click, false); });
        ASSERT_TRUE(controller->backgroundMenu()) << mode;
        // The first entry is the menu's title; the colours follow it.
        EXPECT_EQ(checked, 2) << mode;
    }
    // The choice colours both canvases and is kept by the document.
    auto item = VXBackgroundColors::itemAtIndex(0);
    // The choice is delivered directly with a null menu, so the handler has to work from the item
    // and its index.
    controller->colorSelectionMenuDidSelectItem(nullptr, item, 0);
    EXPECT_EQ(state()->selectedBackgroundColorIdx, 0);
    EXPECT_EQ(VXViewExtensions::color(controller->imageView()), item->color());
    EXPECT_EQ(VXViewExtensions::color(controller->compareImageView()), item->color());
    ns::Bundle::setMainBundlePath({});
}

}  // namespace

namespace {

TEST_F(PreviewToolsTest, TheScaleLabelIsHiddenWhenTheCanvasAppears) {
    controller->showImageScale(1.0);
    // The label has to be fully opaque first; otherwise the 0 after showing the view again would
    // prove nothing.
    EXPECT_EQ(VXPreviewViewController::scaleLabelOpacity(controller->scaleLabelBackground()), 1.0);
    controller->view()->hide();
    controller->view()->show();
    EXPECT_EQ(VXPreviewViewController::scaleLabelOpacity(controller->scaleLabelBackground()), 0.0);
}

TEST_F(PreviewToolsTest, TheTopBottomHandleComesBackOnASecondShow) {
    controller->showTopBottomToningControlView();
    auto handleController = controller->topBottomControlViewController();
    ASSERT_TRUE(handleController);
    QWidget* handle = handleController->view();
    EXPECT_EQ(handle->parentWidget(), controller->view());
    EXPECT_TRUE(controller->imageView()->ignoresInvalidateCursor());
    EXPECT_EQ(controller->imageView()->mode(), VXImageViewModeOverlay);
    controller->hideTopBottomToningControlView();
    // Hiding takes the handle out of the view without destroying its controller, which the second
    // show is expected to reuse.
    EXPECT_NE(handle->parentWidget(), controller->view());
    EXPECT_FALSE(controller->imageView()->ignoresInvalidateCursor());
    controller->showTopBottomToningControlView();
    EXPECT_EQ(controller->topBottomControlViewController(), handleController);
    EXPECT_EQ(handle->parentWidget(), controller->view());
    // Qt hides a widget when its parent changes, so putting the handle back under the view is not
    // enough: it has to be shown explicitly.
    EXPECT_TRUE(handle->isVisible());
}

}  // namespace

namespace {

TEST_F(PreviewToolsTest, AClosingCanvasStopsItsProcessorsWork) {
    auto copy = std::make_shared<PreviewFakeProcessor>();
    controller->installLowResProcessor(copy);
    // The set-up may already have cancelled the queue, so the count is compared with its value
    // just before closing.
    const int before = processor->cancelledQueues;
    // This relies on the fixture's pointer being the last owner. A controller kept alive
    // elsewhere, for instance by a callback holding it, would not stop the work and would fail
    // here.
    controller.reset();
    EXPECT_EQ(processor->cancelledQueues, before + 1);
    EXPECT_EQ(copy->cancelledQueues, 1);
}

}  // namespace
