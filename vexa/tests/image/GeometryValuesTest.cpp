/*
 * Checks the arithmetic that carries points and rectangles between image and canvas: affine
 * transforms, crops and the view settings that combine them. Results that involve rounding are
 * compared with a tolerance, while equality of transforms and settings is tested exactly, since a
 * difference of one float step has to count as a change. Several tests go there and back through
 * an inverse or try both orders of composition, because a swapped order is the easiest mistake to
 * make here.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <vexa/core/AffineTransform.h>
#include <vexa/core/CropDescription.h>
#include <vexa/image/model/ImageTransformSettings.h>

using namespace vexa;

namespace {

void expectPoint(PointF p, float x, float y, float tol = 1e-4f) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

void expectRect(RectF r, float x, float y, float w, float h, float tol = 1e-3f) {
    EXPECT_NEAR(r.x, x, tol);
    EXPECT_NEAR(r.y, y, tol);
    EXPECT_NEAR(r.width, w, tol);
    EXPECT_NEAR(r.height, h, tol);
}

}  // namespace

TEST(AffineTransform, ComposesOnTheInputSide) {
    AffineTransform t;
    t.translate(10, 0);
    t.scale(2, 2);
    // The scale was added last but acts first: 1,1 becomes 2,2 and is then moved to 12,2. The
    // other order would give 22,2.
    expectPoint(t.transformPoint({1, 1}), 12, 2);

    AffineTransform r;
    r.rotate(float(M_PI / 2));
    // A positive angle takes the x axis to negative y.
    expectPoint(r.transformPoint({1, 0}), 0, -1);
}

TEST(AffineTransform, PrependAndAppendOrder) {
    // These two don't commute, so a mix-up of append and prepend changes the result.
    AffineTransform a(2, 1, 0, 3, 5, -1), b(0, -1, 1, 0, 2, 7);
    const PointF p{3, -4};
    AffineTransform ab = a, ba = a;
    ab.append(b);   // a then b
    ba.prepend(b);  // b then a
    const PointF viaAB = b.transformPoint(a.transformPoint(p));
    const PointF viaBA = a.transformPoint(b.transformPoint(p));
    expectPoint(ab.transformPoint(p), viaAB.x, viaAB.y);
    expectPoint(ba.transformPoint(p), viaBA.x, viaBA.y);
    // Joining onto an identity from either side must give b exactly, with no rounding.
    AffineTransform id1, id2;
    id1.prepend(b);
    id2.append(b);
    EXPECT_EQ(id1, b);
    EXPECT_EQ(id2, b);
}

TEST(AffineTransform, InvertRegularAndSingular) {
    AffineTransform t(2, 1, -0.5f, 3, 5, -1), inv = t;
    ASSERT_TRUE(inv.invert());
    for (PointF p : {PointF{0, 0}, PointF{10, -3}, PointF{-7.5f, 2}}) {
        const PointF q = inv.transformPoint(t.transformPoint(p));
        expectPoint(q, p.x, p.y);
    }
    AffineTransform s;
    // A zero scale on one axis makes the determinant 0. The failed inversion must report it and
    // leave the transform as it was.
    s.scale(0, 1);
    const AffineTransform before = s;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.invert());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Could not invert transform\n"), std::string::npos);
    // The first line break is also the last character, so exactly one line was written.
    EXPECT_EQ(err.find('\n'), err.size() - 1);  // one line
    EXPECT_EQ(s, before);
}

TEST(AffineTransform, EqualityIsExact) {
    const AffineTransform a(1, 2, 3, 4, 5, 6);
    AffineTransform b = a;
    EXPECT_EQ(a, b);
    // One float step away from 6 is already unequal.
    b.ty = std::nextafter(6.0f, 7.0f);
    EXPECT_NE(a, b);
    // nearlyEqual has no tolerance around zero: 1e-30 differs from 0, and only the two signed
    // zeros match.
    EXPECT_FALSE(nearlyEqual(0.0f, 1e-30f));
    EXPECT_TRUE(nearlyEqual(0.0f, -0.0f));
}

TEST(CropDescription, TransformAndRoiMappings) {
    EXPECT_EQ(CropDescriptionNone.getAffineTransform(), AffineTransform());
    const CropDescription c{0.0f, {10, 20, 100, 50}};
    expectPoint(c.getAffineTransform().transformPoint({10, 20}), 0, 0);
    expectPoint(c.getAffineTransform().transformPoint({110, 70}), 100, 50);
    // Goes from crop coordinates to image coordinates, so the crop's origin is added. The next
    // line goes the other way, where the whole image would start at -10,-20 and is clipped to the
    // crop.
    expectRect(c.workRoiForRoi({0, 0, 100, 50}, {200, 100}), 10, 20, 100, 50);
    expectRect(c.roiForWorkingRoi({0, 0, 200, 100}), 0, 0, 100, 50);
    // An area that misses the crop gives an empty size. Its position is left unchecked.
    const RectF outside = c.roiForWorkingRoi({500, 500, 10, 10});
    EXPECT_EQ(outside.width, 0.0f);
    EXPECT_EQ(outside.height, 0.0f);
}

TEST(CropDescription, RotatedCanvasBoundsAndRoundTrip) {
    const CropDescription c{0.3f, {100, 50, 200, 100}};
    // The rotated crop's bounding box in the image, against the four corners mapped by hand.
    const RectF box = c.workRoiForRoi({0, 0, 200, 100}, {1000, 1000});
    const float cs = std::cos(0.3f), sn = std::sin(0.3f);
    // Half the width and height of the box around the rotated 200x100 crop, about 110.3 and 77.3.
    // The crop's centre is 200,100, so the box stays inside the 1000x1000 image and no clipping
    // disturbs the comparison.
    const float halfW = 100 * cs + 50 * sn, halfH = 100 * sn + 50 * cs;
    expectRect(box, 200 - halfW, 100 - halfH, 2 * halfW, 2 * halfH);
    // The transform takes an image point onto the canvas; inverse and workRoi agree.
    AffineTransform toImage = c.getAffineTransform();
    ASSERT_TRUE(toImage.invert());
    const PointF corner = toImage.transformPoint({0, 0});
    // The crop's corner, found through the inverse transform, has to lie inside the box computed
    // the other way.
    EXPECT_GE(corner.x, box.x - 1e-3f);
    EXPECT_GE(corner.y, box.y - 1e-3f);
    expectPoint(c.getAffineTransform().transformPoint(corner), 0, 0, 1e-3f);
}

TEST(ImageTransformSettings, EqualityRules) {
    ImageTransformSettings a;
    a.size = {400, 300};
    a.roi = {0, 0, 400, 300};
    a.finalSize = {200, 150};
    ImageTransformSettings b = a;
    EXPECT_EQ(a, b);
    // The smallest float above zero already makes the settings differ, while negative zero below
    // does not.
    b.roi.x = std::nextafter(0.0f, 1.0f);
    EXPECT_NE(a, b);
    b = a;
    b.roi.x = -0.0f;
    EXPECT_EQ(a, b);
    b = a;
    b.customTransform = AffineTransform(2, 0, 0, 2, 0, 0);
    EXPECT_EQ(a, b);  // ignored outside mode 1
    a.mode = b.mode = 1;
    EXPECT_NE(a, b);
    b = a;
    b.orientation = 6;
    EXPECT_NE(a, b);
    b = a;
    b.crop.rect = {0, 0, 1, 1};
    EXPECT_NE(a, b);
}

TEST(ImageTransformSettings, PointToImageAndOrientation) {
    ImageTransformSettings s;
    expectPoint(s.transformPointToImageCoordinateSystem({12, 34}), 12, 34);
    s.crop = {0.0f, {10, 20, 100, 50}};
    s.mode = 1;
    s.customTransform = AffineTransform(0.5f, 0, 0, 0.5f, 0, 0);
    // The custom transform acts before the crop, so going back undoes the crop first: 0,0 becomes
    // 10,20 and then, divided by 0.5, 20,40. The reverse order would give 10,20.
    expectPoint(s.transformPointToImageCoordinateSystem({0, 0}), 20, 40);

    // 0 and 9 are not valid orientations and 1 means upright, so all three leave the image alone.
    for (int o : {0, 1, 9}) {
        s.orientation = o;
        EXPECT_EQ(s.transformForOrientation({4000, 3000}), AffineTransform()) << o;
    }
    struct Case { int orientation; PointF in, out; };
    // Orientations 5 to 8 swap the axes, so the 4000x3000 image lands on a 3000x4000 canvas. For
    // 6, x runs up the canvas: 0 maps to row 4000 and 1 to row 3999.
    const Case cases[] = {{2, {0, 0}, {4000, 0}}, {3, {0, 0}, {4000, 3000}}, {4, {0, 0}, {0, 3000}},
                          {6, {0, 0}, {0, 4000}}, {6, {1, 0}, {0, 3999}}, {8, {0, 0}, {3000, 0}},
                          {5, {1, 0}, {0, 1}}, {7, {0, 0}, {3000, 4000}}};
    for (const Case& c : cases) {
        s.orientation = c.orientation;
        // The looser tolerance is needed because neighbouring floats near 4000 are about 0.00024
        // apart, more than the default of 1e-4.
        expectPoint(s.transformForOrientation({4000, 3000}).transformPoint(c.in), c.out.x, c.out.y, 1e-2f);
    }
}
