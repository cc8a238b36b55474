/*
 * Compares the contrast effects with a closed-form S-curve computed here. The RGB effect is
 * checked for its shape, for its treatment of values outside 0..1 and for keeping its curve
 * separate from another object's; the luma variant is checked in Lab, where only lightness may
 * change. Slider values run from -100 to 100 and are divided by 100 before they enter the formula.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <vexa/imaging/ColorConversions.h>
#include <vexa/tone_effects/ContrastEffect.h>
#include <vexa/tone_effects/ContrastLumaEffect.h>

#include "ToneTestSupport.h"

namespace {

using namespace tonetest;

// c of 1 gives exponent 2, 0 gives 1 (the identity) and -1 gives 1/2. The halves mirror each other
// and meet at 0.5; for example c = 1 takes 0.25 to 0.125 and 0.75 to 0.875. y must lie in 0..1,
// since outside it pow would get a negative base.
float sCurve(float c, float y) {
    const float k = c > 0 ? 1 + c : 1 / (1 - c);
    return y < 0.5f ? 0.5f * std::pow(2 * y, k) : 1 - 0.5f * std::pow(2 - 2 * y, k);
}

TEST(ContrastEffect, FollowsTheSCurveWithFixedEndsAndMiddle) {
    const std::vector<float> inputs = {0.0f, 0.1f, 0.25f, 0.5f, 0.7f, 0.93f, 1.0f};
    for (const float value : {-100.0f, -50.0f, 0.0f, 30.0f, 100.0f}) {
        ContrastEffect effect;
        setValue(effect, "Contrast", value);
        const auto out = run(effect, greys(inputs));
        const float c = value / 100;
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_NEAR(out->data()[i].g, sCurve(c, inputs[i]), c < 0 ? 2e-3f : 1e-4f) << value << " at " << inputs[i];
        // Inputs 0, 0.5 and 1 stay put for any exponent, so they are held to tighter limits than
        // the points between.
        EXPECT_NEAR(out->data()[0].r, 0.0f, 1e-7f);
        EXPECT_NEAR(out->data()[3].r, 0.5f, 1e-6f);
        EXPECT_NEAR(out->data()[6].r, 1.0f, 1e-7f);
    }
}

TEST(ContrastEffect, IdentityAtZeroAndTheEndsBeyondTheRange) {
    ContrastEffect identity;
    const auto in = scene({64, 16}, 0.75f);
    EXPECT_LT(maxAbsDiff(*run(identity, in), *in), 1e-6f);

    for (const float value : {-100.0f, 0.0f, 60.0f}) {
        ContrastEffect effect;
        setValue(effect, "Contrast", value);
        const auto out = run(effect, greys({1.0001f, 1.5f, 40.0f, -0.001f}));
        // The first three inputs lie above 1 and must come out as exactly 1, however far above
        // they are.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out->data()[i].r, 1.0f) << value;
        // Below 0 a value keeps its distance below the curve's black (the first segment, carried
        // on, was about 90 times steeper at -100 and took -0.02 to -1.7).
        ContrastEffect black;
        setValue(black, "Contrast", value);
        const float atZero = run(black, greys({0.0f}))->data()[0].r;
        EXPECT_NEAR(out->data()[3].r, atZero - 0.001f, 1e-6f) << value;
    }
}

TEST(ContrastEffect, EachEffectKeepsItsOwnCurveAcrossValues) {
    ContrastEffect a, b;
    const auto in = greys({0.2f, 0.8f});
    // b stays at -80 and runs after each change of a, so a curve shared between the objects would
    // show up in either result. The repeated 80 also covers an unchanged value.
    setValue(b, "Contrast", -80);
    // Alternating values replace the one cached curve; each call still uses its own value's.
    for (const float value : {80.0f, 20.0f, 80.0f, 80.0f}) {
        setValue(a, "Contrast", value);
        const auto oa = run(a, in), ob = run(b, in);
        EXPECT_NEAR(oa->data()[0].r, sCurve(value / 100, 0.2f), 1e-4f) << value;
        EXPECT_NEAR(oa->data()[1].r, sCurve(value / 100, 0.8f), 1e-4f) << value;
        EXPECT_NEAR(ob->data()[0].r, sCurve(-0.8f, 0.2f), 1e-3f);
    }
    // An empty picture still succeeds.
    EffectCallContext empty = callFor(std::make_shared<ImageData>(Size{0, 3}, ImageDataColorProfileType_sRGB));
    EXPECT_TRUE(a.processImage(empty));
}

TEST(ContrastLumaEffect, CurvesLightnessAndKeepsColour) {
    ContrastLumaEffect effect;
    setValue(effect, "ContrastLuma", 70);
    auto in = std::make_shared<ImageData>(Size{3, 1}, ImageDataColorProfileType_sRGB);
    in->data()[0] = {0.6f, 0.3f, 0.2f};
    in->data()[1] = {0.2f, 0.25f, 0.5f};
    in->data()[2] = {1.5f, 1.5f, 1.5f};
    const auto out = run(effect, in);
    // Only the two coloured pixels are in range for the formula. L* runs to 100, hence the
    // division before the curve and the multiplication after it.
    for (int i = 0; i < 2; ++i) {
        float L0, a0, b0, L1, a1, b1;
        const auto p = in->data()[i], q = out->data()[i];
        Rgb2Lab(&L0, &a0, &b0, p.r, p.g, p.b);
        Rgb2Lab(&L1, &a1, &b1, q.r, q.g, q.b);
        EXPECT_NEAR(L1, 100 * sCurve(0.7f, L0 / 100), 0.05f);
        EXPECT_NEAR(a1, a0, 0.05f);
        EXPECT_NEAR(b1, b0, 0.05f);
    }
    float L;
    float a, b;
    const auto q = out->data()[2];
    Rgb2Lab(&L, &a, &b, q.r, q.g, q.b);
    EXPECT_NEAR(L, 100.0f, 0.01f);  // L* above 100 comes out at 100
}

}  // namespace
