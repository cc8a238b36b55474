/*
 * Checks the layers that show a picture on the canvas: the capped backing size, fitting and
 * panning, preview updates, and the layer tree's own drawing and animation. Positioning tests use
 * Canvas, a view layer holding a rotating layer that holds the image layer, because limits and fit
 * scale depend on the layers above the image. Image size and transform go in through setOBounds
 * and then setOTransform, and the layer derives its real bounds and transform from them. Layer y
 * points up while image rows run down, so pixel probes flip y.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/PreviewLayers/VXPreviewGLLayer.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/PreviewLayers/VXPreviewLayer.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXOriginalImageLayer.h"

namespace {

void expectTransformNear(const ns::Transform3D& a, const ns::Transform3D& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-12) << i << "," << j;
}

TEST(RestrictedBoundsLayer, BackingIsCappedAndTheTransformMakesUpTheDifference) {
    VXRestrictedBoundsLayer layer;
    layer.setOBounds(ns::Rect(0, 0, 6000, 4000));
    // The longer side is capped at 1700 and the other follows: 4000 × 1700 / 6000 = 1133.3, kept
    // as 1133. Because of that rounding the two axes need slightly different factors, 6000 / 1700
    // and 4000 / 1133.
    EXPECT_EQ(layer.bounds(), ns::Rect(0, 0, 1700, 1133));
    const ns::Transform3D T = ns::Transform3D::makeRotation(0.3);
    layer.setOTransform(T);
    expectTransformNear(layer.transform(),
                        ns::Transform3D::concat(T, ns::Transform3D::makeScale(6000.0 / 1700, 4000.0 / 1133, 1)));
    // Points of the backing map to image pixels and back.
    const ns::Point p = layer.convertPointToOriginal({850, 566.5});
    EXPECT_NEAR(p.x, 3000, 1e-9);
    EXPECT_NEAR(p.y, 566.5 * 4000 / 1133, 1e-9);
    const ns::Rect back = layer.convertRectFromOriginal(layer.convertRectToOriginal(ns::Rect(10, 20, 30, 40)));
    EXPECT_NEAR(back.size.height, 40, 1e-9);

    // The same transform again derives nothing anew, even after the bounds changed.
    const ns::Transform3D before = layer.transform();
    layer.setOBounds(ns::Rect(0, 0, 1000, 800));
    EXPECT_EQ(layer.bounds(), ns::Rect(0, 0, 1000, 800));
    // An equal transform is taken as no change, so the derived one still holds the factors of the
    // earlier 6000 × 4000 bounds.
    layer.setOTransform(T);
    EXPECT_EQ(layer.transform(), before);

    // Without a backing there is nothing to scale by: coordinates pass unchanged, never NaN.
    VXRestrictedBoundsLayer empty;
    EXPECT_EQ(empty.convertPointToOriginal({3, 4}), (ns::Point{3, 4}));
    EXPECT_EQ(empty.adaptTransform(T), T);

    VXRestrictedBoundsLayer small;
    small.setOBounds(ns::Rect(0, 0, 1000, 800));
    small.setOTransform(T);
    expectTransformNear(small.transform(), T);
}

// The canvas: a view root, the rotating layer in it, the image layer in that.
template <typename L>
struct Canvas {
    std::shared_ptr<ns::Layer> view = std::make_shared<ns::Layer>();
    std::shared_ptr<ns::Layer> rotating = std::make_shared<ns::Layer>();
    std::shared_ptr<L> image = std::make_shared<L>();
    Canvas(double w, double h, ns::Rect imageBounds) {
        view->setBounds(ns::Rect(0, 0, w, h));
        view->setAnchorPoint({0, 0});
        rotating->setBounds(ns::Rect(0, 0, w, h));
        rotating->setAnchorPoint({0, 0});
        view->addSublayer(rotating);
        rotating->addSublayer(image);
        // With the corner as anchor, position is the picture's lower left corner, which the
        // panning numbers below rely on.
        image->setAnchorPoint({0, 0});
        image->setOBounds(imageBounds);
    }
};

TEST(OriginalImageLayer, FitScaleLeavesFortyPointMargins) {
    Canvas<VXOriginalImageLayer> c(1080, 880, ns::Rect(0, 0, 2000, 800));
    // (1080 - 80) / 2000 = 0.5 across and (880 - 80) / 800 = 1 upwards; the smaller one lets the
    // whole picture fit.
    EXPECT_DOUBLE_EQ(c.image->fitScale(), 0.5);
    c.image->setOBounds(ns::Rect(0, 0, 0, 800));
    EXPECT_EQ(c.image->fitScale(), 0.0);
}

TEST(OriginalImageLayer, CropCentreLandsInTheMiddleAtFitScale) {
    Canvas<VXOriginalImageLayer> c(1080, 880, ns::Rect(0, 0, 2000, 800));
    QImage pixels(8, 8, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    c.image->setContents(pixels);
    c.image->validatePositioning(ns::Rect(0.5, 0.25, 0.5, 0.5), 0.0);
    // The crop's centre (3/4, 1/2 of the image) is at the canvas centre.
    const ns::Point centre = c.image->convertPointToLayer({0.75 * 1700, 0.5 * 680}, c.rotating.get());
    EXPECT_NEAR(centre.x, 540, 1e-6);
    EXPECT_NEAR(centre.y, 440, 1e-6);
    EXPECT_NEAR(c.image->oTransform().m11(), 0.5, 1e-12);
}

TEST(CroppedImageLayer, PanLimitsAndCentring) {
    // A wide picture at 200 % (6000 × 1600 points) in a 1000 × 800 canvas: its left edge dragged
    // 100 points inside goes back to 40, and so does its right edge.
    Canvas<VXCroppedImageLayer> c(1000, 800, ns::Rect(0, 0, 3000, 800));
    c.image->setOTransform(ns::Transform3D::makeScale(2, 2, 1));
    EXPECT_EQ(c.image->frame().size.width, 6000);
    EXPECT_EQ(c.image->newPosition({100, -300}).x, 40);
    // The right edge would be at -5500 + 6000 = 500; it goes back to 960, 40 points inside the
    // canvas, so x = 960 - 6000 = -5040.
    EXPECT_EQ(c.image->newPosition({-5500, -300}).x, -5040);
    c.image->updatePosition({-500, 0});
    EXPECT_EQ(c.image->position().x, -500);
    EXPECT_TRUE(c.image->isImageMoveable());
    EXPECT_TRUE(c.image->canMoveInOffsetDirection({1, 0}));

    // A narrow one is centred and cannot move.
    Canvas<VXCroppedImageLayer> n(1000, 800, ns::Rect(0, 0, 400, 300));
    n.image->setOTransform(ns::Transform3D::makeScale(1, 1, 1));
    const ns::Point o = n.image->offsetForFrame(ns::Rect(0, 0, 400, 300));
    EXPECT_EQ(o.x, 300);
    EXPECT_EQ(o.y, 250);
    EXPECT_FALSE(n.image->isImageMoveable());
    EXPECT_EQ(n.image->visibleRegion(), ns::Rect(0, 0, 400, 300));
}

TEST(CroppedImageLayer, VisibleRegionSizeAndParameters) {
    Canvas<VXCroppedImageLayer> c(1000, 800, ns::Rect(0, 0, 4000, 3000));
    c.view->setContentsScale(2);
    c.image->setOTransform(ns::Transform3D::makeScale(0.5, 0.5, 1));  // 2000 × 1500 points
    c.image->updatePosition({-500, -300});
    EXPECT_EQ(c.image->overlayerFrame(), ns::Rect(0, 0, 1000, 800));
    // The canvas starts 500 points across and 300 up inside the picture. Divided by the scale 0.5
    // this gives the region in image pixels: origin (1000, 600), size 2000 × 1600.
    EXPECT_EQ(c.image->visibleRegion(), ns::Rect(1000, 600, 2000, 1600));
    // 1000 × 800 points at contents scale 2 are 2000 × 1600 device pixels, just what the region
    // holds, so the size scale is 1.
    EXPECT_EQ(c.image->visibleSize(), (ns::Size{2000, 1600}));
    EXPECT_DOUBLE_EQ(c.image->visibleSizeScale(), 1.0);
    EXPECT_DOUBLE_EQ(c.image->fitToContainerScale(), std::min(920.0 / 4000, 720.0 / 3000) * 2);

    // Beyond 100 %: never more pixels than the region holds.
    c.image->setOTransform(ns::Transform3D::makeScale(4, 4, 1));
    c.image->updatePosition({-8000, -6000});
    // At scale 4 the canvas covers about 250 × 200 image pixels, fewer than its 2000 × 1600 device
    // pixels, so the region's own rounded size is the limit.
    const ns::Size s = c.image->visibleSize();
    const ns::Rect g = c.image->visibleRegion();
    EXPECT_EQ(s, (ns::Size{std::round(g.size.width), std::round(g.size.height)}));
    EXPECT_LT(s.width, 2000);

    c.image->resetPreviuosParameters();
    EXPECT_FALSE(c.image->isParametersNotChange());
    // Takes the present state as the baseline. The scale in it is 4 × 2 = 8, with the contents
    // scale included, and a pan of 100 points is enough to differ from it.
    c.image->updatePreviuosParameters();
    EXPECT_TRUE(c.image->isParametersNotChange());
    EXPECT_DOUBLE_EQ(c.image->previuosParameters().currentScale, 8);
    c.image->updatePosition({-8100, -6000});
    EXPECT_FALSE(c.image->isParametersNotChange());
}

TEST(CroppedImageLayer, AnimatingIgnoresContentsAndAnnounces) {
    VXCroppedImageLayer layer;
    std::vector<bool> announced;
    layer.setAnimationKeysObserver([&](const std::string& key, bool prior) {
        EXPECT_EQ(key, "animationKeys");
        announced.push_back(prior);
    });
    layer.addAnimation("contents");
    EXPECT_FALSE(layer.isAnimating());
    layer.addAnimation("position");
    EXPECT_TRUE(layer.isAnimating());
    // Both additions call the observer twice, before the change with prior true and after it with
    // false. The contents animation is announced too, though it does not count as animating.
    EXPECT_EQ(announced, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(VXTiledLayer::fadeDuration(), 0.0);
}

TEST(CroppedImageLayer, DragDeltaFollowsThePointerInATurnedCanvas) {
    Canvas<VXCroppedImageLayer> c(1000, 800, ns::Rect(0, 0, 400, 300));
    const ns::Point plain = c.image->adjustedDeltaForDeltaPoint({10, 5});
    EXPECT_NEAR(plain.x, 10, 1e-9);
    EXPECT_NEAR(plain.y, 5, 1e-9);
    c.rotating->setTransform(ns::Transform3D::makeRotation(M_PI / 2));
    const ns::Point turned = c.image->adjustedDeltaForDeltaPoint({10, 0});
    EXPECT_NEAR(turned.x, 0, 1e-9);
    EXPECT_NEAR(turned.y, 10, 1e-9);
}

// Replaces the mouse button query for one scope. The provider is static, so it is shared by the
// preview layers, and the destructor installs an empty one rather than the previous. Two of these
// must therefore not overlap: the end of the inner one would drop the outer one's answer.
class HeldButtons {
public:
    explicit HeldButtons(bool held) { VXPreviewLayer::setMouseButtonsHeldProvider([held] { return held; }); }
    ~HeldButtons() { VXPreviewLayer::setMouseButtonsHeldProvider({}); }
};

QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

TEST(PreviewLayer, WholeImagesAndRegionPatches) {
    auto layer = std::make_shared<VXPreviewLayer>();
    layer->setBounds(ns::Rect(0, 0, 40, 20));
    const int afterBounds = layer->displayCount();
    {
        HeldButtons held(true);
        layer->updateWithImage(VXCanvasImage::withRaster(solid(40, 20, Qt::red)), {});
        EXPECT_EQ(layer->displayCount(), afterBounds);  // shown as contents, no redraw
        EXPECT_EQ(layer->contents().pixelColor(0, 0), QColor(Qt::red));
    }
    HeldButtons up(false);
    layer->updateWithImage(VXCanvasImage::withRaster(solid(40, 20, Qt::blue)), {});
    EXPECT_EQ(layer->displayCount(), afterBounds + 1);
    EXPECT_EQ(layer->contents().pixelColor(5, 5), QColor(Qt::blue));
    ASSERT_TRUE(layer->currentImage());

    // A patch of the bottom-left 10 × 5 pixels (y counts from the bottom).
    layer->updateWithImage(VXCanvasImage::withRaster(solid(10, 5, Qt::green)), ns::Rect(0, 0, 10, 5));
    EXPECT_EQ(layer->lastDirtyRect(), ns::Rect(0, 0, 10, 5));
    EXPECT_EQ(layer->contents().pixelColor(2, 18), QColor(Qt::green));
    EXPECT_EQ(layer->contents().pixelColor(2, 2), QColor(Qt::blue));
    EXPECT_EQ(layer->contents().pixelColor(12, 18), QColor(Qt::blue));
    auto current = layer->currentImage();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->CGImage().pixelColor(2, 18), QColor(Qt::green));

    // Bounds of another size than the picture scale the dirty rectangle.
    layer->setBounds(ns::Rect(0, 0, 80, 40));
    layer->updateWithImage(VXCanvasImage::withRaster(solid(10, 5, Qt::green)), ns::Rect(10, 5, 10, 5));
    EXPECT_EQ(layer->lastDirtyRect(), ns::Rect(20, 10, 20, 10));
}

TEST(PreviewLayer, RegionWithoutAnyPictureIsDroppedAndSaysSo) {
    VXPreviewLayer layer;
    layer.setBounds(ns::Rect(0, 0, 10, 10));
    const int count = layer.displayCount();
    testing::internal::CaptureStderr();
    // A region needs an earlier whole image to be drawn into; with none the patch is refused,
    // logged and causes no redraw.
    layer.updateWithImage(VXCanvasImage::withRaster(solid(2, 2, Qt::green)), ns::Rect(0, 0, 2, 2));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cgLayer should be not NIL"), std::string::npos);
    EXPECT_EQ(layer.displayCount(), count);
}

std::shared_ptr<VXCanvasImage> floatImage(int w, int h, float v) {
    return VXCanvasImage::withFloatPixels(uint64_t(w), uint64_t(h), std::vector<float>(size_t(3 * w * h), v));
}

TEST(PreviewGLLayer, RegionUpdatesCopyOnlyColumnsInsideBothBuffers) {
    VXPreviewGLLayer layer;
    EXPECT_EQ(layer.nextTextureStep(), VXPreviewGLLayer::TextureStep::None);
    layer.updateWithImage(floatImage(8, 4, 0.0f), {});
    EXPECT_EQ(layer.nextTextureStep(), VXPreviewGLLayer::TextureStep::Create);
    // 4 × 2 pixels at x 6 (two columns past the right edge), y 1 from the bottom: rows 1 and 2.
    std::vector<float> src(3 * 4 * 2);
    for (size_t i = 0; i < src.size(); ++i) src[i] = float(i + 1);
    layer.updateWithImage(VXCanvasImage::withFloatPixels(4, 2, src), ns::Rect(6, 1, 4, 2));
    const auto& px = layer.pixels();
    // px refers to the layer's own buffer, so later updates show through it. Rows count from the
    // top, which turns y = 1 with height 2 into the first row 4 - 1 - 2 = 1.
    auto at = [&](int x, int y) { return px[size_t(3 * (y * 8 + x))]; };
    EXPECT_EQ(at(6, 1), src[0]);
    EXPECT_EQ(at(7, 1), src[3]);
    // The second source row starts after 4 pixels of 3 floats, at 12, although two of those pixels
    // are cut off: the source is stepped by its own width, not by the width copied.
    EXPECT_EQ(at(6, 2), src[12]);
    EXPECT_EQ(at(7, 2), src[15]);
    EXPECT_EQ(at(5, 1), 0.0f);
    EXPECT_EQ(at(6, 0), 0.0f);
    EXPECT_EQ(at(6, 3), 0.0f);
    EXPECT_EQ(at(0, 2), 0.0f);  // nothing wrapped into the next row
    EXPECT_EQ(layer.lastDirtyRect(), ns::Rect(6, 1, 4, 2));

    // A region reaching above the top or left of the picture writes only what lies inside.
    layer.updateWithImage(floatImage(3, 3, 9.0f), ns::Rect(-1, 2, 3, 3));
    EXPECT_EQ(at(0, 0), 9.0f);
    EXPECT_EQ(at(1, 1), 9.0f);
    EXPECT_EQ(at(2, 0), 0.0f);

    // Without floats on either side nothing is copied.
    layer.updateWithImage(VXCanvasImage::withRaster(solid(2, 2, Qt::red)), ns::Rect(0, 0, 2, 2));
    // Row 3 is the bottom one and lies inside the region, so a copy would have shown here.
    EXPECT_EQ(at(0, 3), 0.0f);
    VXPreviewGLLayer empty;
    empty.updateWithImage(floatImage(2, 2, 1.0f), ns::Rect(0, 0, 2, 2));
    EXPECT_TRUE(empty.pixels().empty());
}

TEST(PreviewGLLayer, MagnificationFollowsTheDelegate) {
    struct Delegate : VXPreviewLayerDelegate {
        bool nearest = true;
        bool previewLayerShoulApplyMagnificationFilterNearest(const void*) override { return nearest; }
    };
    auto d = std::make_shared<Delegate>();
    VXPreviewGLLayer layer;
    layer.updateMagnificationFilter();
    EXPECT_FALSE(layer.magnificationFilterNearest());
    layer.setPreviewDelegate(d);
    layer.updateMagnificationFilter();
    EXPECT_TRUE(layer.magnificationFilterNearest());
}

}  // namespace

namespace {

// Renders a layer tree into an image. The painter is moved to the bottom edge and mirrored,
// because layers count y up and the image counts rows down. The white fill makes unpainted places
// recognisable.
QImage grabTree(const ns::Layer& root) {
    const ns::Rect b = root.bounds();
    QImage out(int(b.size.width), int(b.size.height), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter p(&out);
    p.translate(0, b.size.height);
    p.scale(1, -1);
    root.render(p);
    return out;
}

TEST(LayerTree, PlacementClipHiddenAndShadow) {
    auto root = std::make_shared<ns::Layer>();
    root->setAnchorPoint({0, 0});
    root->setBounds(ns::Rect(0, 0, 40, 40));
    auto child = std::make_shared<ns::Layer>();
    QImage red(1, 1, QImage::Format_RGB32);
    red.fill(Qt::red);
    child->setBounds(ns::Rect(0, 0, 10, 10));
    child->setPosition({15, 15});  // centre anchor: covers 10…20 in both axes, y up
    child->setContents(red);
    child->setShadowOpacity(1.0);
    child->setShadowOffset({10, -10});
    child->setShadowPath(child->bounds());
    root->addSublayer(child);
    QImage g = grabTree(*root);
    EXPECT_EQ(g.pixelColor(15, 40 - 15), QColor(Qt::red));
    // The shadow path is the child's square moved by (10, -10), so it covers 20 to 30 across and 0
    // to 10 up.
    EXPECT_EQ(g.pixelColor(25, 40 - 5), QColor(Qt::black));  // the shadow, right and down
    EXPECT_EQ(g.pixelColor(30, 40 - 30), QColor(Qt::white));
    EXPECT_EQ(child->frame(), ns::Rect(10, 10, 10, 10));

    // Clipping to the parent's bounds, then hiding.
    auto inner = std::make_shared<ns::Layer>();
    inner->setBounds(ns::Rect(0, 0, 30, 30));
    inner->setContents(red);
    // Centred on (5, 5) of the child and 30 wide, it would cover 0 to 30 of the root; at (25, 25)
    // only the clip to the child's 10 to 20 keeps the pixel white.
    inner->setPosition({5, 5});
    child->addSublayer(inner);
    child->setMasksToBounds(true);
    g = grabTree(*root);
    EXPECT_EQ(g.pixelColor(25, 40 - 25), QColor(Qt::white));
    child->setHidden(true);
    EXPECT_EQ(grabTree(*root).pixelColor(15, 40 - 15), QColor(Qt::white));
}

}  // namespace

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"

namespace {

TEST(LayerTree, AnimationsShowPresentationValuesAndEndOnTheMainLoop) {
    auto clock = std::make_shared<ns::ManualClock>(100.0);
    ns::ScopedClock scoped(clock);
    auto layer = std::make_shared<VXCroppedImageLayer>();
    std::vector<bool> ends;
    layer->animatePosition({100, 0}, 0.2, [&](bool finished) { ends.push_back(finished); });
    EXPECT_EQ(layer->position(), (ns::Point{100, 0}));  // the model value at once
    EXPECT_TRUE(layer->isAnimating());
    clock->advance(0.1);
    EXPECT_NEAR(layer->presentationPosition().x, 50, 1e-6);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(ends.empty());
    // This makes 0.21 seconds in all, past the animation's 0.2. The loop is run before the checks
    // because the completion is delivered there.
    clock->advance(0.11);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ends, std::vector<bool>{true});
    EXPECT_FALSE(layer->isAnimating());
    EXPECT_EQ(layer->presentationPosition(), layer->position());

    // A transform animation removed before its end reports that it did not finish.
    layer->animateTransform(ns::Transform3D::makeScale(2, 2, 1), 0.2, [&](bool finished) { ends.push_back(finished); });
    clock->advance(0.05);
    EXPECT_NEAR(layer->presentationTransform().m11(), 1.25, 1e-6);
    // Removal reports false and lets the shown value jump from 1.25 to the model's 2, which was
    // set when the animation began.
    layer->removeAnimationForKey("transform");
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ends, (std::vector<bool>{true, false}));
    EXPECT_EQ(layer->presentationTransform().m11(), 2);
}

}  // namespace
