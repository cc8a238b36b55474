/*
 * Checks the focus kernels, the two focus blurs and the motion blur, first through their helper
 * functions with results worked by hand and then through whole processImage calls. Settings that
 * should do nothing are compared byte by byte, the others with means computed in the test. An
 * effect object keeps its parameters from one step to the next, so the order of the setValue calls
 * within a test matters.
 */
#include <gtest/gtest.h>

#include <variant>

#include <vexa/blur_detail_effects/FocusBlurDevEffect.h>
#include <vexa/blur_detail_effects/FocusBlurEffect.h>
#include <vexa/blur_detail_effects/FocusBlurKernels.h>
#include <vexa/blur_detail_effects/MotionBlurEffect.h>

#include "LookTestSupport.h"

namespace {

using namespace looktest;

// Reduces a row-major kernel of 2j + 1 by 2j + 1 weights to a table of 0 and 1, so that shapes can
// be compared without their weights. For j = 2 the side is 5, and the entry at x = 1, y = 3 comes
// from k[16].
std::vector<std::vector<int>> support(const std::vector<float>& k, int j) {
    const int side = 2 * j + 1;
    std::vector<std::vector<int>> s(size_t(side), std::vector<int>(size_t(side), 0));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) s[size_t(y)][size_t(x)] = k[size_t(y * side + x)] > 0.0f;
    return s;
}

TEST(FocusBlurKernels, DiscsAreStrictCirclesAndEveryKernelSumsToOne) {
    using S = std::vector<std::vector<int>>;
    // The circle is strict: a tap exactly at the radius gets no weight. At radius 1 the neighbours
    // lie at distance 1 and drop out, which leaves the centre; at radius 2 the diagonal neighbour
    // at 1.41 is in and (2, 0) is out.
    EXPECT_EQ(support(focus::makeKernel(1, true), 1), (S{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}));
    EXPECT_EQ(support(focus::makeKernel(2, true), 2),
              (S{{0, 0, 0, 0, 0}, {0, 1, 1, 1, 0}, {0, 1, 1, 1, 0}, {0, 1, 1, 1, 0}, {0, 0, 0, 0, 0}}));
    // The corners of the expected 5 x 5 block lie at sqrt(8) = 2.83 from the centre, just under 3,
    // so the disc still looks like a square at this radius.
    const auto three = support(focus::makeKernel(3, true), 3);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(three[size_t(y)][size_t(x)], x >= 1 && x <= 5 && y >= 1 && y <= 5);
    for (bool disc : {true, false})
        for (int j : {1, 4, 9}) {
            // The sum is kept in double because radius 9 has 361 weights, and float rounding in
            // the test should not use up the tolerance.
            double sum = 0;
            for (float v : focus::makeKernel(j, disc)) sum += v;
            EXPECT_NEAR(sum, 1.0, 1e-5) << j;
        }
    EXPECT_TRUE(focus::isDiscType(10));
    // The values 5 and 15 pin the ends of the disc range: 5 belongs to it and 15 does not.
    EXPECT_TRUE(focus::isDiscType(5));
    EXPECT_FALSE(focus::isDiscType(0));
    EXPECT_FALSE(focus::isDiscType(15));
    EXPECT_FALSE(focus::isDiscType(20));
}

TEST(FocusBlurDevEffect, SmallRadiiCopyAndBlurredBordersDarken) {
    FocusBlurDevEffect effect;
    const auto input = wideRange({64, 64});
    EXPECT_TRUE(sameBytes(*run(effect, input), *input));  // Amount 0
    // Amount 100 means 15 pixels, so 6 gives 15 x 0.06 = 0.9, and a radius under one pixel has to
    // leave an exact copy.
    setValue(effect, "Amount", 6);                         // 0.9 pixels
    EXPECT_TRUE(sameBytes(*run(effect, input), *input));

    setValue(effect, "Amount", 100);  // b = 15
    setValue(effect, "Blur Type", 10);
    const auto flat = filled({64, 64}, {1.0f, 1.0f, 1.0f});
    const auto out = run(effect, flat);
    EXPECT_EQ(out->at(32, 32), flat->at(32, 32));  // the sharp centre
    // With radius 15 the taps around (16, 16) span 1 to 31. At the corner (0, 0) only about a
    // quarter of the disc is inside the picture; the taps outside add nothing and the weights are
    // not rescaled, so white falls below 0.5.
    EXPECT_NEAR(out->at(16, 16).g, 1.0f, 1e-5f);   // blurred, every tap inside
    EXPECT_LT(out->at(0, 0).g, 0.5f);              // blurred, most taps outside
    EXPECT_LT(out->at(3, 32).g, 0.9f);
}

TEST(FocusBlurDevEffect, TheFocusAreaStaysOnThePicture) {
    FocusBlurDevEffect effect;
    setValue(effect, "Amount", 100);
    setValue(effect, "Origin X", -60);  // centre at x = 0.2 of the picture
    const auto picture = noiseImage(200, 100);
    // A region around the centre, processed at full resolution: the centre pixel stays sharp.
    const auto part = picture->copy({20, 30, 40, 40});
    EffectCallContext ctx = regionCall(part, {20, 30, 40, 40}, {200, 100});
    ASSERT_TRUE(effect.processImage(ctx));
    // The focus is at (40, 50) in the 200 x 100 picture and the region starts at (20, 30), which
    // makes it (20, 20) here. Measured within the region instead, 0.2 of its width would put the
    // centre at x = 8.
    EXPECT_EQ(ctx.output->at(20, 20), part->at(20, 20));
    EXPECT_NE(ctx.output->at(39, 0), part->at(39, 0));
}

TEST(FocusBlurEffect, TheListDecidesWhetherItBlurs) {
    FocusBlurEffect effect;
    EXPECT_EQ(effect.id(), "VEXASimpleFocusBlurEffect");
    const auto input = noiseImage(120, 120);
    EXPECT_TRUE(sameBytes(*run(effect, input), *input));  // no list, Amount 0
    setValue(effect, "Amount", 100);                       // b = 35
    // Only the data of the first parameter changes; the rest of the list, Amount included, goes
    // back as it was read. The edited list is a local copy, so it has to be handed back through
    // setParameters.
    auto withData = [&](const ParameterOptionalData& data) {
        auto list = effect.getCurrentParameters();
        list[0].setOptionalData(data);
        effect.setParameters(list);
    };
    // Lists of five and seven values lie on both sides of the accepted length of six. Amount is
    // already 100, so the copy is due to the list alone.
    for (const std::vector<float>& list : {std::vector<float>(5, 0.3f), std::vector<float>(7, 0.3f)}) {
        withData(list);
        EXPECT_TRUE(sameBytes(*run(effect, input), *input)) << list.size();
    }
    withData(std::string("focus"));
    // A string in place of the float list is not treated as an absent list: the variant exception
    // leaves processImage, and the caller has to deal with it.
    EffectCallContext ctx = callFor(input);
    EXPECT_THROW(effect.processImage(ctx), std::bad_variant_access);

    withData(std::vector<float>{0.0f, 0.1f, 0.2f, 0.5f, 0.5f, 1.0f});
    const auto out = run(effect, input);
    EXPECT_EQ(out->at(60, 60), input->at(60, 60));  // inside the inner radius
    // At (5, 8) a radius of 35 reaches past the left and top borders, so the comparison covers the
    // border handling as well as the weights.
    const auto kernel = focus::makeKernel(35, false);
    const auto blurred = focus::convolveAt(input->data(), 120, 120, 5, 8, kernel.data(), 35);
    EXPECT_NEAR(out->at(5, 8).r, blurred.r, 1e-5f);  // beyond the outer radius
    EXPECT_NEAR(out->at(5, 8).b, blurred.b, 1e-5f);
}

TEST(MotionBlurEffect, RadiusFollowsTheShortSideAndThePreviewScale) {
    EXPECT_EQ(MotionBlurEffect::radius(30, {1080, 1620}, {0, 0, 1080, 1620}, {1080, 1620}), 30);
    EXPECT_EQ(MotionBlurEffect::radius(1, {1080, 1620}, {0, 0, 1080, 1620}, {1080, 1620}), 1);
    // The setting counts in pixels of a picture whose short side is 1080: 30 x 3000 / 1080 = 83.3,
    // then a quarter for the 1000 pixel preview of 4000, cut to 20.
    EXPECT_EQ(MotionBlurEffect::radius(30, {1000, 750}, {0, 0, 4000, 3000}, {4000, 3000}), 20);
    // The scale comes from the region, not from the whole picture: 250 / 500 is one half, and half
    // of 83.3 is cut to 41.
    EXPECT_EQ(MotionBlurEffect::radius(30, {250, 200}, {100, 100, 500, 400}, {4000, 3000}), 41);
    EXPECT_EQ(MotionBlurEffect::rotatedSize(4000, 3000, 90), (Size{3000, 4000}));
    // At 45 degrees both sides are (4000 + 3000) x 0.7071 = 4949.7, cut to 4949, while 90 degrees
    // has to swap the sides exactly.
    EXPECT_EQ(MotionBlurEffect::rotatedSize(4000, 3000, 45), (Size{4949, 4949}));
}

TEST(MotionBlurEffect, RowsAverageTheirWindowAndNeverReadPastTheirEnds) {
    std::vector<PixelRGB<float>> src(12), dst(12);
    // Red rises evenly, so a full centred window gives back its middle value: 3 to 9 average 6.
    // Green holds squares, so a window of the wrong extent at the end of the row shows up.
    for (int i = 0; i < 12; ++i) src[size_t(i)] = {float(i), float(i * i), 1.0f};
    blurRows(src.data(), dst.data(), 12, 1, 3);
    EXPECT_FLOAT_EQ(dst[0].r, (0 + 1 + 2 + 3) / 4.0f);  // radius + 1 pixels
    EXPECT_FLOAT_EQ(dst[6].r, 6.0f);                     // 2 radius + 1
    EXPECT_FLOAT_EQ(dst[11].g, (64 + 81 + 100 + 121) / 4.0f);
    // Rows shorter than the window: each mean over the pixels the row has. The extra
    // row below would be read by a window that ran past its row.
    std::vector<PixelRGB<float>> shortRows = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {100, 100, 100}, {100, 100, 100}, {100, 100, 100}};
    std::vector<PixelRGB<float>> out(6);
    blurRows(shortRows.data(), out.data(), 3, 2, 5);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[size_t(i)].r, 2.0f);
    std::vector<PixelRGB<float>> tiny = {{1, 1, 1}, {3, 3, 3}};
    smoothBorders(tiny.data(), 2, 1, 5);
    EXPECT_FLOAT_EQ(tiny[0].r, 2.0f);
}

TEST(MotionBlurEffect, DirectionAmountAndNeutralSettings) {
    MotionBlurEffect effect;
    const auto input = wideRange({80, 60});
    EXPECT_TRUE(sameBytes(*run(effect, input), *input));  // Amount 0
    setValue(effect, "Amount", 100);
    setValue(effect, "Distance", 0);
    EXPECT_TRUE(sameBytes(*run(effect, input), *input));  // r = 0

    // Stripes across x: a horizontal smear flattens them, a vertical one leaves them.
    auto stripes = std::make_shared<ImageData>(Size{80, 60}, ImageDataColorProfileType_sRGB);
    // Columns repeat as bright, bright, dark, dark. Column 40 is bright with a dark left
    // neighbour, which gives the uneven mean of 0.633 checked below.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) stripes->at(x, y) = x % 4 < 2 ? PixelRGB<float>{0.9f, 0.9f, 0.9f} : PixelRGB<float>{0.1f, 0.1f, 0.1f};
    setValue(effect, "Distance", 30);  // r = 30 x 60 / 1080 = 1
    const auto flat = runOnPicture(effect, stripes, {80, 60});
    setValue(effect, "Angle", 180);
    EXPECT_TRUE(sameBytes(*runOnPicture(effect, stripes, {80, 60}), *flat));
    EXPECT_NEAR(flat->at(40, 30).r, (0.1f + 0.9f + 0.9f) / 3.0f, 1e-5f);  // columns 39, 40, 41
    setValue(effect, "Angle", 90);
    const auto vertical = runOnPicture(effect, stripes, {80, 60});
    float worst = 0.0f;
    // The outer ten pixels are left out, so the borders of the rotated picture do not count; the
    // tolerance of 0.05 leaves room for resampling inside.
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 70; ++x) worst = std::max(worst, std::fabs(vertical->at(x, y).r - stripes->at(x, y).r));
    EXPECT_LT(worst, 0.05f);

    // Amount 50 on the straight road: the mean of the smear and the input.
    setValue(effect, "Angle", 0);
    setValue(effect, "Amount", 50);
    const auto half = runOnPicture(effect, stripes, {80, 60});
    EXPECT_NEAR(half->at(40, 30).r, 0.5f * (flat->at(40, 30).r + stripes->at(40, 30).r), 1e-6f);

    // A one-pixel region on the rotated road.
    setValue(effect, "Angle", 45);
    const auto dot = filled({1, 1}, {0.3f, 0.3f, 0.3f});
    // By the radius rule above, r is 30 x 3000 / 1080 = 83 here, far longer than the single row of
    // one pixel, so the division by the window's pixel count has to hold up.
    EffectCallContext ctx = regionCall(dot, {0, 0, 1, 1}, {4000, 3000});
    ASSERT_TRUE(effect.processImage(ctx));
    EXPECT_TRUE(std::isfinite(ctx.output->at(0, 0).r));
}

}  // namespace
