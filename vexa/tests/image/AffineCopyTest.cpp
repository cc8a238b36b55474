/*
 * Checks the affine image copy mainly against sources whose pixel values follow from their
 * coordinates, so the expected output is computed rather than stored. The copy maps a rectangle of
 * the transformed picture onto the target and reads the source through the inverse transform.
 * Where it averages several samples per pixel, the tests rebuild that average from the four pixel
 * corners and the first points of the Halton sequence, which has a test of its own. Colour images
 * and float masks take the same call but differ in what they get outside the source.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <vexa/image/ImageData/Halton.h>
#include <vexa/image/ImageData/ImageData.h>

using namespace vexa;

namespace {

using RGB = PixelRGB<float>;

// Channel r = x, g = y, b = x + y: bilinear sampling reproduces it exactly away from the far edges.
ImageDataPtr ramp(int w, int h) {
    auto img = std::make_shared<ImageData>(Size{w, h}, ImageDataColorProfileType_LinearSRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->at(x, y) = {float(x), float(y), float(x + y)};
    // The copy hands this state on to its target, which the tests below check.
    img->setLoadState(QUARTER_LOADED);
    return img;
}

// Values run from 0 to 1 in tenths, and direct neighbours always differ: (0, 0) gives 0, (1, 0)
// gives 0.7 and (0, 1) gives 0.3. A copy shifted by one pixel therefore cannot pass.
std::shared_ptr<ImageDataF> maskRamp(int w, int h) {
    auto m = std::make_shared<ImageDataF>(Size{w, h}, ImageDataColorProfileType_Mask);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m->at(x, y) = float((x * 7 + y * 3) % 11) / 10.0f;
    return m;
}

}  // namespace

TEST(Halton, FirstPointsAndPrimes) {
    // x mirrors the index's base 2 digits behind the point and y its base 3 digits. Index 3 is 11
    // in binary, giving 0.75, and 10 in base 3, giving 1/9.
    const PointF expected[] = {{0, 0}, {0.5f, 1 / 3.0f}, {0.25f, 2 / 3.0f}, {0.75f, 1 / 9.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(halton2(i).x, expected[i].x);
        EXPECT_FLOAT_EQ(halton2(i).y, expected[i].y);
    }
    // Primes count from 1, and an index outside 1 to 1600 gives 0.
    EXPECT_EQ(prime(1), 2);
    EXPECT_EQ(prime(3), 5);
    EXPECT_EQ(prime(1600), 13499);
    EXPECT_EQ(prime(0), 0);
    EXPECT_EQ(prime(1601), 0);
}

TEST(AffineCopy, IdentityReproducesBothForms) {
    const ImageDataPtr src = ramp(37, 23);
    ImageDataPtr dst = std::make_shared<ImageData>(src->size(), ImageDataColorProfileType_sRGB);
    // The rectangle has the target's size, so the scale is 1 and values must match exactly. The
    // empty last Rect selects the whole target.
    src->copyAffineTransformedTo(dst, {0, 0, 37, 23}, AffineTransform(), Rect());
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) ASSERT_EQ(dst->at(x, y), src->at(x, y)) << x << "," << y;
    // The target keeps its own colour profile but takes the source's load state.
    EXPECT_EQ(dst->colorProfileType(), ImageDataColorProfileType_sRGB);
    EXPECT_EQ(dst->getLoadState(), QUARTER_LOADED);

    const auto mask = maskRamp(37, 23);
    auto mdst = std::make_shared<ImageDataF>(mask->size(), ImageDataColorProfileType_Mask);
    mask->copyAffineTransformedTo(mdst, {0, 0, 37, 23}, AffineTransform(), Rect());
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) ASSERT_EQ(mdst->at(x, y), mask->at(x, y));
}

TEST(AffineCopy, SupersamplesOnlyWhereTheViewShrinks) {
    struct Case { int rectWidth; float maxScale; int haltonPoints; };
    // The scale is the rectangle's width over the target's 100 pixels. Extra samples are absent at
    // 1.09 and present at 1.1.
    const Case cases[] = {{100, 1.0f, 0}, {109, 1.09f, 0}, {110, 1.1f, 2}, {200, 2.0f, 4}, {1500, 15.0f, 20}};
    const ImageDataPtr src = ramp(1600, 40);
    for (const Case& c : cases) {
        float minScale = 0, maxScale = 0;
        src->adaptAffineTransformForCoppying(AffineTransform(), {0, 0, float(c.rectWidth), 10}, {100, 10}, minScale,
                                             maxScale);
        EXPECT_NEAR(maxScale, c.maxScale, 1e-5f);
        EXPECT_NEAR(minScale, 1.0f, 1e-5f);

        // On the ramp r = x every counted sample is exact, so the pixel is the mean source x
        // over the offsets used: the four corners, then the Halton points.
        ImageDataPtr dst = std::make_shared<ImageData>(Size{100, 10}, ImageDataColorProfileType_sRGB);
        src->copyAffineTransformedTo(dst, {0, 0, float(c.rectWidth), 10}, AffineTransform(), Rect());
        // For width 200, sx is 2 and the four Halton x values add up to 1.5, so meanOx is (2 +
        // 1.5) / 8 = 0.4375 and pixel 10 expects 2 * 10.4375 = 20.875. Without extra samples the
        // offset stays 0.
        const float sx = float(c.rectWidth) / 100.0f;
        double meanOx = 0;
        if (c.haltonPoints > 0) {
            meanOx = 2.0;  // corners 0, 1, 1, 0
            for (int i = 0; i < c.haltonPoints; ++i) meanOx += halton2(i).x;
            meanOx /= 4 + c.haltonPoints;
        }
        for (int x : {0, 10, 57}) EXPECT_NEAR(dst->at(x, 3).r, sx * (x + meanOx), 1e-3) << c.rectWidth << " x " << x;
    }
}

TEST(AffineCopy, OutsideSourceAndClippedTargets) {
    const ImageDataPtr src = ramp(10, 10);
    AffineTransform far;
    far.translate(-1000, -1000);  // the source lands far away from the region shown
    // The fill of 9, like the mask's 5 below, proves that pixels which miss the source are
    // overwritten: with 0.2 grey in an image, with 0 in a mask.
    ImageDataPtr dst = std::make_shared<ImageData>(Size{4, 4}, RGB{9, 9, 9}, ImageDataColorProfileType_sRGB);
    src->copyAffineTransformedTo(dst, {0, 0, 4, 4}, far, Rect());
    EXPECT_EQ(dst->at(2, 2), (RGB{0.2f, 0.2f, 0.2f}));
    const auto mask = maskRamp(10, 10);
    auto mdst = std::make_shared<ImageDataF>(Size{4, 4}, 5.0f, ImageDataColorProfileType_Mask);
    mask->copyAffineTransformedTo(mdst, {0, 0, 4, 4}, far, Rect());
    EXPECT_EQ(mdst->at(1, 1), 0.0f);

    const ImageDataPtr big = ramp(100, 100);
    struct Case { Rect roi; int written; };
    // Clipping to 100 x 100 leaves 5 x 5, nothing, and 5 x 2 pixels.
    for (const Case c : {Case{{-5, -5, 10, 10}, 25}, Case{{200, 0, 10, 10}, 0}, Case{{95, 98, 20, 20}, 10}}) {
        // The ramp has no negative values, so -1 marks a pixel as untouched.
        ImageDataPtr t = std::make_shared<ImageData>(Size{100, 100}, RGB{-1, -1, -1}, ImageDataColorProfileType_sRGB);
        t->setLoadState(THUMBNAIL);
        big->copyAffineTransformedTo(t, {0, 0, 100, 100}, AffineTransform(), c.roi);
        int written = 0;
        const Rect inside = c.roi.clipped(100, 100);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool in = x >= inside.x && x < inside.right() && y >= inside.y && y < inside.bottom();
                if (t->at(x, y).r != -1.0f) {
                    ++written;
                    EXPECT_TRUE(in) << x << "," << y;
                    EXPECT_EQ(t->at(x, y), big->at(x, y));
                }
            }
        EXPECT_EQ(written, c.written);
        // The load state changes even when the region clips to nothing.
        EXPECT_EQ(t->getLoadState(), QUARTER_LOADED);
    }
}

TEST(AffineCopy, RotatedMaskFadesOnlyAtItsEdge) {
    auto mask = std::make_shared<ImageDataF>(Size{20, 20}, 1.0f, ImageDataColorProfileType_Mask);
    // A quarter turn that keeps the 20 x 20 square in place: (x, y) -> (y, 20 - x).
    AffineTransform quarter(0, 1, -1, 0, 0, 20);
    auto out = std::make_shared<ImageDataF>(Size{20, 20}, ImageDataColorProfileType_Mask);
    mask->copyAffineTransformedTo(out, {0, 0, 20, 20}, quarter, Rect());
    EXPECT_EQ(out->at(10, 10), 1.0f);
    // On the edge where the source y = 20 - ... falls outside, some of the fourteen points are lost.
    float edgeMin = 1.0f;
    for (int i = 0; i < 20; ++i) edgeMin = std::min({edgeMin, out->at(i, 0), out->at(i, 19), out->at(0, i), out->at(19, i)});
    EXPECT_LT(edgeMin, 1.0f);
    EXPECT_GT(edgeMin, 0.0f);
    // At the edge the pixel is the share of the fourteen points that land inside the full mask.
    AffineTransform inv = quarter;
    ASSERT_TRUE(inv.invert());
    int inside = 0;
    const PointF corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const auto lands = [&](PointF o) {
        // The inverse takes (x, y) to (20 - y, x). For pixel (10, 0) the two corners with y = 0
        // land on source x = 20, just outside, and the other two on 19. Of the ten Halton points
        // only the first has y = 0, so 2 + 9 = 11 of 14 count.
        const PointF s = inv.transformPoint({10 + o.x, 0 + o.y});
        return s.x >= 0 && s.x < 20 && s.y >= 0 && s.y < 20;
    };
    for (const PointF& o : corners) inside += lands(o);
    ASSERT_LT(inside, 4);
    for (int i = 0; i < 10; ++i) inside += lands(halton2(i));
    EXPECT_FLOAT_EQ(out->at(10, 0), float(inside) / 14.0f);
}

TEST(AffineCopy, SingularTransformIsReportedAndUsedAsIs) {
    const ImageDataPtr src = ramp(10, 10);
    // The zero determinant leaves no inverse, so the matrix itself maps target to source and (4,
    // 7) reads (4, 0).
    AffineTransform flat(1, 0, 0, 0, 0, 0);
    ImageDataPtr dst = std::make_shared<ImageData>(Size{10, 10}, ImageDataColorProfileType_sRGB);
    testing::internal::CaptureStderr();
    src->copyAffineTransformedTo(dst, {0, 0, 10, 10}, flat, Rect());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not invert transform"), std::string::npos);
    EXPECT_EQ(dst->at(4, 7), src->at(4, 0));  // y collapses onto row 0

    // A null target is reported on stderr and stays null; no image is allocated for it.
    ImageDataPtr none;
    testing::internal::CaptureStderr();
    src->copyAffineTransformedTo(none, {0, 0, 10, 10}, AffineTransform(), Rect());
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_FALSE(none);
}
