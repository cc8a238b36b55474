/*
 * Checks two effects that pull a picture towards one flat colour. FillColorEffect takes R, G, B
 * and the opacity A as fractions in the working space, with presets converted from sRGB, while
 * FillWithColorEffect takes its colour and Amount in percent. Both move a channel along the
 * straight line from input to colour without clamping, so inputs below 0 or above 1 stay in the
 * arithmetic.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "support/Capture.h"

#include <vexa/color/ColorTransform.h>
#include <vexa/colour_effects/FillColorEffect.h>
#include <vexa/colour_effects/FillWithColorEffect.h>
#include <vexa/effects/EffectFactory.h>

#include "ColourTestSupport.h"

namespace {

using namespace colourtest;

// Values come back in the order the effect declares its parameters, which for the fill is R, G, B,
// A.
std::vector<float> defaults(const Effect& effect) {
    std::vector<float> v;
    for (const auto& p : effect.getDefaultParameters()) v.push_back(p.defaultValue);
    return v;
}

TEST(FillColorEffect, PresetsAreSRgbColoursInTheWorkingSpace) {
    const auto in = workingRow({{0.2f, 0.4f, 0.6f}, {1.5f, -0.3f, 0.5f}});
    auto fromFactory = EffectFactory::instance().makeEffectWithID("VEXAFillColorEffect", nullptr);
    ASSERT_TRUE(dynamic_cast<FillColorEffect*>(fromFactory.get()));
    EXPECT_EQ(defaults(*fromFactory), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_TRUE(sameBytes(*run(*fromFactory, in), *in));

    // The expected red is made with the library's own transform, so the preset can be compared
    // exactly. The lcms2 handle belongs to the caller and has to be deleted.
    const cmsHTRANSFORM t = createSRgbKelvraTransformFloat();
    const float srgbRed[3] = {1, 0, 0};
    float red[3];
    cmsDoTransform(t, srgbRed, red, 1);
    cmsDeleteTransform(t);
    FillColorEffect preset(FillColorEffectDefaultParametersRed);
    EXPECT_EQ(defaults(preset), (std::vector<float>{red[0], red[1], red[2], 1}));
    EXPECT_FALSE(preset.isNeedProcessing());  // at its defaults, as every effect
    // The fill still happens when the effect is run directly, although isNeedProcessing is false.
    // At opacity 1 nothing of the input remains, not even of 1.5 or -0.3.
    const auto out = run(preset, in);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(out->data()[i].r, red[0]);
        EXPECT_EQ(out->data()[i].g, red[1]);
        EXPECT_EQ(out->data()[i].b, red[2]);
    }

    std::vector<float> unknown;
    // The effect is constructed inside the lambda because the warning is printed during that call.
    // A preset number with no colour falls back to four zeros, which is a fill of no opacity.
    EXPECT_EQ(vxtest::stderrOf([&] { unknown = defaults(FillColorEffect(FillColorEffectDefaultParameters(6))); }),
              "Warning! Unimplented parameter!!!\n");
    EXPECT_EQ(unknown, (std::vector<float>{0, 0, 0, 0}));
}

TEST(FillColorEffect, OpacityBlendsUnclamped) {
    FillColorEffect half({Parameter("R", 0, 1, 1, false), Parameter("G", 0, 1, 0, false),
                          Parameter("B", 0, 1, 0, false), Parameter("A", 0, 1, 0.5f, false)});
    const auto out = run(half, workingRow({{0.2f, 0.4f, 0.6f}, {1.6f, -0.2f, 0.0f}}));
    // Half way to (1, 0, 0): 0.2 becomes 0.6, 0.4 becomes 0.2 and 0.6 becomes 0.3. In the second
    // pixel 1.6 becomes 1.3, where clamping first would have given 1.
    EXPECT_NEAR(out->data()[0].r, 0.6f, 1e-6f);
    EXPECT_NEAR(out->data()[0].g, 0.2f, 1e-6f);
    EXPECT_NEAR(out->data()[0].b, 0.3f, 1e-6f);
    EXPECT_NEAR(out->data()[1].r, 1.3f, 1e-6f);
    EXPECT_NEAR(out->data()[1].g, -0.1f, 1e-6f);
    // A picture of zero width has no pixels to fill, and that counts as success.
    EffectCallContext empty = callFor(std::make_shared<ImageData>(Size{0, 3}, ImageDataColorProfileType_KelvraRGB));
    EXPECT_TRUE(half.processImage(empty));
}

TEST(FillWithColorEffect, AmountTowardsAColourInPercent) {
    const auto in = workingRow({{0.2f, 0.4f, 0.6f}, {1.5f, -0.3f, 0.5f}});
    for (int row = 0; row < 2; ++row) {
        auto effect = EffectFactory::instance().makeEffectWithID("VEXAFillWithColorEffect", nullptr);
        ASSERT_TRUE(dynamic_cast<FillWithColorEffect*>(effect.get()));
        EXPECT_TRUE(sameBytes(*run(*effect, in), *in));
        setValue(*effect, "Amount", 100);
        const auto green = run(*effect, in);
        // The default colour is pure green, so at 100 percent the pixel (1.5, -0.3, 0.5) lands on
        // (0, 1, 0).
        EXPECT_EQ(green->data()[1].r, 0.0f);
        EXPECT_NEAR(green->data()[1].g, 1.0f, 1e-6f);
        EXPECT_EQ(green->data()[1].b, 0.0f);
        setValue(*effect, "Amount", 25);
        setValue(*effect, "Red", 100);
        // Red 100 means 1.0, so a quarter of the way from 1.5 gives 1.375. The run starts from the
        // original input, not from the green result.
        EXPECT_NEAR(run(*effect, in)->data()[1].r, 1.5f + (1.0f - 1.5f) * 0.25f, 1e-6f);
    }
}

}  // namespace
