/*
 * Checks that grain is repeatable and stays in range. The helper render runs a new GrainEffect
 * over one region of a picture, while the noise and the contrast curve are also called directly as
 * static functions. Seeded noise depends on the position in the full picture; the mask drawn from
 * the random device is only checked for its size and range.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CreativeTestSupport.h"

#include <vexa/creative_effects/GrainEffect.h>

using namespace vexa;
using namespace vxtest;

namespace {

ImageDataPtr render(const std::map<std::string, float>& values, Size full, Size out, Rect region) {
    GrainEffect e;
    setValues(e, values);
    EffectCallContext ctx;
    // The input is a ramp of the output's size, not a cut-out of the full picture, so tests can
    // compare the result with the same ramp. The full picture only enters through the context's
    // image.
    ctx.input = picture(out.width, out.height, ramp);
    ctx.output = std::make_shared<ImageData>(out, PixelRGB<float>{9, 9, 9}, ImageDataColorProfileType_KelvraRGB);
    ctx.roi = region;
    ctx.image = imageOf(picture(full.width, full.height, ramp));
    EXPECT_TRUE(e.processImage(ctx));
    return ctx.output;
}

TEST(Grain, AmountZeroIsBitExact) {
    // Size and Roughness are far from zero to show that Amount alone switches the grain off.
    const ImageDataPtr out = render({{"Amount", 0}, {"Size", 70}, {"Roughness", 90}}, {80, 60}, {80, 60}, {0, 0, 80, 60});
    EXPECT_TRUE(samePixels(*out, *picture(80, 60, ramp)));
}

TEST(Grain, OneRegionRenderedTwiceIsIdenticalAndChanged) {
    const std::map<std::string, float> v{{"Amount", 80}, {"Size", 30}, {"Roughness", 40}};
    const Rect region{20, 30, 60, 40};
    // Each call builds its own effect, so equal results can't come from noise kept between runs.
    const ImageDataPtr a = render(v, {120, 90}, {30, 20}, region), b = render(v, {120, 90}, {30, 20}, region);
    EXPECT_TRUE(samePixels(*a, *b));
    EXPECT_FALSE(samePixels(*a, *picture(30, 20, ramp)));
}

TEST(Grain, ARegionsNoiseStartsAtDeviateY0TimesFullWidthPlusX0) {
    const int FW = 40;
    std::vector<float> whole(size_t(FW) * 3), part(10 * 2);
    GrainEffect::generateNoise(whole.data(), 0, 0, FW, 3, FW, 0.2);
    // Starts at column 5 of row 1, which is deviate 1 * 40 + 5 = 45 of the full picture. The
    // part's first value must therefore equal whole[45].
    GrainEffect::generateNoise(part.data(), 5, 1, 10, 2, FW, 0.2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 10; ++c) ASSERT_EQ(part[size_t(r) * 10 + c], whole[size_t(1 + r) * FW + 5 + c]) << r << "," << c;
    for (float v : whole) {
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
    }
}

TEST(Grain, ContrastCurveStartsAboveRoughnessTwo) {
    for (float g : {0.2f, 0.5f, 0.8f}) {
        EXPECT_EQ(GrainEffect::shapeGrain(g, 0), g);
        EXPECT_EQ(GrainEffect::shapeGrain(g, 2), g);
    }
    // One step above 2 gives a gain of 1.015 around 0.5. The lower half uses 2g², so 0.3 becomes
    // 0.18 and then about 0.175; the upper half mirrors it, and 0.8 becomes 0.92 and then about
    // 0.926.
    EXPECT_NEAR(GrainEffect::shapeGrain(0.3f, 3), 1.015f * (2 * 0.09f - 0.5f) + 0.5f, 1e-6f);
    EXPECT_NEAR(GrainEffect::shapeGrain(0.8f, 3), 1.015f * (1 - 2 * 0.04f - 0.5f) + 0.5f, 1e-6f);
    // The curve's midpoint maps to itself, so no gain can move it.
    EXPECT_NEAR(GrainEffect::shapeGrain(0.5f, 100), 0.5f, 1e-6f);
}

TEST(Grain, MaskFromTheRandomDeviceFillsItsSize) {
    GrainEffect e;
    e.generateMask(16, 8, 0.1f);
    ASSERT_EQ(e.maskSize(), 128);
    for (int i = 0; i < 128; ++i) {
        ASSERT_GE(e.mask()[i], 0.0f);
        ASSERT_LE(e.mask()[i], 1.0f);
    }
    // A zero width has to reset the size; the 128 from the earlier call must not linger.
    e.generateMask(0, 8, 0.1f);
    EXPECT_EQ(e.maskSize(), 0);
}

}  // namespace
