/*
 * Drives a real image view through its public setters and checks the outcome from several sides:
 * layer order and frames, grabbed pixels, cursors and the delegate's log. Most tests start from a
 * window and picture of known size, so expected frames can be worked out by hand; the bitmap, crop
 * transform and engine layer tests run without a widget. Calls within a test build on each other,
 * as modes, drags, previews, masks and compare all change the same view. Work that the view puts
 * off, such as loading the compare picture or reporting a loaded crop, needs a turn of the main
 * run loop before it can be checked.
 */
#include "Classes/Common/Categories/NSCursor+BrushCursor.h"
#include "ImageViewFixture.h"

#include <algorithm>
#include <chrono>

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTransformedImageMaskLayer/VXTransformableIPLayer.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

using namespace viewtest;

namespace {

// Finds a layer by pointer identity among the direct children; a missing or more deeply nested
// layer gives -1. A higher index is drawn later and so lies nearer the front.
std::ptrdiff_t indexIn(const ns::Layer& parent, const ns::Layer* child) {
    const auto& s = parent.sublayers();
    const auto it = std::find_if(s.begin(), s.end(), [&](const auto& l) { return l.get() == child; });
    return it == s.end() ? -1 : it - s.begin();
}

using ImageView = ViewFixture;

TEST_F(ImageView, TreeOrderAndWhichLayerShowsWhat) {
    make(1000, 800);
    configure(4000, 3000, QColor(40, 80, 120));
    const auto& rot = *view->rotatingLayer();
    ASSERT_EQ(view->viewLayer()->sublayers().size(), 1u);
    EXPECT_EQ(view->viewLayer()->sublayers()[0], view->rotatingLayer());
    EXPECT_EQ(indexIn(rot, view->originalImageLayer().get()), 0);
    EXPECT_EQ(indexIn(rot, view->croppedImageLayer().get()), 1);
    EXPECT_TRUE(view->originalImageLayer()->isHidden());  // only in crop mode
    EXPECT_TRUE(view->previewLayerHidden());
    // Fitted with 40-point margins: 920 × 690 in the middle, nothing around it.
    EXPECT_TRUE(view->isFit());
    // Width limits the fit: (1000 − 80) / 4000 = 0.23 is less than (800 − 80) / 3000 = 0.24. The
    // height is then 3000 × 0.23 = 690, which leaves (800 − 690) / 2 = 55 points above and below.
    const ns::Rect f = view->croppedImageLayer()->frame();
    EXPECT_NEAR(f.origin.x, 40, 1e-9);
    EXPECT_NEAR(f.origin.y, 55, 1e-9);
    EXPECT_NEAR(f.size.width, 920, 1e-9);
    EXPECT_NEAR(f.size.height, 690, 1e-9);
    EXPECT_TRUE(colorNear(pixel(500, 400), QColor(40, 80, 120)));
    // This point lies in the margin, so zero alpha proves that nothing is painted there, not even
    // a background.
    EXPECT_EQ(pixel(10, 10).alpha(), 0);

    // A whole preview goes on top and hides the low-resolution picture under it.
    view->setPreviewImage(image(920, 690, Qt::red));
    EXPECT_FALSE(view->previewLayerHidden());
    EXPECT_TRUE(view->croppedImageLayer()->isHidden());
    EXPECT_TRUE(colorNear(pixel(500, 400), Qt::red));

    // With the mask shown, a preview attached again goes directly below the mask layer.
    view->setShowMask(true);
    view->setMaskPreview(image(920, 690, Qt::green), ns::Rect());
    EXPECT_GT(indexIn(rot, view->maskPreviewLayer().get()), indexIn(rot, view->previewLayer().get()));
    // Taking the preview away must bring the low-resolution picture back, or the view would be
    // left empty under the mask.
    view->hidePreviewLayer();
    EXPECT_FALSE(view->croppedImageLayer()->isHidden());
    view->showPreviewLayer();
    // Stricter than the check before hiding: the preview must return to the slot immediately under
    // the mask, not merely somewhere below it. Were it appended at the end, its red would cover
    // the green.
    EXPECT_EQ(indexIn(rot, view->previewLayer().get()) + 1, indexIn(rot, view->maskPreviewLayer().get()));
    EXPECT_TRUE(colorNear(pixel(500, 400), Qt::green));
    // Preview and low-resolution picture keep fixed rectangular shadow paths.
    EXPECT_EQ(view->previewLayer()->shadowPath(), view->previewLayer()->bounds());
    EXPECT_EQ(view->previewLayer()->shadowRadius(), 4);
}

TEST_F(ImageView, RenderAtOneDevicePixelPerHalfPointIsPlacedWithoutScaling) {
    make(1000, 800, false, 2.0);
    // 100 % on a 2× display: 1000 × 1600 pixels are 500 × 800 points, one pixel per half point.
    configure(1000, 1600);
    // Replaces the fitted placement left by configure() with identity transforms, which puts the
    // picture at 100 %.
    view->setTransform(ns::Transform3D(), 0, ns::Transform3D());
    EXPECT_DOUBLE_EQ(view->imageScale(), 1.0);
    view->setPreviewImage(image(1000, 1600, Qt::red));
    // Refers to the layer itself, so the checks after the second preview read its new state, not a
    // snapshot.
    const auto& L = *view->previewLayer();
    // An identity transform together with a contents scale of 2 means each bitmap pixel lands on
    // exactly one device pixel, with no resampling to blur it.
    EXPECT_TRUE(L.transform().isIdentity());
    EXPECT_EQ(L.frame(), view->croppedImageLayer()->overlayerFrame());
    EXPECT_EQ(L.contentsScale(), 2.0);

    // 999 pixels across 500 points: half a point per pixel only in height, so the scaled path.
    configure(999, 1600);
    view->setTransform(ns::Transform3D(), 0, ns::Transform3D());
    view->setPreviewImage(image(999, 1600, Qt::red));
    // 999 pixels are 499.5 points, and the frame takes 500, so the width factor is 500 / 999 ≈
    // 0.5005 while the height factor stays 800 / 1600 = 0.5. On this path the layer keeps its
    // bounds in pixels with a contents scale of 1, and the transform does all the shrinking.
    EXPECT_FALSE(L.transform().isIdentity());
    EXPECT_DOUBLE_EQ(L.transform().m[1][1], 0.5);
    EXPECT_DOUBLE_EQ(L.transform().m[0][0], 500.0 / 999.0);
    EXPECT_EQ(L.bounds(), ns::Rect(0, 0, 999, 1600));
    EXPECT_EQ(L.contentsScale(), 1.0);
}

TEST_F(ImageView, WholePreviewWaitsDuringAPanAndNeverShowsInCropOrTransformMode) {
    make(1000, 800);
    configure(4000, 3000);
    // Idle pan in progress: stored and handed to the layer, not attached.
    view->setDragging(true);
    view->setPreviewImage(image(920, 690, Qt::red));
    // Both halves matter: the render is kept for later, yet attaching it has to wait while the
    // picture moves.
    EXPECT_TRUE(view->previewImage());
    EXPECT_TRUE(view->previewLayerHidden());
    // During a brush stroke it is attached.
    view->setMode(VXImageViewModeDraw);
    // Set again after the mode change, so that the case does not rest on whether setMode() keeps
    // the drag flag.
    view->setDragging(true);
    view->setPreviewImage(image(920, 690, Qt::red));
    EXPECT_FALSE(view->previewLayerHidden());

    view->setMode(VXImageViewModeCrop);
    // Two separate rules are checked here: entering crop mode removes a preview already attached,
    // and a preview that arrives during crop mode is not attached either.
    EXPECT_TRUE(view->previewLayerHidden());
    view->setPreviewImage(image(920, 690, Qt::red));
    EXPECT_TRUE(view->previewLayerHidden());
    view->setMode(VXImageViewModeIdle);

    // Transform mode: the live composite sits in the cropped picture; previews stay away until
    // the new cropped picture replaces the background.
    struct Screen : VXTransformableLayerProtocol {
        ns::Size imageSize() const override { return {4000, 3000}; }
        // At full amount the result is the pure blend, with no share of the plain background mixed
        // in.
        double amount() const override { return 1.0; }
        std::string blendModeIdentifier() const override { return "Screen"; }
        // With neither transform the layer lies over the whole picture as it is, so the colour at
        // the centre depends on the blend alone.
        std::optional<ns::AffineTransform> affineTransform() const override { return std::nullopt; }
        std::optional<ns::AffineTransform> cropAffineTransform() const override { return std::nullopt; }
        const void* notificationObject() const override { return this; }
    };
    auto layer = std::make_shared<Screen>();
    const QColor grey(100, 100, 100);
    view->beginTransformModeForLayer(layer, image(400, 300, grey), image(400, 300, grey), nullptr);
    // Stops the test here if the composite was not built, because the next line dereferences it.
    ASSERT_TRUE(view->transformedImageBackgroundLayer());
    EXPECT_EQ(view->transformedImageBackgroundLayer()->superlayer(), view->croppedImageLayer());
    // Screen of 100 over 100: 255 − 155²/255 = 161.
    EXPECT_TRUE(colorNear(pixel(500, 400), QColor(161, 161, 161), 3));
    view->setPreviewImage(image(920, 690, Qt::red));
    EXPECT_TRUE(view->previewLayerHidden());
    view->endTransformMode();
    view->setProcessedCroppedLowRes(image(64, 64, Qt::blue), true);
    // Checked once the mode has ended and the processed picture has arrived. The cropped layer
    // then shows that picture again, and the preview set below attaches as in ordinary viewing.
    EXPECT_FALSE(view->transformedImageBackgroundLayer());
    EXPECT_TRUE(colorNear(pixel(500, 400), Qt::blue));
    view->setPreviewImage(image(920, 690, Qt::red));
    EXPECT_FALSE(view->previewLayerHidden());
}

TEST_F(ImageView, OnlyTheFineMaskShowsWhenBothArePresent) {
    make(1000, 800);
    configure(4000, 3000);
    view->updateLowResMaskPreviewWithImage(image(100, 75, Qt::green), ns::Rect());
    EXPECT_TRUE(view->lowResMaskPreviewLayer()->isHidden());  // the mask is not asked for
    // The mask picture arrived before it was asked for; turning the mask on must reveal the stored
    // one without a second update.
    view->setShowMask(true);
    EXPECT_FALSE(view->lowResMaskPreviewLayer()->isHidden());
    EXPECT_EQ(view->lowResMaskPreviewLayer()->superlayer(), view->croppedImageLayer());
    // Stretched over the whole cropped picture whatever its resolution.
    EXPECT_EQ(view->lowResMaskPreviewLayer()->frame(), view->croppedImageLayer()->bounds());

    view->setMaskPreview(image(920, 690, Qt::yellow), ns::Rect());
    EXPECT_FALSE(view->maskPreviewLayer()->isHidden());
    EXPECT_TRUE(view->lowResMaskPreviewLayer()->isHidden());
    // A null picture withdraws the fine mask, and the coarse one, still held, takes its place
    // while the mask is switched on.
    view->setMaskPreview(nullptr, ns::Rect());
    EXPECT_TRUE(view->maskPreviewLayer()->isHidden());
    EXPECT_FALSE(view->lowResMaskPreviewLayer()->isHidden());
    view->setShowMask(false);
    EXPECT_TRUE(view->lowResMaskPreviewLayer()->isHidden());
}

TEST_F(ImageView, QuickCompareLoadsAwayFromTheMainThreadAndSwitches) {
    make(1000, 800);
    configure(4000, 3000);
    // The red preview gives the compare picture something to cover, and something to return to
    // when compare is switched off.
    view->setPreviewImage(image(920, 690, Qt::red));
    auto unedited = image(920, 690, Qt::cyan);
    view->setQuickCompareImage(unedited);
    view->setCompareVisible(true);
    // Contents arrive through the main run loop, so it has to be run until they are there;
    // asserting stops the test before it reads a layer with no picture.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return view->quickCompareLayer()->contentImage() != nullptr; }));
    EXPECT_TRUE(view->quickCompareLayer()->superlayer());
    EXPECT_GE(unedited->bitmapCalls.load(), 1);
    EXPECT_TRUE(view->previewLayerHidden());
    EXPECT_TRUE(colorNear(pixel(500, 400), Qt::cyan));
    // The same value or image again changes nothing.
    const int calls = unedited->bitmapCalls.load();
    view->setQuickCompareImage(unedited);
    view->setCompareVisible(true);
    // Gives a reload queued by mistake the chance to run; without it the unchanged count would
    // prove nothing.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(unedited->bitmapCalls.load(), calls);
    view->setCompareVisible(false);
    EXPECT_FALSE(view->quickCompareLayer()->superlayer());
    // The preview comes back without being set again, so compare hides it and does not discard it.
    EXPECT_TRUE(colorNear(pixel(500, 400), Qt::red));

    // In crop mode the switch swaps the uncropped picture for the delegate's unedited one.
    view->setProcessedNotCroppedLowResImage(image(40, 30, Qt::darkGreen));
    delegate->unedited = image(40, 30, Qt::magenta);
    view->setMode(VXImageViewModeCrop);
    view->setCompareVisible(true);
    // Unlike the ordinary compare, which uses a layer of its own, crop mode changes the contents
    // of the original picture's layer. Any pixel will do, as both images have one colour.
    EXPECT_EQ(view->originalImageLayer()->contents().pixelColor(1, 1), QColor(Qt::magenta));
    view->setCompareVisible(false);
    EXPECT_EQ(view->originalImageLayer()->contents().pixelColor(1, 1), QColor(Qt::darkGreen));
}

TEST_F(ImageView, ModesAttachTheCropFrameAndTellTheDelegate) {
    make(1000, 800);
    configure(4000, 3000);
    // Crop mode works on the uncropped picture: the two picture layers trade visibility, the crop
    // frame joins the tree, and navigation is switched off.
    view->setMode(VXImageViewModeCrop);
    EXPECT_EQ(view->cropLayer()->superlayer(), view->rotatingLayer());
    EXPECT_FALSE(view->originalImageLayer()->isHidden());
    EXPECT_TRUE(view->croppedImageLayer()->isHidden());
    EXPECT_FALSE(view->navigationEnabled());
    EXPECT_TRUE(view->hasCropMonitor());
    EXPECT_EQ(view->lastMode(), VXImageViewModeIdle);
    view->setMode(VXImageViewModePipette);
    // Leaving crop mode has to undo each of these; a frame or monitor left behind would stay
    // active in the pipette mode.
    EXPECT_FALSE(view->cropLayer()->superlayer());
    EXPECT_FALSE(view->hasCropMonitor());
    EXPECT_TRUE(view->originalImageLayer()->isHidden());
    EXPECT_TRUE(view->navigationEnabled());
    // The two mode changes leave false and then true in the log, and the repeated pipette mode
    // below must add no third entry.
    EXPECT_EQ(delegate->pipetModes, (std::vector<bool>{false, true}));
    view->setMode(VXImageViewModePipette);  // the same mode: only the cursor is refreshed
    EXPECT_EQ(delegate->pipetModes.size(), 2u);
    view->setMode(VXImageViewModeOverlay);
    EXPECT_FALSE(view->navigationEnabled());
}

TEST_F(ImageView, CropDescriptionRoundTrip) {
    make(1000, 800);
    view->configureForOriginalImageWithSize({1001, 1001});
    // On 1001 pixels the fractions give an origin of 100.1 and a size of 500.5. The description
    // holds whole pixels, here 101 and 500, so the odd picture size is what exposes the rounding.
    view->cropLayer()->setRelativeRect(ns::Rect(0.1, 0.1, 0.5, 0.5));
    EXPECT_EQ(view->cropDescription()->cropRect(), ns::Rect(101, 101, 500, 500));
    EXPECT_EQ(view->cropDescription()->imageSize(), (ns::Size{1001, 1001}));

    // A portrait crop of a landscape picture at the picture's own ratio reports the turned ratio.
    view->configureForOriginalImageWithSize({3000, 2000});
    view->cropLayer()->setAspectRatio(VXAspectRatioOriginal);
    // The frame is 1000 × 1500 pixels, a ratio of 2:3 against the picture's 3:2. The setting was
    // the original ratio, but the description has to name the turned one.
    view->cropLayer()->setRelativeRect(ns::Rect(0, 0, 1000.0 / 3000, 1500.0 / 2000));
    EXPECT_EQ(view->cropDescription()->aspectRatio(), VXAspectRatioTransposed);

    // Loading a description places the frame and reports the loaded state afterwards.
    auto crop = std::make_shared<VXTCropDescription>(ns::Rect(300, 200, 1200, 800), 0.0, ns::Size{3000, 2000});
    crop->setGuidesType(1);
    crop->setAspectRatio(VXAspectRatioFreeform);
    view->setCropDescription(crop);
    // The report is queued, not sent from inside the setter. An empty log also shows that none of
    // the frame changes made from code above has reached the delegate.
    EXPECT_TRUE(delegate->crops.empty());
    ns::RunLoop::main().runUntilIdle();
    ASSERT_EQ(delegate->crops.size(), 1u);
    EXPECT_EQ(delegate->crops[0]->cropRect(), ns::Rect(300, 200, 1200, 800));
    EXPECT_EQ(view->cropLayer()->guidesType(), 1u);
    // The loaded rectangle also becomes the saved one, so the frame starts out with no difference
    // between them.
    EXPECT_EQ(view->cropLayer()->savedRelativeRect(), view->cropLayer()->relativeRect());

    // No crop stands for the whole picture; a crop under the minimum grows to 50 × 50.
    view->setCropDescription(nullptr);
    EXPECT_EQ(view->cropDescription()->cropRect(), ns::Rect(0, 0, 3000, 2000));
    view->setCropDescription(std::make_shared<VXTCropDescription>(ns::Rect(100, 100, 10, 10), 0.0, ns::Size{3000, 2000}));
    // The limit is 49 and not 50 because the rectangle passes through fractions of the picture
    // size and back to whole pixels, which may cost one pixel.
    EXPECT_GE(view->cropDescription()->cropRect().size.width, 49);
    EXPECT_GE(view->cropDescription()->cropRect().size.height, 49);
}

TEST_F(ImageView, CursorRectanglesFollowTheModeAndTheActionRectangle) {
    make(1000, 800);
    configure(4000, 3000);
    view->resetCursorRects();
    ASSERT_TRUE(view->cursorRect());
    EXPECT_EQ(view->cursorRect()->first, view->frameForImageVisiblePart());
    EXPECT_EQ(view->cursorRect()->second.shape(), Qt::ArrowCursor);  // a fitted picture cannot pan
    // At 100 % the 4000 × 3000 picture is far larger than the 1000 × 800 view, so there is
    // something to pan and the hand replaces the arrow.
    view->zoomToPercentage(100);
    // The stored rectangle and cursor are renewed by this call, so it is repeated after each
    // change before they are read.
    view->resetCursorRects();
    EXPECT_EQ(view->cursorRect()->second.shape(), Qt::OpenHandCursor);
    view->setDragging(true);
    EXPECT_EQ(view->cursorForCurrentState().shape(), Qt::ClosedHandCursor);
    view->setMode(VXImageViewModeCrop);
    view->resetCursorRects();
    // In crop mode the cursor area is the whole rotating layer and no longer just the visible part
    // of the picture.
    EXPECT_EQ(view->cursorRect()->first, view->rotatingLayer()->bounds());
    view->cropLayer()->setActiveSide(VXCropSideInside);
    EXPECT_EQ(view->cursorForCurrentState().shape(), Qt::OpenHandCursor);
    view->cropLayer()->setActiveSide(VXCropSideLeft);
    // The edge's arrows, drawn level for a left or right edge.
    EXPECT_EQ(view->cursorForCurrentState().pixmap().toImage(), VXBrushCursor::leftRightCursor(0).pixmap().toImage());
    view->setIgnoresInvalidateCursor(true);
    view->resetCursorRects();
    // The rectangle from the earlier reset must be cleared too, not merely left unrenewed.
    EXPECT_FALSE(view->cursorRect());
}

TEST_F(ImageView, OpenGLPreviewKeepsItsFloatsAndDrawsThemWithoutAContext) {
    make(400, 300, true);
    ASSERT_TRUE(view->usesOpenGL());
    // The cast gives null if the view made another kind of preview layer, and the assertion below
    // then ends the test before gl is used.
    auto* gl = dynamic_cast<VXPreviewGLLayer*>(view->previewLayer().get());
    ASSERT_NE(gl, nullptr);
    configure(400, 300);
    auto red = image(320, 240, Qt::red);
    view->setPreviewImage(red);
    EXPECT_EQ(gl->pixels().size(), size_t(3 * 320 * 240));
    EXPECT_EQ(gl->colorspace(), red->space);
    // The floats have been stored but nothing has been drawn with OpenGL, so the next step is
    // still to create the texture.
    EXPECT_EQ(gl->nextTextureStep(), VXPreviewGLLayer::TextureStep::Create);
    // A region patch: only the floats inside change.
    view->setPreviewImage(image(10, 10, Qt::blue), ns::Rect(0, 0, 10, 10));
    // The region counts y from the bottom while the floats run from the top row, so the patch
    // fills columns 0–9 of rows 230–239. Index 3 × 239 × 320 = 229,440 is the red value of the
    // last row's first pixel, and two further on is its blue value.
    EXPECT_EQ(gl->pixels()[size_t(3 * (239 * 320))], 0.0f);      // bottom-left pixel, red → blue
    EXPECT_EQ(gl->pixels()[size_t(3 * (239 * 320)) + 2], 1.0f);
    EXPECT_EQ(gl->pixels()[0], 1.0f);                             // top-left stays red
    // Painted on a raster target, the layer shows its floats at its place in the tree.
    EXPECT_TRUE(colorNear(pixel(200, 150), Qt::red));
    // Nearest-pixel magnification beyond 100 %.
    EXPECT_FALSE(view->previewLayerShoulApplyMagnificationFilterNearest(gl));
    view->zoomToPercentage(200);
    EXPECT_TRUE(view->previewLayerShoulApplyMagnificationFilterNearest(gl));
    // The line above checks the rule; this one checks that zooming applied it to the existing
    // layer without a new preview.
    EXPECT_TRUE(gl->magnificationFilterNearest());
}

// Only where Qt can make a context (a display with Mesa); offscreen it cannot.
TEST_F(ImageView, OpenGLSurfaceDrawsTheTextureUnderTheLayersAboveIt) {
    // A machine without a context is no failure, so the test is skipped before make() asks for a
    // surface.
    if (!VXImageView::canUseOpenGL()) GTEST_SKIP() << "Qt makes no OpenGL context here";
    make(400, 300, true);
    ASSERT_TRUE(view->hasOpenGLSurface());
    // make() leaves the window hidden when the view has an OpenGL surface, so it is shown here.
    window.show();
    configure(400, 300);
    view->setPreviewImage(image(320, 240, Qt::red));
    ASSERT_FALSE(view->previewLayerHidden());
    QImage f = view->grabOpenGLFrame();
    ASSERT_FALSE(f.isNull());
    EXPECT_TRUE(colorNear(f.pixelColor(200, 150), Qt::red)) << f.pixelColor(200, 150).name().toStdString();
    view->setShowMask(true);
    view->setMaskPreview(image(320, 240, Qt::green), ns::Rect());
    f = view->grabOpenGLFrame();
    // Green over the red texture shows that layers above the preview are still composed on top of
    // what OpenGL draws.
    EXPECT_TRUE(colorNear(f.pixelColor(200, 150), Qt::green)) << f.pixelColor(200, 150).name().toStdString();
}

TEST(CanvasImage, EngineImagesAndBitmapLayouts) {
    auto engine = image(3, 2, QColor(10, 20, 30));
    auto c = VXCanvasImage::withEngineImage(engine);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->engineImage(), engine);
    EXPECT_EQ(c->imageWidth(), 3u);
    EXPECT_EQ(c->CGImage().pixelColor(2, 1), QColor(10, 20, 30));
    // A second request must be answered from the raster already made, which the count of one
    // confirms.
    c->CGImage();
    EXPECT_EQ(engine->bitmapCalls.load(), 1);  // converted once
    // This compares addresses: the wrapper hands out the engine image's own floats, not a copy.
    EXPECT_EQ(c->floatImageData(), engine->floatImageData());
    EXPECT_FALSE(VXCanvasImage::withEngineImage(nullptr));

    // One pixel per layout. In the Little32 case the bytes 50, 100, 200, 0 form the word
    // 0x00C86432, whose top byte is skipped, leaving red 200, green 100 and blue 50. In the 16-bit
    // case 0x8000 of 0xFFFF becomes 128 of 255. The last case keeps red at 255 beside alpha 128,
    // so the colour is not multiplied by alpha.
    struct Case {
        size_t bits, bpp;
        imageio::ColorModel model;
        imageio::AlphaInfo alpha;
        imageio::ByteOrder order;
        std::vector<uint8_t> px;
        QColor expect;
    } cases[] = {
        {8, 24, imageio::ColorModel::RGB, imageio::AlphaInfo::None, imageio::ByteOrder::Default, {200, 100, 50}, QColor(200, 100, 50)},
        {8, 8, imageio::ColorModel::Monochrome, imageio::AlphaInfo::None, imageio::ByteOrder::Default, {77}, QColor(77, 77, 77)},
        {8, 32, imageio::ColorModel::RGB, imageio::AlphaInfo::NoneSkipFirst, imageio::ByteOrder::Little32, {50, 100, 200, 0},
         QColor(200, 100, 50)},
        {16, 48, imageio::ColorModel::RGB, imageio::AlphaInfo::None, imageio::ByteOrder::Big16, {0xff, 0xff, 0x80, 0x00, 0, 0},
         QColor(255, 128, 0)},
        {8, 32, imageio::ColorModel::RGB, imageio::AlphaInfo::Last, imageio::ByteOrder::Default, {255, 0, 0, 128},
         QColor(255, 0, 0, 128)},
    };
    for (const auto& k : cases) {
        imageio::Image b;
        b.width = 1;
        b.height = 1;
        b.bitsPerComponent = k.bits;
        b.bitsPerPixel = k.bpp;
        // Rows carry no padding, so the length follows from the pixel size: 48 bits give 6 bytes.
        b.bytesPerRow = k.bpp / 8;
        b.colorModel = k.model;
        b.alphaInfo = k.alpha;
        b.byteOrder = k.order;
        b.pixels.assign(k.px.begin(), k.px.end());
        const QImage q = VXCanvasImage::rasterFromBitmap(b);
        ASSERT_FALSE(q.isNull()) << k.bits << " " << k.bpp;
        EXPECT_EQ(q.pixelColor(0, 0), k.expect) << k.bits << " " << k.bpp;
    }
    // A buffer shorter than its layout, or a layout it does not know, gives nothing.
    imageio::Image shortOne;
    shortOne.width = 4;
    shortOne.height = 4;
    shortOne.bytesPerRow = 12;
    // Four rows of 12 bytes need 48, so 20 must be refused before any row is read past the end.
    shortOne.pixels.resize(20);
    EXPECT_TRUE(VXCanvasImage::rasterFromBitmap(shortOne).isNull());
    shortOne.colorModel = imageio::ColorModel::CMYK;
    // Now the buffer is long enough for its rows, which leaves the colour model as the reason for
    // the null result.
    shortOne.pixels.resize(48);
    EXPECT_TRUE(VXCanvasImage::rasterFromBitmap(shortOne).isNull());
}

TEST(CropPlacement, CanvasPixelsIntoCroppedPixels) {
    // An empty rectangle means no crop, and the transform then changes nothing.
    VXTCropDescription none(ns::Rect(), 0.0, {400, 300});
    EXPECT_TRUE(none.appropriateAffineTransform().isIdentity());
    VXTCropDescription shift(ns::Rect(100, 50, 200, 100), 0.0, {400, 300});
    // The crop's own corner must become the origin of the cropped picture.
    const ns::Point o = shift.appropriateAffineTransform().transformPoint({100, 50});
    EXPECT_NEAR(o.x, 0, 1e-12);
    EXPECT_NEAR(o.y, 0, 1e-12);
    // Turned by 90°: the crop's centre stays its centre, a point right of it lands below it.
    VXTCropDescription turned(ns::Rect(100, 50, 200, 100), M_PI / 2, {400, 300});
    const ns::AffineTransform t = turned.appropriateAffineTransform();
    const ns::Point c = t.transformPoint({200, 100});
    EXPECT_NEAR(c.x, 100, 1e-9);
    EXPECT_NEAR(c.y, 50, 1e-9);
    // The point lies 10 to the right of the centre. After the turn it lies 10 below it, at 50 − 10
    // = 40, as y grows upwards; this fixes the direction of rotation, which the centre alone
    // cannot show.
    const ns::Point r = t.transformPoint({210, 100});
    EXPECT_NEAR(r.x, 100, 1e-9);
    EXPECT_NEAR(r.y, 40, 1e-9);
    // Each side is treated separately: the width of 200 already exceeds 50, while the height grows
    // from 100 to 150 around its centre at y = 100, so the origin moves to 100 − 75 = 25.
    EXPECT_EQ(shift.adjustCropRectForMinSize({50, 150}), ns::Rect(100, 25, 200, 150));
}

TEST(TransformableIPLayer, ReadsTheEngineLayerAndForgetsItWhenGone) {
    auto layer = VXIPLayer::initWithDefaultSettings();
    ASSERT_TRUE(layer);
    layer->setAmount(0.5);
    auto adapter = std::make_shared<VXTransformableIPLayer>(layer);
    EXPECT_EQ(adapter->notificationObject(), layer.get());
    EXPECT_EQ(adapter->amount(), 0.5);
    EXPECT_EQ(adapter->blendModeIdentifier(), layer->blendMode()->identifier());
    // With nothing set, the adapter reports no transform at all, which is distinct from an
    // identity.
    EXPECT_FALSE(adapter->affineTransform());
    EXPECT_FALSE(adapter->cropAffineTransform());
    // Set after the adapter was made, so the result below shows that it reads the layer's current
    // state and not a copy taken at construction.
    layer->setCropDescription(std::make_shared<VXTCropDescription>(ns::Rect(10, 20, 100, 100), 0.0, ns::Size{400, 300}));
    ASSERT_TRUE(adapter->cropAffineTransform());
    EXPECT_EQ(adapter->cropAffineTransform()->transformPoint({10, 20}), (ns::Point{0, 0}));
    // Drops the test's reference. Had the adapter kept the layer alive, the amount would still
    // read 0.5; instead each getter falls back to zero or empty.
    layer.reset();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(adapter->amount(), 0.0);
    EXPECT_EQ(adapter->blendModeIdentifier(), "");
    EXPECT_EQ(adapter->imageSize(), (ns::Size{}));
}

// The delegate's tiles, counted: the compare canvas draws its picture only when it is shown.
struct TileDelegate : RecordingDelegate {
    VXImageRef tile = image(80, 60, QColor(200, 40, 40));
    int asked = 0;
    // Answers with the current tile whatever rectangle or size is asked for, so a test can swap
    // the tile and count the requests.
    VXImageRef imageViewTileForRect(VXImageView*, const ns::Rect&, ns::Size, bool) override {
        ++asked;
        return tile;
    }
};

TEST_F(ImageView, AHiddenCanvasDrawsItsTilesWhenShownAndNotBefore) {
    // Built by hand instead of with make(), because the view needs a parent that can be hidden
    // while the window stays shown.
    window.resize(400, 300);
    window.show();
    auto* container = new QWidget(&window);
    container->setGeometry(0, 0, 400, 300);
    container->hide();
    view = VXImageView::initWithUseOpenGLFlag(false, container);
    auto tiles = std::make_shared<TileDelegate>();
    view->setImageViewDelegate(tiles);
    view->setGeometry(0, 0, 400, 300);
    view->configureForOriginalImageWithSize({800, 600});
    // Without a low-resolution picture the contents have to come from the delegate's tiles, and
    // that request is what being hidden puts off.
    view->configureForImage(image(800, 600, Qt::blue), {800, 600}, nullptr, nullptr, false, false);
    EXPECT_EQ(tiles->asked, 0) << "nothing is converted for a canvas nobody sees";
    EXPECT_TRUE(view->croppedImageLayer()->contents().isNull());

    container->show();
    // Checked without running the loop: the tiles are drawn while the container is being shown.
    EXPECT_EQ(tiles->asked, 1);
    EXPECT_FALSE(view->croppedImageLayer()->contents().isNull());
    container->hide();
    container->show();
    EXPECT_EQ(tiles->asked, 1) << "drawn once: showing it again redraws nothing";

    // A redraw asked for while hidden never leaves the last picture standing: it is drawn anew
    // from the tiles on showing.
    container->hide();
    tiles->tile = image(80, 60, QColor(40, 200, 40));
    view->configureForImage(image(800, 600, Qt::blue), {800, 600}, nullptr, nullptr, true, false);
    // The old contents are dropped at once, so showing the canvas cannot bring up the outdated
    // picture, even briefly.
    EXPECT_TRUE(view->croppedImageLayer()->contents().isNull());
    container->show();
    EXPECT_EQ(tiles->asked, 2);
    EXPECT_FALSE(view->croppedImageLayer()->contents().isNull());

    // Contents that came meanwhile stay: the tiles put off do not paint over them.
    container->hide();
    view->configureForImage(image(800, 600, Qt::blue), {800, 600}, nullptr, nullptr, true, false);
    // This call brings its own low-resolution picture, which cancels the tile drawing left pending
    // by the call before; the count therefore stays at 2 after showing.
    view->configureForImage(image(800, 600, Qt::blue), {800, 600}, image(64, 48, Qt::green), nullptr, false, false);
    container->show();
    EXPECT_EQ(tiles->asked, 2);
    EXPECT_FALSE(view->croppedImageLayer()->contents().isNull());
}

}  // namespace
