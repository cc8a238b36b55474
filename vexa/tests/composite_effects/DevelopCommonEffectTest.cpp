/*
 * Checks two composite effects from the outside: the parameter list each one exposes, and the
 * picture it makes from a generated scene. The chain test repeats the composite's work with single
 * effects, feeding each output into the next step, and compares the two final pictures. Effects
 * made by the factory are asked about their parameters, while locally constructed ones do the
 * processing.
 */
#include <gtest/gtest.h>

#include <vexa/colour_effects/WhiteBalanceEffect.h>
#include <vexa/composite_effects/DevelopCommonEffect.h>
#include <vexa/composite_effects/HDRBasicCommonEffect.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/tone_effects/ContrastEffect.h>
#include <vexa/tone_effects/ExposureEffect.h>

#include "../tone_effects/ToneTestSupport.h"

namespace {

using namespace tonetest;

TEST(DevelopCommonEffect, JoinsTheChildrenParametersInOrder) {
    const auto effect = EffectFactory::instance().makeEffectWithID("VEXADevelopCommonEffectID", nullptr);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->id(), "VEXADevelopCommonEffectID");
    const char* names[] = {"Temperature", "Tint", "Exposure", "Highlights", "Shadows", "Smart Tone", "Contrast"};
    const auto list = effect->getDefaultParameters();
    // Must stay an ASSERT: the loop below indexes seven entries, and a shorter list would be read
    // past its end.
    ASSERT_EQ(list.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(list[i].name, names[i]);
        EXPECT_EQ(list[i].minValue, -100);
        EXPECT_EQ(list[i].maxValue, 100);
        EXPECT_EQ(list[i].defaultValue, 0);
    }
    // Nothing has been set yet, so all seven values sit at 0 and the composite has no work to
    // report.
    EXPECT_FALSE(effect->isNeedProcessing());
}

// White balance runs first, then exposure, then (after the two idle children) contrast.
TEST(DevelopCommonEffect, RunsTheChangedChildrenInChainOrder) {
    const auto input = scene({32, 24}, 0.8f);
    DevelopCommonEffect composite;
    setValue(composite, "Temperature", 30);
    setValue(composite, "Exposure", 25);
    setValue(composite, "Contrast", -40);
    EXPECT_TRUE(composite.isNeedProcessing());
    EffectCallContext ctx = callFor(input);
    ASSERT_TRUE(composite.processImageWrapper(ctx));

    WhiteBalanceEffect wb;
    setValue(wb, "Temperature", 30);
    ExposureEffect exposure;
    setValue(exposure, "Exposure", 25);
    ContrastEffect contrast;
    setValue(contrast, "Contrast", -40);
    EffectCallContext step = callFor(input);
    // Each single step gets the same image as the composite's context, so a step that consults it
    // sees no difference between the two routes.
    step.image = ctx.image;
    ASSERT_TRUE(wb.processImage(step));
    // White balance has already run on the input; the remaining two follow in this order. Swapping
    // them would compare against a different chain.
    for (Effect* e : {static_cast<Effect*>(&exposure), static_cast<Effect*>(&contrast)}) {
        EffectCallContext next = callFor(step.output);
        next.image = ctx.image;
        ASSERT_TRUE(e->processImage(next));
        // The whole context is carried over, so its output feeds the next turn and, after the last
        // one, is the final picture.
        step = next;
    }
    EXPECT_LT(maxAbsDiff(*ctx.output, *step.output), 1e-5f);
}

TEST(HDRBasicCommonEffect, ParametersAndARunOfEveryChild) {
    const auto made = EffectFactory::instance().makeEffectWithID("VEXAHDRBasicCommonEffectID", nullptr);
    ASSERT_NE(made, nullptr);
    const char* names[] = {"Exposure", "Contrast", "Smart Tone", "Highlights", "Highlights Color",
                           "Shadows",  "Whites",   "Blacks",     "Temperature", "Tint"};
    const auto list = made->getDefaultParameters();
    ASSERT_EQ(list.size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(list[i].name, names[i]);

    const auto input = scene({40, 24}, 1.2f);
    HDRBasicCommonEffect composite;
    EffectCallContext idle = callFor(input);
    ASSERT_TRUE(composite.processImageWrapper(idle));
    // With every parameter at its default the wrapper still has to deliver an output, and one that
    // matches the input to within 1e-4.
    EXPECT_LT(maxAbsDiff(*idle.output, *input), 1e-4f);
    // Nine of the ten names are tried; "Highlights Color" is left out.
    for (const char* name : {"Exposure", "Contrast", "Smart Tone", "Highlights", "Shadows", "Whites", "Blacks",
                             "Temperature", "Tint"}) {
        // A new composite per name keeps the parameters apart: any change comes from this one
        // value. The threshold of 1e-3 is ten times the idle tolerance above, so rounding alone
        // can't pass for an effect.
        HDRBasicCommonEffect one;
        setValue(one, name, 50);
        EffectCallContext ctx = callFor(input);
        ASSERT_TRUE(one.processImageWrapper(ctx)) << name;
        EXPECT_GT(maxAbsDiff(*ctx.output, *input), 1e-3f) << name;
    }
}

}  // namespace
