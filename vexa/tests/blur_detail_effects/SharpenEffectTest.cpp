/*
 * Checks sharpening by its pixel range, its radius, its edge mask and its cache. Most tests render
 * a texture whose values run past both ends of [0, 2], or a pair of layer inputs, and compare the
 * results. The cache test depends on the order of its calls, because the build counter and the
 * cache carry over from one render to the next.
 */
#include <gtest/gtest.h>

#include <vexa/blur_detail_effects/SharpenEffect.h>

#include "DetailTestSupport.h"

namespace {

using namespace detailtest;

// With no sharpening left the effect only clamps each channel into [0, 2].
TEST(SharpenEffect, NeutralSettingsOnlyClamp) {
    const auto input = textured({48, 40}, -0.6f, 2.8f);
    struct Case {
        float amount, dehalo;
    };
    // Sharpening vanishes in two ways: Amount 0, whatever Dehalo is, and Dehalo 100 even with
    // Amount 80.
    for (const Case c : {Case{0, 50}, Case{0, 0}, Case{80, 100}}) {
        vexa::SharpenEffect effect;
        setValue(effect, "Amount", c.amount);
        setValue(effect, "Dehalo", c.dehalo);
        const auto out = render(effect, input, copyOf(input));
        for (int64_t i = 0; i < input->area(); ++i) {
            const auto p = input->data()[i], o = out->data()[i];
            EXPECT_NEAR(o.r, std::clamp(p.r, 0.0f, 2.0f), 2e-3f) << c.amount << " " << c.dehalo << " at " << i;
            EXPECT_NEAR(o.g, std::clamp(p.g, 0.0f, 2.0f), 2e-3f);
            EXPECT_NEAR(o.b, std::clamp(p.b, 0.0f, 2.0f), 2e-3f);
        }
    }
}

TEST(SharpenEffect, SharpensAndStaysWithinTwo) {
    const auto input = textured({48, 40}, -0.6f, 2.8f);
    vexa::SharpenEffect effect;
    setValue(effect, "Amount", 100);
    const auto out = render(effect, input, copyOf(input), true, false, 8);
    float changed = 0.0f;
    for (int64_t i = 0; i < input->area(); ++i) {
        const auto p = input->data()[i], o = out->data()[i];
        for (float v : {o.r, o.g, o.b}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 2.0f);
        }
        // Measured against the clamped input, so clamping alone does not count as sharpening: 2.8
        // cut to 2.0 gives a change of 0.
        changed = std::max(changed, std::abs(o.g - std::clamp(p.g, 0.0f, 2.0f)));
    }
    EXPECT_GT(changed, 0.05f);
}

// Region and picture stay 1024 wide while only the input image grows, so any change in radius
// comes from the processed width.
TEST(SharpenEffect, RadiusGrowsWithTheProcessedWidthAboveAThousand) {
    const auto picture = filled({1024, 2}, {0.5f, 0.5f, 0.5f});
    auto radiusFor = [&](int width) {
        vexa::SharpenEffect effect;
        setValue(effect, "Amount", 50);
        const auto input = filled({width, 2}, {0.5f, 0.5f, 0.5f});
        EffectCallContext ctx = contextCall(effect, input, copyOf(input));
        ctx.image = sourceOf(picture);
        ctx.roi = {0, 0, 1024, 2};
        EXPECT_TRUE(effect.processImage(ctx));
        return effect.lastRadius();
    };
    const float narrow = radiusFor(1024), wide = radiusFor(4096);
    EXPECT_NEAR(narrow, 0.6f, 1e-6f);
    // The radius scales in proportion: 4096 / 1024 = 4, so 0.6 becomes 2.4.
    EXPECT_NEAR(wide, 4.0f * narrow, 1e-5f);
}

// The edge mask comes from the layer input: with Masking 0 it must not matter.
TEST(SharpenEffect, MaskingZeroIgnoresTheEdgeMask) {
    const auto input = textured({40, 32}, 0.0f, 1.0f);
    const auto flat = filled(input->size(), {0.4f, 0.4f, 0.4f});
    const auto busy = textured(input->size(), 0.0f, 1.0f);
    auto with = [&](float masking, const ImageDataPtr& layer) {
        vexa::SharpenEffect effect;
        setValue(effect, "Amount", 60);
        setValue(effect, "Masking", masking);
        return render(effect, input, layer, true, false, 8);
    };
    EXPECT_TRUE(sameBytes(*with(0, flat), *with(0, busy)));
    // The counterpart of the check above: once Masking is on, the two layers must give different
    // pictures, or the first check would prove nothing.
    EXPECT_GT(maxAbsDiff(*with(35, flat), *with(35, busy)), 1e-3f);
}

TEST(SharpenEffect, EdgeMaskIsBuiltOncePerRegionUnlessExporting) {
    const auto input = textured({40, 32}, 0.0f, 1.0f);
    vexa::SharpenEffect effect;
    setValue(effect, "Amount", 40);
    const auto first = render(effect, input, copyOf(input));
    setValue(effect, "Amount", 90);
    setValue(effect, "Radius", 80);
    render(effect, input, copyOf(input));
    // Amount and Radius are no part of the mask, so changing both still leaves one build and one
    // entry.
    EXPECT_EQ(effect.maskBuilds(), 1);
    EXPECT_EQ(effect.cache().size(), 1u);

    render(effect, input, copyOf(input), true, true);
    render(effect, input, copyOf(input), true, true);
    // Each call with the last flag set builds its own mask, taking the count from 1 to 3, and the
    // entry kept before is gone afterwards.
    EXPECT_EQ(effect.maskBuilds(), 3);
    EXPECT_EQ(effect.cache().size(), 0u);
    render(effect, input, copyOf(input), false, false);
    // With both flags false the mask is built anew too, and nothing is stored.
    EXPECT_EQ(effect.maskBuilds(), 4);
    EXPECT_EQ(effect.cache().size(), 0u);

    // A clone starts empty and renders alike.
    const auto clone = effect.clone();
    ASSERT_TRUE(clone);
    setValue(effect, "Amount", 40);
    setValue(effect, "Radius", 50);
    // The first picture was made with Amount 40 before Radius was ever set, so Radius 50 has to
    // give the same bytes as the default.
    setValue(*clone, "Amount", 40);
    setValue(*clone, "Radius", 50);
    EXPECT_TRUE(sameBytes(*render(*clone, input, copyOf(input)), *first));
}

TEST(SharpenEffect, InPlaceMatchesTwoImages) {
    const auto input = textured({40, 32});
    vexa::SharpenEffect effect;
    setValue(effect, "Amount", 70);
    const auto separate = render(effect, input, copyOf(input), false);
    auto same = copyOf(input);
    // One image serves as input, layer input and output. An effect that read neighbours it had
    // already overwritten would differ from the separate render.
    EffectCallContext ctx = contextCall(effect, same, same, false);
    ctx.output = same;
    ASSERT_TRUE(effect.processImage(ctx));
    EXPECT_TRUE(sameBytes(*ctx.output, *separate));
}

}  // namespace
