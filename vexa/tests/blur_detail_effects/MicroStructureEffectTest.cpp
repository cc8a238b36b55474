/*
 * Checks a detail effect through its output and its cache. Each test renders a small texture with
 * a chosen layer input and compares the result with the input or with a second render. The cache
 * outlives a render, so its size after each call tells whether the smoothing was reused.
 */
#include <gtest/gtest.h>

#include <vexa/blur_detail_effects/MicroStructureEffect.h>

#include "DetailTestSupport.h"

namespace {

using namespace detailtest;

TEST(MicroStructureEffect, AmountZeroCopiesWithoutTheCache) {
    const auto input = textured({40, 30});
    vexa::MicroStructureEffect effect;
    EXPECT_TRUE(sameBytes(*render(effect, input, copyOf(input)), *input));
    EXPECT_EQ(effect.cache().size(), 0u);
}

// Gain 1 where there is no detail, and where the layer input is white or brighter.
TEST(MicroStructureEffect, GainIsOneOnFlatAndOnWhiteLayers) {
    const auto flat = filled({40, 30}, {0.3f, 0.45f, 0.6f});
    const auto white = textured({40, 30}, 1.0f, 3.0f);
    const auto input = textured({40, 30}, 0.0f, 1.0f);
    for (const auto& layer : {flat, white}) {
        vexa::MicroStructureEffect effect;
        setValue(effect, "Amount", 100);
        EXPECT_LT(maxAbsDiff(*render(effect, input, layer), *input), 1e-4f);
    }
}

TEST(MicroStructureEffect, EnhancesTextureAndCachesPerSoftness) {
    const auto input = textured({48, 40}, 0.0f, 0.9f);
    vexa::MicroStructureEffect effect;
    setValue(effect, "Amount", 100);
    const auto full = render(effect, input, copyOf(input));
    EXPECT_GT(maxAbsDiff(*full, *input), 0.01f);
    setValue(effect, "Amount", 50);
    const auto half = render(effect, input, copyOf(input));
    EXPECT_EQ(effect.cache().size(), 1u);
    // The full render yields the gain per pixel, and Amount 50 must apply half of its distance
    // from 1: a gain of 1.4 becomes 1.2.
    for (int64_t i = 0; i < input->area(); ++i) {
        const float I = input->data()[i].g;
        // Dividing by a value near zero would blow up rounding errors in the recovered gain.
        if (I < 0.05f) continue;
        const float gain = full->data()[i].g / I;
        EXPECT_NEAR(half->data()[i].g, I * ((gain - 1.0f) * 0.5f + 1.0f), 1e-4f);
    }
    setValue(effect, "Softness", 90);
    render(effect, input, copyOf(input));
    // The entry for the earlier Softness stays beside the new one.
    EXPECT_EQ(effect.cache().size(), 2u);
}

TEST(MicroStructureEffect, SoftnessZeroStillSmoothsByAPixel) {
    const auto input = textured({12, 10}, 0.0f, 1.0f);
    vexa::MicroStructureEffect effect;
    setValue(effect, "Amount", 100);
    setValue(effect, "Softness", 0);
    render(effect, input, copyOf(input));
    EXPECT_FLOAT_EQ(effect.lastSigma(), 1.0f);
}

}  // namespace
