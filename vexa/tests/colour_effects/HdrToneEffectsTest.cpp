/*
 * Checks four tone effects on pictures whose values may lie outside 0 to 1. Each test sets
 * parameters by name, runs the effect on grey rows or a generated scene, and compares the result
 * with fixed points, with the library's own exposure curve, or with the input. Effects left at
 * their defaults are expected to copy the input byte for byte where that is tested. The brightness
 * test also converts pixels to Lab to separate lightness from colour.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/colour_effects/ContrastEffectHDR.h>
#include <vexa/colour_effects/DynBrightnessEffectHDR.h>
#include <vexa/colour_effects/ExposureEffectHDR.h>
#include <vexa/colour_effects/HighlightsEffectHDR.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/Exposure.h>

#include "../tone_effects/ToneTestSupport.h"

namespace {

using namespace tonetest;

TEST(ContrastEffectHDR, FixesTheEndsAndMiddleAndPassesTheExcess) {
    const std::vector<float> inputs = {-0.3f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.7f};
    for (float value : {-100.0f, -40.0f, 0.0f, 60.0f, 100.0f}) {
        ContrastEffectHDR effect;
        setValue(effect, "Contrast", value);
        const auto out = run(effect, greys(inputs));
        // These indices are -0.3, 0, 0.5, 1 and 1.7, which have to come out unchanged at any of
        // the tested strengths. Index 2, the 0.25, is the one that shows the curve bending.
        for (size_t i : {0u, 1u, 3u, 5u, 6u}) EXPECT_NEAR(out->data()[i].g, inputs[i], 1e-6f) << value;
        // Steeper mid-tones for positive values, flatter for negative.
        if (value > 0) {
            EXPECT_LT(out->data()[2].r, 0.25f);
        } else if (value < 0) {
            EXPECT_GT(out->data()[2].r, 0.25f);
        } else {
            EXPECT_TRUE(sameBytes(*out, *greys(inputs)));
        }
    }
}

TEST(ExposureEffectHDR, KeepsTheExcessOverOne) {
    ExposureEffectHDR effect;
    setValue(effect, "Exposure", 100);
    const auto out = run(effect, greys({-0.2f, 0.3f, 1.0f, 1.8f}));
    // A negative input does not stay negative here, unlike in the contrast effect, where -0.3
    // passes through.
    EXPECT_GE(out->data()[0].r, 0.0f);
    // The slider ends map to a factor of 1.56 at 100 and 0.74 at -100, with the other two curve
    // arguments the same for both.
    EXPECT_NEAR(out->data()[1].r, apply_exposure(0.3f, 1.56f, 0.9f, 0.5f), 1e-6f);
    // 1.8 is treated as 1 plus 0.8, and the 0.8 is added after the curve, so the two outputs
    // differ by exactly that excess within rounding.
    EXPECT_NEAR(out->data()[3].r - out->data()[2].r, 0.8f, 1e-5f);
    ExposureEffectHDR low;
    setValue(low, "Exposure", -100);
    EXPECT_NEAR(run(low, greys({0.3f}))->data()[0].r, apply_exposure(0.3f, 0.74f, 0.9f, 0.5f), 1e-6f);
}

TEST(DynBrightnessEffectHDR, StrengthAndColourKeeping) {
    // The scale is not symmetric: full lift stops at 0.95 while full lowering reaches -1.
    EXPECT_FLOAT_EQ(DynBrightnessEffectHDR::strength(100), 0.95f);
    EXPECT_FLOAT_EQ(DynBrightnessEffectHDR::strength(-100), -1.0f);
    EXPECT_FLOAT_EQ(DynBrightnessEffectHDR::strength(0), 0.0f);
    const auto input = scene({48, 32}, 0.8f);
    DynBrightnessEffectHDR idle;
    EXPECT_TRUE(sameBytes(*run(idle, input), *input));

    DynBrightnessEffectHDR lift;
    setValue(lift, "Smart Tone", 100);
    const auto lifted = run(lift, input);
    DynBrightnessEffectHDR lower;
    setValue(lower, "Smart Tone", -100);
    const auto lowered = run(lower, input);
    // Summed over the whole scene, since the claim is about the overall direction and a single
    // pixel may go either way.
    double up = 0, down = 0;
    int checked = 0;
    for (int64_t i = 0; i < input->area(); ++i) {
        const auto x = input->data()[i], l = lifted->data()[i], d = lowered->data()[i];
        up += (l.r + l.g + l.b) - (x.r + x.g + x.b);
        down += (d.r + d.g + d.b) - (x.r + x.g + x.b);
        // Darkening changes the lightness only (checked where Lab itself round-trips: the
        // conversion limits a* and b* of the most saturated colours).
        float L0, a0, b0, L1, a1, b1, r0, g0, bl0;
        Rgb2Lab_ProPhoto(&L0, &a0, &b0, x.r, x.g, x.b);
        Lab2Rgb_ProPhoto(&r0, &g0, &bl0, L0, a0, b0);
        // A pixel whose plain round trip through Lab is already off by more than 1e-4 in total
        // would fail for reasons unrelated to the effect, so it is left out.
        if (std::abs(r0 - x.r) + std::abs(g0 - x.g) + std::abs(bl0 - x.b) > 1e-4f) continue;
        ++checked;
        Rgb2Lab_ProPhoto(&L1, &a1, &b1, d.r, d.g, d.b);
        ASSERT_NEAR(a1, a0, 0.05f) << i;
        ASSERT_NEAR(b1, b0, 0.05f) << i;
    }
    EXPECT_GT(up, 0.0);
    EXPECT_LT(down, 0.0);
    // The scene has 48 * 32 = 1536 pixels. Without this floor the filter above could skip nearly
    // all of them and the a and b checks would pass without testing much.
    EXPECT_GT(checked, 500);
}

TEST(HighlightsEffectHDR, IdleAndColourOnlyCopy) {
    HighlightsEffectHDR effect;
    const auto params = effect.getDefaultParameters();
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[1].name, "Highlights Color");
    const auto input = scene({40, 24}, 1.4f);
    EXPECT_TRUE(sameBytes(*run(effect, input), *input));
    // The colour setting has nothing to act on while Highlights and Shadows are at their defaults,
    // so the result is still an exact copy.
    setValue(effect, "Highlights Color", 70);
    EXPECT_TRUE(sameBytes(*run(effect, input), *input));
    HighlightsEffectHDR recover;
    setValue(recover, "Highlights", -80);
    setValue(recover, "Shadows", 60);
    EXPECT_GT(maxAbsDiff(*run(recover, input), *input), 1e-3f);
    // Zero pixels: nothing to do, still true.
    EXPECT_EQ(run(recover, std::make_shared<ImageData>(Size{0, 0}, ImageDataColorProfileType_sRGB))->area(), 0);
}

}  // namespace
