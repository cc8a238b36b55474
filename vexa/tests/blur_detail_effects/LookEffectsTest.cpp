/*
 * Checks five look effects: Orton, soft focus, fog, glow and depth. Small flat pictures give
 * colours that can be worked out by hand, textured ones tell variants or settings apart, and
 * further tests cover working sizes, margins and the cache of the depth effect. Most calls go
 * through helpers that set up an EffectCallContext for processImage. Parameters, view settings and
 * cached maps stay in the effect object, so later steps in a test build on earlier ones.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <vexa/blur_detail_effects/DepthEffect.h>
#include <vexa/blur_detail_effects/FogFilterEffect.h>
#include <vexa/blur_detail_effects/GlowEffect.h>
#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/blur_detail_effects/OrtonFilterEffect.h>
#include <vexa/blur_detail_effects/SoftFocusFilterEffect.h>

#include "LookTestSupport.h"

namespace {

using namespace looktest;

// These messages are compared whole, including the line break at the end.
const char kOrtonError[] = "virtual bool vexa::OrtonFilterEffect::processImage(vexa::EffectCallContext &) Unknown Orton Type!!!\n";
const char kSoftFocusError[] =
    "virtual bool vexa::SoftFocusFilterEffect::processImage(vexa::EffectCallContext &) Unknown Soft Focus Type!!!\n";
const char kFogError[] = "virtual bool vexa::FogFilterEffect::processImage(vexa::EffectCallContext &) Unknown Fog Type!!!\n";

// The variant a type value selects, told apart by running each variant directly; -1 when the
// call failed with `message` and passed the picture through (the processor shows the output).
template <typename E, size_t N>
int selectedVariant(E& effect, const char* typeName, float value, const std::array<typename E::WorkingFunction, N>& table,
                    const char* message) {
    // The effect is run once through processImage, then its picture is compared with each entry of
    // the table, run with the same settings. The index of the first equal picture is returned; -2
    // means the call succeeded but matched no variant.
    setValue(effect, typeName, value);
    const auto input = textured({40, 30}, 0.0f, 1.0f);
    EffectCallContext ctx = scaledCall(input, 8);
    const auto [ok, err] = runCapturingErrors(effect, ctx);
    if (!ok) {
        EXPECT_EQ(err, message) << value;
        EXPECT_TRUE(sameBytes(*ctx.output, *input)) << value;
        return -1;
    }
    for (size_t i = 0; i < N; ++i) {
        // Each variant gets a fresh context, so it cannot pick up the output of the one tried
        // before it.
        EffectCallContext direct = scaledCall(input, 8);
        EXPECT_TRUE((effect.*table[i])(direct.input, direct.output, direct.reference, direct.roi, direct.image));
        if (sameBytes(*direct.output, *ctx.output)) return int(i);
    }
    return -2;
}

TEST(LookEffects, TypeValuesPickTheirVariants) {
    OrtonFilterEffect orton;
    // Amount has to be above 0 here. At 0 the variants all copy the input, so the first table
    // entry would match whatever type was chosen.
    setValue(orton, "Amount", 80);
    setValue(orton, "Saturation", 40);
    // The values sit on both sides of each limit: below 5 is variant 0, from 5 up to but not
    // including 15 is variant 1, and from 15 on the type is unknown.
    for (const auto& [value, variant] : {std::pair{4.9f, 0}, {5.0f, 1}, {14.9f, 1}, {15.0f, -1}, {100.0f, -1}})
        EXPECT_EQ(selectedVariant(orton, "OrtonType", value, OrtonFilterEffect::workingFunctions, kOrtonError), variant)
            << value;

    SoftFocusFilterEffect soft;
    setValue(soft, "Amount", 80);
    // Soft focus has a third variant from 15 up to 25, so its first unknown value is 25 and not
    // 15.
    for (const auto& [value, variant] : {std::pair{4.9f, 0}, {5.0f, 1}, {15.0f, 2}, {24.9f, 2}, {25.0f, -1}})
        EXPECT_EQ(selectedVariant(soft, "SoftFocusType", value, SoftFocusFilterEffect::workingFunctions, kSoftFocusError),
                  variant)
            << value;

    FogFilterEffect fog;
    setValue(fog, "Amount", 80);
    for (const auto& [value, variant] : {std::pair{4.99f, 0}, {5.0f, 1}, {14.0f, 1}, {15.0f, -1}})
        EXPECT_EQ(selectedVariant(fog, "FogType", value, FogFilterEffect::workingFunctions, kFogError), variant) << value;
}

TEST(LookEffects, AmountZeroCopiesEveryVariantExactly) {
    const auto input = wideRange({36, 24});
    OrtonFilterEffect orton;
    SoftFocusFilterEffect soft;
    FogFilterEffect fog;
    GlowEffect glow;
    DepthEffect depth;
    const std::pair<Effect*, const char*> looks[] = {{&orton, "OrtonType"}, {&soft, "SoftFocusType"},
                                                     {&fog, "FogType"},     {&glow, nullptr},
                                                     {&depth, nullptr}};
    for (const auto& [effect, type] : looks)
        for (float t : {0.0f, 10.0f, 20.0f}) {
            // Glow and depth have no type parameter and simply run three times with the same
            // settings.
            if (type) setValue(*effect, type, t);
            EffectCallContext ctx = scaledCall(input, 8);
            const auto [ok, err] = runCapturingErrors(*effect, ctx);
            if (!ok) continue;  // a type the look does not have
            EXPECT_TRUE(sameBytes(*ctx.output, *input)) << effect->id() << " " << t;
        }
}

TEST(LookEffects, AReferenceImageShrinksTheWorkingCopy) {
    const auto sizeFor = [](Size input, bool reference) {
        return look::workingSize(input, look::workingScale(input, reference));
    };
    // The scale is 512 / 1000 = 0.512, and 600 x 0.512 = 307.2 is cut to 307. For 2000 x 1000 the
    // scale is 0.4, and without a reference the size stays as it is.
    EXPECT_EQ(sizeFor({1000, 600}, true), (Size{512, 307}));
    EXPECT_EQ(sizeFor({2000, 1000}, true), (Size{800, 400}));
    EXPECT_EQ(sizeFor({2000, 1000}, false), (Size{2000, 1000}));
    EXPECT_EQ(sizeFor({1, 600}, true), (Size{1, 600}));  // a zero side takes the full-size road

    // The thin region through the effects, with a reference picture.
    const auto thin = textured({1, 600}, 0.0f, 1.0f);
    OrtonFilterEffect orton;
    SoftFocusFilterEffect soft;
    for (Effect* effect : {static_cast<Effect*>(&orton), static_cast<Effect*>(&soft)}) {
        setValue(*effect, "Amount", 100);
        EffectCallContext ctx = scaledCall(thin, 8);
        ctx.reference = thin;
        ASSERT_TRUE(effect->processImage(ctx));
        // A working copy with a zero side could bring a division by zero into the result, which
        // would show up as infinity or NaN.
        for (int64_t i = 0; i < thin->area(); ++i) ASSERT_TRUE(std::isfinite(ctx.output->data()[i].r));
    }
}

TEST(OrtonFilterEffect, TheSharpSideIsClampedAndTheExcessComesBack) {
    OrtonFilterEffect effect;
    setValue(effect, "Amount", 100);
    // Values of 2 or more vanish from the glow copy, so the combination is black, and the
    // blend of the clamped input with it leaves just the excess above 1.
    const auto out = runScaled(effect, filled({20, 20}, {2.0f, 2.5f, 3.0f}), 8);
    // Each channel is clamped to 1 and the blend with black gives 0, so v - 1 is left: 1.0, 1.5
    // and 2.0.
    EXPECT_EQ(out->at(10, 10), (PixelRGB<float>{1.0f, 1.5f, 2.0f}));
}

TEST(LookEffects, MarginsComeFromTheView) {
    OrtonFilterEffect orton;
    EXPECT_EQ(orton.getInRectForOutRect({10, 10, 5, 5}), (Rect{10, 10, 5, 5}));  // no view: unchanged
    orton.setAdditionalSettings(view({1000, 800}, {1000.0f, 800.0f}));
    // The margin is 100 on each side, so the position moves back by 100 and the size grows by 200.
    EXPECT_EQ(orton.getInRectForOutRect({300, 300, 100, 100}), (Rect{200, 200, 300, 300}));
    // Growing by 100 gives x from -100 to 200 and y from 650 to 900; clipping to the 1000 x 800
    // view leaves 200 x 150.
    EXPECT_EQ(orton.getOutRectForInRect({0, 750, 100, 50}), (Rect{0, 650, 200, 150}));  // clipped
    // A rectangle wholly outside the view gives an empty one, not a strip along the border.
    EXPECT_EQ(orton.getInRectForOutRect({2000, 0, 10, 10}), (Rect{0, 0, 0, 0}));
    orton.setAdditionalSettings(view({500, 400}, {1000.0f, 800.0f}));
    // At half the view size the margin halves to 50, so the 10 pixel side becomes 110.
    EXPECT_EQ(orton.getInRectForOutRect({100, 100, 10, 10}), (Rect{50, 50, 110, 110}));

    FogFilterEffect fog;
    EXPECT_EQ(fog.getBlurRadius(), 0.0f);
    fog.setAdditionalSettings(view({1000, 800}, {1000.0f, 800.0f}));
    EXPECT_EQ(fog.getInRectForOutRect({100, 100, 10, 10}), (Rect{84, 84, 42, 42}));
    fog.setAdditionalSettings(view({500, 400}, {1000.0f, 800.0f}));
    // The fog margin does not follow the view in a straight line: it is 16 at full size, as 10 + 2
    // x 16 = 42 shows, but 4 at half size, where the side is 10 + 2 x 4 = 18.
    EXPECT_EQ(fog.getInRectForOutRect({100, 100, 10, 10}), (Rect{96, 96, 18, 18}));

    DepthEffect depth;
    depth.setAdditionalSettings(view({1000, 666}, {1000.0f, 666.0f}, {6000, 4000}));
    // The margin is at least 590 here, the gap from the right edge at 410 to 1000, so the whole
    // view is needed.
    EXPECT_EQ(depth.getInRectForOutRect({400, 300, 10, 10}), (Rect{0, 0, 1000, 666}));
    EXPECT_EQ(depth.getInRectForOutRect({-20000, 0, 10, 10}), (Rect{0, 0, 0, 0}));
    // With a crop, its width is the base.
    CropDescription crop;
    crop.rect = {0, 0, 10, 10};
    depth.setAdditionalSettings(view({1000, 1000}, {1000.0f, 1000.0f}, {6000, 4000}, crop));
    // R = trunc(10 x 9 / 1024 x 100) = 8, m = 24.
    EXPECT_EQ(depth.getInRectForOutRect({500, 500, 10, 10}), (Rect{476, 476, 58, 58}));
}

TEST(SoftFocusFilterEffect, FlatGreyAndTheBlackLevel) {
    SoftFocusFilterEffect effect;
    setValue(effect, "SoftFocusType", 10);
    setValue(effect, "Amount", 100);
    const auto out = runScaled(effect, filled({30, 20}, {0.5f, 0.5f, 0.5f}), 8);
    EXPECT_NEAR(out->at(15, 10).g, 0.6375f, 1e-5f);

    EXPECT_EQ(SoftFocusFilterEffect::medianLevel(*filled({8, 8}, {0.5f, 0.5f, 0.5f})), 0.5f);
    EXPECT_EQ(SoftFocusFilterEffect::medianLevel(*filled({8, 8}, {0.0f, 0.0f, 0.0f})), 0.0f);
    // The level comes from the reference picture when there is one.
    setValue(effect, "SoftFocusType", 0);
    const auto input = textured({30, 20}, 0.0f, 1.0f);
    EffectCallContext dark = scaledCall(input, 8), bright = scaledCall(input, 8);
    // Both calls have the same input and references of the same size, so the outputs can differ
    // only through the level measured in the reference.
    dark.reference = filled({8, 8}, {0.05f, 0.05f, 0.05f});
    bright.reference = filled({8, 8}, {0.9f, 0.9f, 0.9f});
    ASSERT_TRUE(effect.processImage(dark));
    ASSERT_TRUE(effect.processImage(bright));
    EXPECT_GT(maxAbsDiff(*dark.output, *bright.output), 1e-3f);
}

TEST(GlowEffect, PlanAndThresholds) {
    const auto p = GlowEffect::plan({1000, 600}, 1.0f, 2.0f);
    EXPECT_EQ(p.rho, 58.0f);
    // The factor is 512 / 1000, and sigma is rho scaled by it: 58 x 0.512 = 29.696. The blur
    // therefore covers the same part of the picture on the smaller mask.
    EXPECT_FLOAT_EQ(p.k, 0.512f);
    EXPECT_EQ(p.mask, (Size{512, 307}));
    EXPECT_NEAR(p.sigma, 29.696f, 1e-4f);
    // A side of 1 would shrink to 0, so the mask keeps the full size.
    EXPECT_EQ(GlowEffect::plan({1, 600}, 1.0f, 2.0f).mask, (Size{1, 600}));

    GlowEffect effect;
    setValue(effect, "Amount", 100);
    setValue(effect, "Brightness", -100);  // threshold 1: no glow at all
    const auto input = wideRange({40, 30});
    const auto out = runScaled(effect, input, 8);
    for (int64_t i = 0; i < input->area(); ++i) {
        const auto &in = input->data()[i], &o = out->data()[i];
        // Even with no glow this is not an exact copy: negative values come out as 0, while values
        // above 1 are kept.
        ASSERT_NEAR(o.r, std::max(in.r, 0.0f), 1e-5f);
        ASSERT_NEAR(o.b, std::max(in.b, 0.0f), 1e-5f);
    }
    // A bright picture glows; the excess above 1 rides on top unchanged.
    setValue(effect, "Brightness", 100);
    const auto bright = runScaled(effect, filled({40, 30}, {1.4f, 0.6f, 0.6f}), 8);
    // Red is clamped to 1, where the glow cannot raise it, and gets its excess of 0.4 back. Green
    // starts at 0.6 and has room to rise.
    EXPECT_NEAR(bright->at(20, 15).r, 1.4f, 1e-5f);
    EXPECT_GT(bright->at(20, 15).g, 0.6f);
}

TEST(FogFilterEffect, FullAmountGivesTheFogColour) {
    FogFilterEffect effect;
    setValue(effect, "Amount", 100);
    const auto black = runScaled(effect, filled({30, 20}, {0.0f, 0.0f, 0.0f}), 8);
    EXPECT_NEAR(black->at(15, 10).r, 0.802f, 1e-3f);
    setValue(effect, "FogType", 10);
    const auto grey = runScaled(effect, filled({30, 20}, {0.3f, 0.3f, 0.3f}), 8);
    // Contrast 0.95 around 0.5 turns 0.3 into 0.31; then 0.4 x 0.31 + 0.54.
    EXPECT_NEAR(grey->at(15, 10).g, 0.4f * 0.31f + 0.54f, 1e-4f);
    const auto high = runScaled(effect, filled({30, 20}, {3.0f, 3.0f, 3.0f}), 8);
    EXPECT_LE(high->at(15, 10).r, 1.0f);  // values above 1 are lost under the fog
}

TEST(DepthEffect, MapsAreComputedOncePerRegionSizeAndRadius) {
    DepthEffect effect;
    setValue(effect, "Amount", 100);
    setValue(effect, "Shadows Repair", 60);
    const auto input = textured({48, 32}, 0.0f, 1.2f);
    const auto layer = copyOf(input);
    const auto first = render(effect, input, layer, true, false, 8);
    const auto second = render(effect, input, layer, true, false, 8);
    // The counter covers the life of the effect, so 1 after two renders means that the second one
    // used the stored maps.
    EXPECT_EQ(effect.mapsComputed(), 1);
    EXPECT_EQ(effect.cache().size(), 1u);
    EXPECT_TRUE(sameBytes(*first, *second));
    // Another Smoothness gives another radius and so other maps.
    setValue(effect, "Smoothness", 80);
    render(effect, input, layer, true, false, 8);
    EXPECT_EQ(effect.mapsComputed(), 2);
    // An export computes every time and keeps nothing.
    render(effect, input, layer, true, true, 8);
    render(effect, input, layer, true, true, 8);
    EXPECT_EQ(effect.mapsComputed(), 4);
    // The export also drops what earlier renders had stored, since one entry was counted above.
    EXPECT_EQ(effect.cache().size(), 0u);
    // Without a layer input of its size it works on its own input and keeps nothing either.
    render(effect, input, nullptr, true, false, 8);
    EXPECT_EQ(effect.cache().size(), 0u);
    effect.clearCache();
}

TEST(DepthEffect, GreyBlurAndTheExcessAboveOne) {
    DepthEffect effect;
    EXPECT_EQ(findParameterByName(effect.getCurrentParameters(), "Shadows Repair")->defaultValue, 0.0f);
    setValue(effect, "Amount", 100);
    // Vividness -100 takes all colour out of the blurred copy, which lets the expected value below
    // use a single luminance.
    setValue(effect, "Vividness", -100);
    // A flat colour: the blur is flat, made grey, then overlaid by the sharp colour; the part
    // above 1 comes back on top.
    const PixelRGB<float> c{1.25f, 0.5f, 0.2f};
    const auto out = render(effect, filled({24, 16}, c), filled({24, 16}, c), false, false, 8);
    // Red enters as 1.0 because the input is clamped before the blur: 0.0228 + 0.299 + 0.2935
    // gives Y = 0.6153.
    const float Y = 0.114f * 0.2f + (0.299f * 1.0f + 0.587f * 0.5f);
    // Y is above 0.5, so the second branch applies. Red gives 1 - 0 = 1, plus the excess of 0.25;
    // green gives 1 - 2 x 0.3847 x 0.5 = 0.6153.
    const auto overlay = [&](float s) { return Y < 0.5f ? 2.0f * Y * s : 1.0f - 2.0f * (1.0f - Y) * (1.0f - s); };
    EXPECT_NEAR(out->at(12, 8).r, std::clamp(overlay(1.0f), 0.0f, 1.0f) + 0.25f, 1e-4f);
    EXPECT_NEAR(out->at(12, 8).g, std::clamp(overlay(0.5f), 0.0f, 1.0f), 1e-4f);
}

}  // namespace
