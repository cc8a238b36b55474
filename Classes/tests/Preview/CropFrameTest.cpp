/*
 * Checks the crop frame laid over a photograph: which edge a pointer grabs, how a drag becomes a
 * new crop rectangle or angle, and what the overlay paints. The layer tests build a CropCanvas,
 * give the crop layer a relative rectangle (fractions of the picture), and set the active side
 * before calling dragForLocation. Pointer positions are canvas points with y up, while a drag
 * result is in image pixels, so expected numbers pass through the fit scale. A resized rectangle
 * reaches the layer through applyCurrentDescription.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXCropSide/VXCropSide.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCropLayer/VXCropLayer.h"

namespace {

// F spans 100 to 300 on both axes with y up, so 295 is near the top edge. Side bits combine:
// rotation carries the nearest edge while the pointer is close and stands alone farther out.
TEST(CropSide, HitTestAroundTheFrame) {
    const ns::Rect F(100, 100, 200, 200);
    struct Case { ns::Point p; VXCropSideType side; };
    const Case cases[] = {
        {{310, 200}, VXCropSideRight},                      // 10 outside the right edge
        {{330, 200}, VXCropSideRotate | VXCropSideRight},   // 30 outside: rotation zone
        {{500, 200}, VXCropSideRotate},                     // 200 outside: too far
        {{200, 200}, VXCropSideInside},
        {{105, 295}, VXCropSideLeft | VXCropSideTop},       // a corner
    };
    for (const auto& c : cases) EXPECT_EQ(VXCropSide::sideForPoint(c.p, F), c.side) << c.p.x << "," << c.p.y;
    // A frame under 40 points wide: always an edge, never inside.
    const ns::Rect narrow(100, 100, 30, 200);
    for (double x = 100; x < 130; x += 1) {
        const VXCropSideType s = VXCropSide::sideForPoint({x, 200}, narrow);
        EXPECT_FALSE(s & VXCropSideInside);
        EXPECT_TRUE(s & (VXCropSideLeft | VXCropSideRight));
    }
}

TEST(CropSide, SidesOfAnOrientedPicture) {
    EXPECT_EQ(VXCropSide::sideForOrientation(36, 6), 12u);
    EXPECT_EQ(VXCropSide::sideForOrientation(36, 1), 36u);
    // 9 lies outside the orientations 1 to 8, and the sides come back unchanged, as for 1.
    EXPECT_EQ(VXCropSide::sideForOrientation(36, 9), 36u);
    for (int o = 1; o <= 8; ++o) {
        EXPECT_EQ(VXCropSide::sideForOrientation(VXCropSideInside, o), VXCropSideInside);
        EXPECT_EQ(VXCropSide::sideForOrientation(VXCropSideRotate | VXCropSideTop, o) & VXCropSideRotate,
                  VXCropSideRotate);
    }
    EXPECT_EQ(VXCropSide::sideForOrientation(VXCropSideTop | VXCropSideRight, 3), VXCropSideBottom | VXCropSideLeft);
}

// A 1080 × 880 canvas with a 2000 × 800 photograph (fit scale 0.5) under the frame.
struct CropCanvas {
    std::shared_ptr<ns::Layer> view = std::make_shared<ns::Layer>();
    std::shared_ptr<ns::Layer> rotating = std::make_shared<ns::Layer>();
    std::shared_ptr<VXOriginalImageLayer> original = std::make_shared<VXOriginalImageLayer>();
    std::shared_ptr<VXCropLayer> crop = std::make_shared<VXCropLayer>();
    explicit CropCanvas(ns::Rect image = ns::Rect(0, 0, 2000, 800)) {
        // With the corner as anchor, view and rotating coordinates coincide, so the tests can give
        // their points directly in canvas points.
        for (auto& l : {view, rotating}) {
            l->setAnchorPoint({0, 0});
            l->setBounds(ns::Rect(0, 0, 1080, 880));
        }
        view->addSublayer(rotating);
        original->setOBounds(image);
        rotating->addSublayer(original);
        crop->setAnchorPoint({0, 0});
        crop->setBounds(rotating->bounds());
        rotating->addSublayer(crop);
        crop->setOriginalImageLayer(original);
    }
};

TEST(CropLayer, FrameIsCentredAtFitScale) {
    CropCanvas c;
    c.crop->setRelativeRect(ns::Rect(0.25, 0.25, 0.5, 0.5));
    // Half of 2000 × 800 is 1000 × 400 pixels, or 500 × 200 points at scale 0.5. The frame sits
    // round the canvas centre (540, 440), hence the origin 540 - 250 = 290 and 440 - 100 = 340.
    EXPECT_EQ(c.crop->boundsInOriginalImageLayer(c.original.get()), ns::Rect(290, 340, 500, 200));
    EXPECT_EQ(c.crop->boundsInOriginalImageLayer(nullptr), ns::Rect(540, 440, 0, 0));

    // The photograph follows: the crop's centre under the frame's, turned against the crop.
    QImage pixels(4, 4, QImage::Format_RGB32);
    pixels.fill(Qt::gray);
    c.original->setContents(pixels);
    c.crop->setRotation(0.1);
    c.original->validatePositioningWithCropLayer(*c.crop);
    const ns::Rect B = c.original->bounds();
    const ns::Point centre = c.original->convertPointToLayer({B.size.width / 2, B.size.height / 2}, c.rotating.get());
    EXPECT_NEAR(centre.x, 540, 1e-6);
    EXPECT_NEAR(centre.y, 440, 1e-6);
    const ns::Transform3D t = c.original->oTransform();
    EXPECT_NEAR(std::atan2(t.m[0][1], t.m[0][0]), -0.1, 1e-9);
}

TEST(CropLayer, RightEdgeDragGrowsByTwiceThePointerOverTheFitScale) {
    CropCanvas c;
    c.crop->setRelativeRect(ns::Rect(0.25, 0.25, 0.5, 0.5));
    c.crop->saveRotationAndRelativeRect();
    c.crop->setActiveSide(VXCropSide::sideForPoint({790, 440}, c.crop->boundsInOriginalImageLayer(c.original.get())));
    ASSERT_EQ(c.crop->activeSide(), VXCropSideRight);
    c.crop->setStartDragLocation({790, 440});
    c.crop->setPrevDragLocation({790, 440});
    auto d = c.crop->dragForLocation({800, 440}, c.original.get());
    ASSERT_TRUE(d);
    // The frame stays centred, so 40 more pixels, 20 points at scale 0.5, spread 10 to either
    // side, and the right edge keeps up with the pointer.
    EXPECT_EQ(d->cropRect(), ns::Rect(500, 200, 1040, 400));  // 10 points × 2 / 0.5, left edge held
    EXPECT_EQ(d->imageSize(), (ns::Size{2000, 800}));
    ASSERT_TRUE(c.crop->sessionRect());
    EXPECT_EQ(c.crop->sessionRect()->anchorPoint(), 4);
    // Nothing changes until the caller applies the result.
    EXPECT_EQ(c.crop->relativeRect(), ns::Rect(0.25, 0.25, 0.5, 0.5));
    c.crop->applyCurrentDescription();
    EXPECT_NEAR(c.crop->relativeRect().size.width, 0.52, 1e-9);

    // Shrinking far past the minimum stops at 50 pixels.
    auto tiny = c.crop->dragForLocation({100, 440}, c.original.get());
    ASSERT_TRUE(tiny);
    EXPECT_NEAR(tiny->cropRect().size.width, 50, 1);
}

// The picture turns by half the angle the pointer sweeps round the frame's centre. A step that
// would pass 45° is refused whole, not clamped to 45°, and a later one that fits is taken.
TEST(CropLayer, StraighteningStopsAtFortyFiveDegrees) {
    CropCanvas c;
    c.crop->setRelativeRect(ns::Rect(0.25, 0.25, 0.5, 0.5));
    c.crop->saveRotationAndRelativeRect();
    c.crop->setActiveSide(VXCropSideRotate | VXCropSideRight);
    const ns::Point centre{540, 440};
    c.crop->setPrevDragLocation({centre.x, centre.y + 300});  // straight up
    auto at = [&](double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        return ns::Point{centre.x + 300 * std::sin(a), centre.y + 300 * std::cos(a)};
    };
    // 92° of pointer would be 46° of rotation, so the angle stays at 0, yet a result comes back
    // and the layer counts as adjusting.
    ASSERT_TRUE(c.crop->dragForLocation(at(92), c.original.get()));  // would be 46°
    EXPECT_EQ(c.crop->rotation(), 0.0);
    EXPECT_EQ(c.crop->savedRotation(), 0.0);
    EXPECT_TRUE(c.crop->isAdjustingRotation());
    auto d = c.crop->dragForLocation(at(88), c.original.get());  // 44°
    ASSERT_TRUE(d);
    EXPECT_NEAR(c.crop->rotation(), 44 * std::numbers::pi / 180, 1e-5);
    EXPECT_NEAR(d->rotation(), c.crop->rotation(), 1e-5);
}

TEST(CropLayer, ReportedRectangleIsWholePixelsInside) {
    CropCanvas c(ns::Rect(0, 0, 1001, 1001));
    c.crop->setSavedRelativeRect(ns::Rect(0.1, 0.1, 0.5, 0.5));
    c.crop->setActiveSide(VXCropSideRotate);  // far away: no change
    c.crop->setGuidesType(1);
    auto d = c.crop->dragForLocation({0, 0}, c.original.get());
    ASSERT_TRUE(d);
    // The crop rectangle holds whole pixels already (100.1 → 100, 600.6 → 601).
    EXPECT_EQ(d->cropRect(), ns::Rect(100, 100, 501, 501));
    // Worked out from the relative rectangle directly, the origin 100.1 becomes 101 and the size
    // 500.5 becomes 500.
    EXPECT_EQ(VXCropLayer::cropRectForRelativeRect(ns::Rect(0, 0, 1001, 1001), ns::Rect(0.1, 0.1, 0.5, 0.5)),
              ns::Rect(101, 101, 500, 500));
    EXPECT_EQ(d->guidesType(), 1u);
    EXPECT_EQ(d->aspectRatio(), VXAspectRatioFreeform);
}

TEST(CropLayer, DragWithoutAPictureOrFitScaleChangesNothing) {
    CropCanvas empty(ns::Rect(0, 0, 0, 0));
    empty.crop->setActiveSide(VXCropSideInside);
    EXPECT_FALSE(empty.crop->dragForLocation({10, 10}, empty.original.get()));
    EXPECT_FALSE(empty.crop->sessionRect());
    EXPECT_FALSE(empty.crop->dragForLocation({10, 10}, nullptr));
    // A canvas no larger than its margins fits at scale 0 or below.
    CropCanvas cramped;
    // 80 points less a margin of 40 on either side leave 0, so the fit scale is 0 and a pointer
    // distance cannot be divided by it. The default rectangle, the whole picture, must stay.
    cramped.rotating->setBounds(ns::Rect(0, 0, 80, 80));
    cramped.crop->setActiveSide(VXCropSideRight);
    EXPECT_FALSE(cramped.crop->dragForLocation({10, 10}, cramped.original.get()));
    EXPECT_EQ(cramped.crop->relativeRect(), ns::Rect(0, 0, 1, 1));
}

TEST(CropLayer, HandlesAndGuides) {
    EXPECT_EQ(VXCropLayer::handleLength(84), 16);
    EXPECT_EQ(VXCropLayer::handleLength(60), 10);
    EXPECT_EQ(VXCropLayer::handleLength(30), 6);
    EXPECT_EQ(MultiplyRect(ns::Rect(10, 20, 100, 200), ns::Rect(0.5, 0.5, 0.25, 0.5)), ns::Rect(60, 120, 25, 100));

    CropCanvas c;
    c.crop->setRelativeRect(ns::Rect(0.25, 0.25, 0.5, 0.5));  // frame (290, 340, 500, 200)
    // Layer y points up and image rows run down, hence 880 - 440. That row is half way up the
    // frame and meets no horizontal guide, as the zero alpha at x = 400 shows.
    auto alphaAt = [&](int x) { return qAlpha(c.crop->contents().pixel(x, 880 - 440)); };
    c.crop->setGuidesType(1);
    c.crop->display();
    EXPECT_NEAR(qAlpha(c.crop->contents().pixel(10, 10)), 133, 1);  // dimmed surround
    EXPECT_EQ(alphaAt(400), 0);                                      // clear inside
    EXPECT_GT(alphaAt(477), 0);                                      // 290 + 499 × 0.375
    EXPECT_EQ(alphaAt(456), 0);
    // The guide types differ in where the lines fall: type 1 has one at 0.375 of the width, type 0
    // at a third, so each probe column is painted for one type and clear for the other.
    c.crop->setGuidesType(0);
    const double phase = c.crop->dashPhase();
    c.crop->display();
    EXPECT_EQ(c.crop->dashPhase(), phase + 1);
    EXPECT_GT(alphaAt(456), 0);                                      // 290 + 499 / 3
    EXPECT_EQ(alphaAt(477), 0);
}

}  // namespace
