/*
 * Checks the clarity, high-pass and develop-details effects on synthetic pictures: what they do at
 * their neutral setting, that they change the picture at full strength, and how far results may
 * leave the 0 to 1 range. Clarity is rendered with a layer input, which brings its cache into
 * play, while the other two run without one.
 */
#include <gtest/gtest.h>

#include <vexa/blur_detail_effects/ApplyDetailsDEVELOPEffect.h>
#include <vexa/blur_detail_effects/ClarityEffect.h>
#include <vexa/blur_detail_effects/HighPassFilterEffect.h>

#include "DetailTestSupport.h"

namespace {

using namespace detailtest;

TEST(ClarityEffect, ZeroClampsAndEveryOutputStaysWithinTwo) {
    // The texture reaches below 0 and above 2, so both limits are really met.
    const auto input = textured({48, 40}, -0.8f, 3.0f);
    for (float clarity : {0.0f, 40.0f, 100.0f}) {
        vexa::ClarityEffect effect;
        setValue(effect, "Clarity", clarity);
        const auto out = render(effect, input, copyOf(input));
        for (int64_t i = 0; i < input->area(); ++i) {
            const auto p = input->data()[i], o = out->data()[i];
            for (float v : {o.r, o.g, o.b}) {
                EXPECT_GE(v, 0.0f);
                EXPECT_LE(v, 2.0f);
            }
            // At zero strength only the clamp is left, compared exactly: -0.5 becomes 0 and 2.5
            // becomes 2.
            if (clarity == 0.0f) {
                EXPECT_EQ(o.r, std::clamp(p.r, 0.0f, 2.0f));
                EXPECT_EQ(o.b, std::clamp(p.b, 0.0f, 2.0f));
            }
        }
    }
}

TEST(ClarityEffect, AddsLocalContrastAndReusesItsPlanes) {
    const auto input = textured({64, 48}, 0.1f, 0.9f);
    vexa::ClarityEffect effect;
    setValue(effect, "Clarity", 100);
    EXPECT_GT(maxAbsDiff(*render(effect, input, copyOf(input)), *input), 0.01f);
    setValue(effect, "Clarity", 30);
    render(effect, input, copyOf(input));
    // Two strengths leave one entry, so the slider value does not add an entry of its own.
    EXPECT_EQ(effect.cache().size(), 1u);
    effect.clearCache();
    EXPECT_EQ(effect.cache().size(), 0u);
}

TEST(HighPassFilterEffect, RadiusZeroCopiesAConstantGivesMidGrey) {
    const auto input = textured({40, 30}, -1.0f, 2.0f);
    vexa::HighPassFilterEffect effect;
    EXPECT_TRUE(sameBytes(*run(effect, input), *input));
    setValue(effect, "Radius", 10);
    // A flat picture has no detail at any level, so even 2.0 and -0.5 must come out as 0.5.
    const auto grey = run(effect, filled({40, 30}, {2.0f, 0.3f, -0.5f}));
    for (int64_t i = 0; i < grey->area(); ++i) {
        EXPECT_NEAR(grey->data()[i].r, 0.5f, 1e-4f);
        EXPECT_NEAR(grey->data()[i].g, 0.5f, 1e-4f);
        EXPECT_NEAR(grey->data()[i].b, 0.5f, 1e-4f);
    }
    // Unclamped on both sides of a strong step.
    auto step = filled({40, 30}, {0.0f, 0.0f, 0.0f});
    // The step lies between columns 19 and 20, the two that are checked below.
    for (int y = 0; y < 30; ++y)
        for (int x = 20; x < 40; ++x) step->at(x, y) = {2.0f, 2.0f, 2.0f};
    setValue(effect, "Radius", 30);
    // Scale 16 makes the 40 pixel input count as part of a 640 pixel wide picture.
    const auto hp = runScaled(effect, step, 16);
    EXPECT_GT(hp->at(20, 15).r, 1.0f);
    EXPECT_LT(hp->at(19, 15).r, 0.0f);
}

TEST(ApplyDetailsDEVELOPEffect, AmountZeroReturnsTheInputAndSharpensOtherwise) {
    const auto input = textured({48, 40}, -0.3f, 1.5f);
    vexa::ApplyDetailsDEVELOPEffect effect;
    // Compared with a tolerance, not bit for bit as for the high-pass filter at radius zero.
    EXPECT_LT(maxAbsDiff(*run(effect, input), *input), 1e-4f);
    setValue(effect, "Amount", 100);
    setValue(effect, "Masking", 100);
    EXPECT_GT(maxAbsDiff(*runScaled(effect, input, 16), *input), 0.01f);
}

}  // namespace
