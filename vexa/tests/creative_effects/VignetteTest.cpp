/*
 * Tests the vignette on three levels: the mapping of parameters to a shape, whole renders through
 * the effect, and the small curve and blend functions. Where the right pixel can be stated
 * beforehand, a flat picture is rendered and compared with pure black, pure white or the input.
 * Elsewhere two renders are compared byte for byte, since two settings or thread counts must
 * agree. An effect keeps its parameters between renders, so a test can change one and render
 * again.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <vexa/creative_effects/VignetteEffect.h>
#include <vexa/creative_effects/VignetteRenderer.h>
#include <vexa/effects/EffectFactory.h>

#include "creative_effects/CreativeTestSupport.h"

namespace {

using namespace creativetest;

VignetteEffect vignette(float amount) {
    VignetteEffect v;
    setValue(v, "Amount", amount);
    return v;
}

ImageDataPtr render(VignetteEffect& v, const ImageDataPtrConst& input) { return run(v, input); }

TEST(Vignette, DefaultsAndMappedShape) {
    auto effect = EffectFactory::instance().makeEffectWithID("VEXAVignetteEffect", nullptr);
    ASSERT_TRUE(effect);
    const auto params = effect->getCurrentParameters();
    ASSERT_EQ(params.size(), 9u);
    EXPECT_EQ(params[0].name, "DarkMode");
    EXPECT_EQ(params[0].defaultValue, 10.0f);  // this application multiplies towards black
    EXPECT_FALSE(effect->isNeedProcessing());

    // The expected columns show how the parameters act on each other. Size 50 maps to 0.5 but size
    // 0 to 0.125, not to zero. At roundness -100 the feather runs evenly from 0.15 through 0.45 to
    // 0.75, while roundness 0 gives 2.74 for the same middle setting, which size 0 then halves to
    // 1.37.
    struct Case {
        const char* name;
        float size, roundness, feather;
        float expectedSize, expectedFeather;
    };
    const Case cases[] = {
        {"Defaults", 50, 0, 0, 0.5f, 2.74f},
        {"SquareLeastFeather", 50, -100, -100, 0.5f, 0.15f},
        {"SquareMiddleFeather", 50, -100, 0, 0.5f, 0.45f},
        {"SquareMostFeather", 50, -100, 100, 0.5f, 0.75f},
        {"SmallestSizeHalvesFeather", 0, 0, 0, 0.125f, 1.37f},
    };
    for (const Case& c : cases) {
        VignetteEffect v;
        setValue(v, "Vignette Size", c.size);
        setValue(v, "Roundness", c.roundness);
        setValue(v, "Feather", c.feather);
        const VignetteShape s = vignetteShapeFrom(v.getCurrentParameters());
        EXPECT_NEAR(s.size, c.expectedSize, 1e-6f) << c.name;
        EXPECT_NEAR(s.feather, c.expectedFeather, 1e-5f) << c.name;
    }
}

TEST(Vignette, ZeroAmountCopiesEvenWithInnerLight) {
    VignetteEffect v = vignette(0);
    // Amount 0 has to win over the inner light. The comparison is on bytes, so even the rounding
    // of a needless pass over the pixels would fail.
    setValue(v, "Inner Light", 80);
    const ImageDataPtr input = scene({64, 40}, 1.3f);
    EXPECT_TRUE(sameBytes(*render(v, input), *input));
}

TEST(Vignette, StrongestSettingsReachBlackAndWhiteOutside) {
    const ImageDataPtr input = filled({120, 80}, {1.5f, 0.6f, 0.3f});
    VignetteEffect dark = vignette(-100);
    setValue(dark, "Feather", -100);  // a narrow band: the corners lie beyond it
    const ImageDataPtr black = render(dark, input);
    EXPECT_EQ(black->at(0, 0), (PixelRGB<float>{0, 0, 0}));
    EXPECT_EQ(black->at(119, 79), (PixelRGB<float>{0, 0, 0}));
    // Inside the shape nothing is touched, not even values above 1.
    EXPECT_EQ(black->at(60, 40), input->at(60, 40));

    // Amount -100 and feather -100 are still set, so only the way of darkening changes. The
    // corner's green must now lie strictly between 0 and its input of 0.6, and red, which came in
    // as 1.5, must end at 1 or less.
    setValue(dark, "DarkMode", 0);
    const PixelRGB<float> curve = render(dark, input)->at(0, 0);
    EXPECT_GT(curve.g, 0.0f);  // the exposure curve darkens without reaching black
    EXPECT_LT(curve.g, 0.6f);
    EXPECT_LE(curve.r, 1.0f);

    VignetteEffect light = vignette(100);
    setValue(light, "Feather", -100);
    const ImageDataPtr white = render(light, input);
    EXPECT_EQ(white->at(0, 0), (PixelRGB<float>{1, 1, 1}));
    EXPECT_EQ(white->at(60, 40), input->at(60, 40));
}

TEST(Vignette, AFrameTooSmallForTheOutlineIsCopied) {
    VignetteEffect v = vignette(-60);
    setValue(v, "Vignette Size", 0);
    const ImageDataPtr input = filled({1, 1}, {0.4f, 0.5f, 0.6f});
    EXPECT_TRUE(sameBytes(*render(v, input), *input));
}

// A view of a straightened crop of a 200 x 140 picture.
EffectCallContext cropCall(VignetteEffect& v, const ImageDataPtrConst& input, float angle, Rect roi) {
    // The crop reaches the effect through its additional settings, while the region to render
    // travels in the call context. The crop is 160 x 120, the size of the input used below.
    CropDescription crop;
    crop.angle = angle;
    crop.rect = {20, 10, 160, 120};
    v.setAdditionalSettings(layerSettings({200, 140}, crop));
    EffectCallContext ctx = callFor(input);
    ctx.image = sourceOf(filled({200, 140}, {0.5f, 0.5f, 0.5f}));
    ctx.roi = roi;
    return ctx;
}

TEST(Vignette, OnlyCropModeTenToTwentyFollowsTheStraightenedCrop) {
    const ImageDataPtr input = scene({160, 120});
    auto renderWith = [&](float cropMode, float angle, Rect roi) {
        VignetteEffect v = vignette(-80);
        setValue(v, "CropMode", cropMode);
        EffectCallContext ctx = cropCall(v, input, angle, roi);
        EXPECT_TRUE(v.processImage(ctx));
        for (int64_t i = 0; i < ctx.output->area(); ++i) EXPECT_TRUE(std::isfinite(ctx.output->data()[i].r));
        return ctx.output;
    };
    const Rect region{20, 10, 160, 120};
    // Mode 0 is the yardstick. Modes 5 and 25 lie on either side of the range and must match it to
    // the byte, while 15 lies within and must differ; without that check, a crop ignored in every
    // mode would pass.
    const ImageDataPtr off = renderWith(0, 0.3f, region);
    EXPECT_TRUE(sameBytes(*renderWith(5, 0.3f, region), *off));
    EXPECT_TRUE(sameBytes(*renderWith(25, 0.3f, region), *off));
    EXPECT_FALSE(sameBytes(*renderWith(15, 0.3f, region), *off));
    // The whole-image case turns about the frame's corner: mask positions off the mask are
    // read at its nearest edge.
    const ImageDataPtr whole = renderWith(15, 1.2f, {0, 0, 200, 140});
    EXPECT_GT(maxAbsDiff(*whole, *input), 0.01f);
}

TEST(Vignette, EveryPixelHasOneWriter) {
    // An off-centre vignette measured mirrored: the rows next to the centre are reached by two
    // table rows. The parallel result must equal the one-thread result.
    for (Size size : {Size{97, 61}, Size{128, 90}}) {
        const ImageDataPtr input = scene(size);
        VignetteEffect v = vignette(-70);
        setValue(v, "Offset X", -35);
        setValue(v, "Offset Y", -20);
        setValue(v, "Inner Light", 40);
        ImageDataPtr serial;
        {
            // The thread limit lasts as long as this object, so its block closes before the
            // parallel renders. Those are repeated because two writers racing for a pixel need not
            // show in a single run.
            tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
            serial = render(v, input);
        }
        for (int k = 0; k < 5; ++k) ASSERT_TRUE(sameBytes(*render(v, input), *serial)) << size.width;
    }
}

TEST(VignetteFunctions, CurveAndCoverage) {
    std::deque<PointF> curve;
    createVignette(200, 100, 0.5f, 0.0f, curve);
    ASSERT_FALSE(curve.empty());
    for (size_t i = 1; i < curve.size(); ++i) ASSERT_LE(curve[i - 1].y, curve[i].y);
    // The inscribed ellipse's quarter: from the left middle (0, 50) towards the top middle (100, 0).
    EXPECT_NEAR(curve.back().x, 0.0f, 1e-4f);
    EXPECT_NEAR(curve.back().y, 50.0f, 1e-4f);
    std::deque<PointF> none;
    copyBezierXY({0, 0}, {1, 1}, {2, 2}, {3, 3}, none, 0);
    EXPECT_TRUE(none.empty());

    EXPECT_EQ(getVignetteValueInner(3, 2), 0.0f);
    EXPECT_EQ(getVignetteValueOuter(3, 2), 1.0f);
    EXPECT_FLOAT_EQ(getVignetteValueInner(0, 2) + getVignetteValueOuter(0, 2), 1.0f);
    EXPECT_FLOAT_EQ(screen(0.3f, 1), 1);
    EXPECT_FLOAT_EQ(multiply(0.3f, 1), 0);
    // Index 0 of 10 mirrors to 10 - 1 - 0 = 9, the last valid index, and not to 10.
    EXPECT_EQ(getCoordinateMirrired(0, 10), 9);
    for (float c : {0.1f, 0.5f, 0.9f}) EXPECT_NEAR(exposure(c, 0), c, 2e-3f);
    float r = 0.5f, g = 0.5f, b = 0.5f;
    applyBrightness(0.5f, 1.0f, r, g, b);  // no inner light where the coverage is full
    EXPECT_EQ(r, 0.5f);
    applyBrightness(0.5f, 0.0f, r, g, b);
    EXPECT_GT(r, 0.5f);
}

}  // namespace
