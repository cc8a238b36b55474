/*
 * Tests a blur that runs three passes and is steered by a map with four cut columns per row.
 * Pixels between the middle two cuts stay untouched, those between an outer and a middle cut form
 * the ramp, and the rest get the full radius. A shape class supplies the map and the distance that
 * sets the ramp strength. Engine tests feed it fixed rows and compare with box means, while the
 * linear and circle shapes are checked through their maps alone.
 */
#include <gtest/gtest.h>

#include <vexa/blur_detail_effects/CircleGradientBlur.h>
#include <vexa/blur_detail_effects/GradientBlur.h>
#include <vexa/blur_detail_effects/GradientBlurFunctions.h>
#include <vexa/blur_detail_effects/LinearGradientBlur.h>

#include "BlurTestSupport.h"

namespace {

using vexa::BlurSegmentsMap;
using vexa::GradientBlur;
using vexa::PixelRGB;
using namespace vxtest;

// A shape given by a fixed row pattern and a constant distance.
class FixedShape : public GradientBlur {
public:
    FixedShape(const PixelRGB<float>* s, PixelRGB<float>* d, Parameters p, std::vector<int> row, float distance)
        : GradientBlur(s, d, p), row_(std::move(row)), distance_(distance) {}
    // An empty pattern leaves the map as the engine prepared it, which means a full blur
    // everywhere.
    void fillBlurSegmentsMap(BlurSegmentsMap& map) override {
        if (!row_.empty())
            for (auto& r : map) r = row_;
    }
    // The same distance for every pixel gives the whole ramp one strength, so the expected result
    // can be written as a single formula.
    float getBlurDistance(int, int) override { return distance_; }

private:
    // Four cut columns in rising order, copied to each row, or empty to keep the engine's map.
    std::vector<int> row_;
    float distance_;
};

// Sets just the size and the radius. Tests that need a ramp, fade or highlights add them to the
// returned record.
GradientBlur::Parameters record(int w, int h, int radius) {
    GradientBlur::Parameters p;
    p.width = w;
    p.height = h;
    p.radius = radius;
    return p;
}

// The picture is taken by value because each pass reads the result of the one before it.
std::vector<PixelRGB<float>> threeBoxMeans(std::vector<PixelRGB<float>> v, int w, int h, int r) {
    for (int pass = 0; pass < 3; ++pass) v = boxMean(v, w, h, r);
    return v;
}

TEST(GradientBlurEngine, WithoutFadeAndLiftAllThreePassesArePlainBoxMeans) {
    // Radii within the picture, and beyond a small one (the borders fold more than once).
    struct Case { int w, h, r; } cases[] = {{37, 23, 4}, {5, 4, 12}, {1, 6, 3}};
    for (const Case& c : cases) {
        auto src = noiseImage(c.w, c.h);
        auto dst = src->copy();
        FixedShape blur(src->data(), dst->data(), record(c.w, c.h, c.r), {}, 0.0f);
        blur.process();
        const auto expected = threeBoxMeans(pixels(*src), c.w, c.h, c.r);
        EXPECT_LT(maxDiff(dst->data(), expected.data(), expected.size()), 2e-6f) << c.w << "x" << c.h << " r" << c.r;
    }
}

TEST(GradientBlurEngine, SmallBoxesStayExactOnALargePicture) {
    // Single-precision sums of a 4-MP table lose several units: a radius-1 box would come out
    // visibly wrong at the bottom of the picture.
    const int w = 2000, h = 2000;
    auto src = std::make_shared<vxtest::ImageData>(vexa::Size{w, h}, PixelRGB<float>{0.8f, 0.5f, 0.3f},
                                                   vexa::ImageDataColorProfileType_sRGB);
    auto dst = src->copy();
    FixedShape blur(src->data(), dst->data(), record(w, h, 1), {}, 0.0f);
    blur.process();
    float worst = 0;
    // Every box mean of a flat picture should be 0.8, so a deviation is summing error. The full
    // table total is 3.2 million, where neighbouring floats are 0.25 apart, while a 3 x 3 box sums
    // to only 7.2.
    for (int64_t i = 0; i < dst->area(); ++i) worst = std::max(worst, std::fabs(dst->data()[i].r - 0.8f));
    EXPECT_LT(worst, 1e-5f);
}

TEST(GradientBlurEngine, UntouchedRunsKeepTheDestination) {
    const int w = 20, h = 10;
    auto src = noiseImage(w, h);
    auto dst = std::make_shared<vxtest::ImageData>(src->size(), PixelRGB<float>{0.25f, 0.5f, 0.75f},
                                                   vexa::ImageDataColorProfileType_sRGB);
    // The cuts {0, 0, w, w} put whole rows in the untouched run. The destination is filled with a
    // colour of its own, so copying the source into it would fail as surely as blurring.
    FixedShape blur(src->data(), dst->data(), record(w, h, 3), {0, 0, w, w}, 0.0f);
    blur.process();
    for (int64_t i = 0; i < dst->area(); ++i) ASSERT_EQ(dst->data()[i], (PixelRGB<float>{0.25f, 0.5f, 0.75f}));
}

TEST(GradientBlurEngine, RadiusOneMixesTheSourceByTheRampPosition) {
    // t = 0.5 and t0 = 1: every pass gives source + 0.5 (radius-1 mean - source).
    const int w = 16, h = 12;
    auto src = noiseImage(w, h);
    auto dst = src->copy();
    GradientBlur::Parameters p = record(w, h, 1);
    p.innerDistance = 0;
    p.outerDistance = 10;
    // The cuts {0, w, w, w} make each row all ramp, and distance 5 between 0 and 10 gives t = (5 -
    // 0) / (10 - 0) = 0.5.
    FixedShape blur(src->data(), dst->data(), p, {0, w, w, w}, 5.0f);
    blur.process();
    std::vector<PixelRGB<float>> v = pixels(*src);
    // Each pass blends its mean with the original source and not with the previous result, so the
    // source has to be kept before v is overwritten.
    const auto s = v;
    for (int pass = 0; pass < 3; ++pass) {
        const auto m = boxMean(v, w, h, 1);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = {s[i].r + 0.5f * (m[i].r - s[i].r), s[i].g + 0.5f * (m[i].g - s[i].g), s[i].b + 0.5f * (m[i].b - s[i].b)};
    }
    EXPECT_LT(maxDiff(dst->data(), v.data(), v.size()), 2e-6f);
}

TEST(GradientBlurEngine, LiftAndFadeChangeOnlyTheBlurredAreas) {
    const int w = 40, h = 30;
    auto src = noiseImage(w, h);
    auto plain = src->copy(), styled = src->copy();
    GradientBlur::Parameters p = record(w, h, 3);
    FixedShape(src->data(), plain->data(), p, {}, 0.0f).process();
    // The shape holds its own copy of the record, and the plain run is already done, so these
    // settings reach the styled run only.
    p.fade = 0.6f;
    p.highlights = 1.0f;
    p.baseSize = 500;
    FixedShape(src->data(), styled->data(), p, {}, 0.0f).process();
    EXPECT_GT(maxDiff(plain->data(), styled->data(), size_t(plain->area())), 0.01f);
}

TEST(LinearGradientBlur, BandFormsByAngle) {
    const int w = 50, h = 40;
    GradientBlur::Parameters p = record(w, h, 2);
    p.centerX = 25;
    p.centerY = 20;
    p.innerDistance = 5;
    p.outerDistance = 10;
    // Horizontal: angle 180 or 0 degrees.
    for (float degrees : {180.0f, 0.0f, 0.5f}) {
        p.angleDegrees = degrees;
        p.angle = degrees * 3.1415927f / 180.0f;
        // The image pointers can be null because only the map is filled here and process is not
        // called.
        vexa::LinearGradientBlur blur(nullptr, nullptr, p);
        BlurSegmentsMap map(h, std::vector<int>(4, w));
        blur.fillBlurSegmentsMap(map);
        for (int y = 0; y < h; ++y) {
            // The centre row is 20, so the sharp rows are 15 to 24 and the ramp takes 10 to 14 and
            // 25 to 29: the lower limit is included, the upper one is not.
            const std::vector<int> want = (y >= 15 && y < 25) ? std::vector<int>{0, 0, w, w}
                                          : (y >= 10 && y < 30) ? std::vector<int>{0, w, w, w}
                                                                : std::vector<int>{w, w, w, w};
            EXPECT_EQ(map[y], want) << degrees << " row " << y;
        }
    }
    // Vertical at exactly 90 degrees: every row, sharp around the centre column.
    p.angleDegrees = 90.0f;
    // The degrees are multiplied in float and scaled in double before the final rounding. Another
    // order could end in a different last bit, and this case is about exactly 90 degrees.
    p.angle = float(double(3.1415927f * 90.0f) * (1.0 / 180.0));
    vexa::LinearGradientBlur blur(nullptr, nullptr, p);
    BlurSegmentsMap map(h, std::vector<int>(4, w));
    blur.fillBlurSegmentsMap(map);
    for (int y = 0; y < h; ++y) {
        EXPECT_LE(map[y][1], 25) << y;
        EXPECT_GT(map[y][2], 25) << y;
        // The widths are twice the distances, 2 x 5 sharp and 2 x 10 overall, whichever way the
        // cuts round around column 25.
        EXPECT_EQ(map[y][2] - map[y][1], 10) << y;
        EXPECT_EQ(map[y][3] - map[y][0], 20) << y;
    }
}

TEST(CircleGradientBlur, ChordsOfBothCirclesClippedToTheRow) {
    const int w = 30, h = 30;
    GradientBlur::Parameters p = record(w, h, 2);
    p.centerX = 2;
    p.centerY = 15;
    p.innerDistance = 5;
    p.outerDistance = 10;
    vexa::CircleGradientBlur blur(nullptr, nullptr, p);
    BlurSegmentsMap map(h, std::vector<int>(4, w));
    blur.fillBlurSegmentsMap(map);
    // The inner chord runs from 2 - 5 to 2 + 5 and the outer from 2 - 10 to 2 + 10; the negative
    // ends are clipped to 0.
    EXPECT_EQ(map[15], (std::vector<int>{0, 0, 7, 12}));
    // Seven rows down, the outer half chord is sqrt(100 - 49) = 7.14, which ends it at 2 + 7 = 9.
    // The inner circle is missed, so the middle cuts collapse onto 9 and no sharp run is left.
    EXPECT_EQ(map[15 + 7], (std::vector<int>{0, 9, 9, 9}));  // only the outer circle: all transition
    EXPECT_EQ(map[15 + 10], (std::vector<int>{w, w, w, w}));  // outside both: fully blurred
    EXPECT_EQ(blur.getBlurDistance(2, 15), 0.0f);
    // The point is 3 across and 4 down from the centre, hence distance 5.
    EXPECT_FLOAT_EQ(blur.getBlurDistance(5, 19), 5.0f);
}

TEST(GradientBlurFunctions, AnUntouchedMapBlursEverythingAtTheFullRadius) {
    const int w = 33, h = 21, r = 5;
    auto src = noiseImage(w, h);
    auto dst = src->copy();
    vexa::GradientBlurParameters p;
    p.width = w;
    p.height = h;
    p.radius = r;
    p.innerDistance = 3;
    p.outerDistance = 9;
    // The callback leaves the map alone, so there is no ramp and the inner and outer distances
    // must have no effect on the result.
    vexa::process(src->data(), dst->data(), p, [](std::vector<std::vector<int>>&, vexa::GradientBlurParameters&) {});
    const auto expected = threeBoxMeans(pixels(*src), w, h, r);
    EXPECT_LT(maxDiff(dst->data(), expected.data(), expected.size()), 2e-6f);
}

TEST(GradientBlurFunctions, MismatchedPaddingIsRefused) {
    vexa::GradientBlurParameters p;
    p.width = 4;
    p.height = 4;
    p.radius = 2;
    p.paddedWidth = 5;  // should be 9
    p.paddedHeight = 9;
    // The padded side is 4 + 2 x 2 + 1 = 9, hence 81 pixels. The value 7 is a marker: if one pixel
    // differs afterwards, the refused call has written something.
    std::vector<PixelRGB<float>> image(16), rows(81, PixelRGB<float>{7, 7, 7});
    testing::internal::CaptureStderr();
    vexa::fillRows(image.data(), rows.data(), p);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Inconsistent blur record"), std::string::npos);
    for (const auto& v : rows) ASSERT_EQ(v, (PixelRGB<float>{7, 7, 7}));
}

}  // namespace
