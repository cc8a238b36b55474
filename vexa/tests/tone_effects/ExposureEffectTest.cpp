/*
 * Runs the exposure effect on small grey pictures and compares the result with apply_exposure, the
 * formula it has to follow, and with a few fixed values. Inputs between 0 and 1 test the curve
 * itself; those above 1 and below 0 test the straight lines that continue it. The last test covers
 * an empty picture and the untouched default.
 */
#include <gtest/gtest.h>

#include <vexa/imaging/Exposure.h>
#include <vexa/tone_effects/ExposureEffect.h>

#include "ToneTestSupport.h"

namespace {

using namespace tonetest;

// The tolerance belongs to the case: wide where the expected value is a rounded number, narrow
// where it is computed from the formula.
struct ExposureCase {
    float value, input, expected, tolerance;
};

// Film-like response: black lifts and highlights roll off instead of scaling; light above 1 goes
// on at slope 1 from the curve's value at 1, as the exposure itself takes it.
TEST(ExposureEffect, RespondsLikeTheResponseCurve) {
    // The curve's values at input 1 for the factors of 100 and -100. Input 1.5 then gives top +
    // 0.5, and 2.87 gives bottom + 1.87.
    const float top = apply_exposure(1.0f, 1.56f, 0.9f, 0.5f), bottom = apply_exposure(1.0f, 0.6f, 0.9f, 0.5f);
    const ExposureCase cases[] = {
        {100, 0.0f, 0.13f, 0.01f},  {100, 0.18f, 0.90f, 0.01f}, {100, 1.5f, top + 0.5f, 1e-4f},
        {-100, 0.0f, 0.0f, 1e-6f}, {-100, 0.5f, 0.03f, 0.01f}, {-100, 1.0f, 0.21f, 0.01f},
        {-100, 2.87f, bottom + 1.87f, 1e-4f}, {0, 1.5f, 1.5f, 0.01f}, {0, 0.5f, 0.5f, 0.002f},
    };
    for (const ExposureCase& c : cases) {
        ExposureEffect effect;
        setValue(effect, "Exposure", c.value);
        const auto out = run(effect, greys({c.input}));
        EXPECT_NEAR(out->data()[0].r, c.expected, c.tolerance) << c.value << " at " << c.input;
        EXPECT_EQ(out->data()[0].r, out->data()[0].g);
    }
}

// -100, 0 and 100 map to the factors 0.6, 1 and 1.56, linearly on each side of 0.
TEST(ExposureEffect, ValuesMapToTheExposureFactor) {
    const float values[] = {-100, -50, 0, 50, 100};
    const float factors[] = {0.6f, 0.8f, 1.0f, 1.28f, 1.56f};
    // All inputs lie below 1, so the straight continuation plays no part and the formula can be
    // compared directly.
    const std::vector<float> inputs = {0.05f, 0.3f, 0.6f, 0.8f};
    for (int k = 0; k < 5; ++k) {
        ExposureEffect effect;
        setValue(effect, "Exposure", values[k]);
        const auto out = run(effect, greys(inputs));
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_NEAR(out->data()[i].b, apply_exposure(inputs[i], factors[k], 0.9f, 0.5f), 2e-4f)
                << values[k] << " at " << inputs[i];
    }
}

TEST(ExposureEffect, NegativeInputsExtendTheFirstSegment) {
    ExposureEffect effect;
    setValue(effect, "Exposure", 100);
    const auto out = run(effect, greys({-0.1f, 0.0f}));
    // The width of the first segment. Input -0.1 lies 0.1 x 16382 = 1638.2 such steps below 0, so
    // the expected value is f0 less 1638.2 times the rise of that segment.
    const float step = 1.0f / 16382.0f;
    const float f0 = apply_exposure(0.0f, 1.56f, 0.9f, 0.5f), f1 = apply_exposure(step, 1.56f, 0.9f, 0.5f);
    EXPECT_NEAR(out->data()[0].r, f0 - 0.1f / step * (f1 - f0), 1e-3f);
    // Values below 0 must keep their order and not all collapse onto the value at 0.
    EXPECT_LT(out->data()[0].r, out->data()[1].r);
}

TEST(ExposureEffect, EmptyImageAndDefaults) {
    ExposureEffect effect;
    EXPECT_EQ(effect.id(), "VEXAExposureEffect");
    EXPECT_FALSE(effect.isNeedProcessing());
    // processImage is called although the effect reports nothing to do, so it must itself accept a
    // picture without pixels and return true.
    EffectCallContext ctx = callFor(std::make_shared<ImageData>(Size{0, 0}, ImageDataColorProfileType_sRGB));
    EXPECT_TRUE(effect.processImage(ctx));
    setValue(effect, "Exposure", 10);
    EXPECT_TRUE(effect.isNeedProcessing());
}

}  // namespace
