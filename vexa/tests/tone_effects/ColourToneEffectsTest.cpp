/*
 * Drives the tone and colour effects through small synthetic pictures and compares the output
 * pixels with worked-out values, or byte for byte where an effect must pass its input. A test sets
 * parameters by name with setValue, then calls run, or fills an EffectCallContext itself when it
 * needs a reference picture or the returned status. Several effects expose counters for the tables
 * and curves they build; these counts grow over the life of one effect object, so the order of
 * runs and parameter changes inside such a test matters.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <vexa/effects/EffectFactory.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/RobustLevels.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/tone_effects/AdjustableGraduatedEffect.h>
#include <vexa/tone_effects/AutoCTEffect.h>
#include <vexa/tone_effects/BrillianceWarmthEffect.h>
#include <vexa/tone_effects/ContrastAutoEffect.h>
#include <vexa/tone_effects/ContrastColorRangeEffect.h>
#include <vexa/tone_effects/DodgeBurnEffect.h>
#include <vexa/tone_effects/HighKeyEffect.h>

#include "ToneTestSupport.h"

namespace {

using namespace tonetest;

// Each identifier goes to the factory and must come back as the id of the object it made. The last
// two names are reached only through the factory here. The ASSERT stops the test before a null
// pointer would be dereferenced.
TEST(ToneEffectsII, EveryIdentifierMakesItsEffect) {
    for (const char* id : {"VEXAContrastAutoEffect", "VEXAAutoCTEffect", "VEXABrillianceWarmthEffect", "VEXADodgeBurnEffect", "VEXAContrastColorRangeEffect", "VEXAHighKeyEffect", "VEXAAdjustableGraduatedEffect",
                           "VEXADynamicContrastEffect", "VEXAVantixAIExpertEffect"}) {
        const auto e = EffectFactory::instance().makeEffectWithID(id, nullptr);
        ASSERT_TRUE(e) << id;
        EXPECT_EQ(e->id(), id);
    }
}

TEST(ContrastAutoEffect, StretchesBetweenTheRobustLevels) {
    // The reference spreads its levels over 0.2 .. 0.8.
    auto reference = std::make_shared<ImageData>(Size{1000, 1}, ImageDataColorProfileType_sRGB);
    // Index 0 gives 0.2 and index 999 gives 0.8, in even steps between.
    for (int i = 0; i < 1000; ++i) {
        const float v = 0.2f + 0.6f * float(i) / 999.0f;
        reference->data()[i] = {v, v, v};
    }
    // The levels are measured rather than assumed to be 0.2 and 0.8, so the expectations below
    // don't depend on how the helper treats the extremes.
    const auto [lo, hi] = min_max_value_filtered_rgb(&reference->data()->r, 1000, 1, 0.9999);
    ASSERT_LT(lo, hi);
    ContrastAutoEffect effect;
    setValue(effect, "ContrastAuto", 100);
    // At full strength the stretch is linear: lo goes to 0, hi to 1, and the value halfway between
    // them to 0.5.
    const auto in = greys({lo, hi, 0.5f * (lo + hi)});
    EffectCallContext ctx = callFor(in);
    ctx.reference = reference;
    ASSERT_TRUE(effect.processImage(ctx));
    EXPECT_NEAR(ctx.output->data()[0].g, 0.0f, 1e-3f);
    EXPECT_NEAR(ctx.output->data()[1].g, 1.0f, 1e-3f);
    EXPECT_NEAR(ctx.output->data()[2].g, 0.5f, 1e-3f);

    // A black picture has no range: the input passes instead of a division by zero.
    const auto black = filled({8, 8}, {0, 0, 0});
    EXPECT_TRUE(sameBytes(*run(effect, black), *black));
}

TEST(AutoCTEffect, CorrectsOnlyAStrongCastAndMixesByOpacity) {
    const auto in = scene({32, 16}, 0.8f);
    const auto orange = filled({16, 16}, {0.9f, 0.45f, 0.12f});
    // The cast is judged on the reference while the correction is applied to the scene, so one
    // input can be tried against different references. A new effect per call keeps the results
    // independent of each other.
    auto corrected = [&](float opacity, ImageDataPtrConst reference) {
        AutoCTEffect effect;
        setValue(effect, "Opacity", opacity);
        EffectCallContext ctx = callFor(in);
        ctx.reference = std::move(reference);
        EXPECT_TRUE(effect.processImage(ctx));
        return ctx.output;
    };
    const auto full = corrected(100, orange), half = corrected(50, orange);
    // If the correction did nothing, full and input would be equal and the halfway check below
    // would hold trivially.
    ASSERT_GT(maxAbsDiff(*full, *in), 0.01f);
    for (int64_t i = 0; i < in->area(); ++i) {
        // Opacity 50 is the plain average of input and full correction: 0.4 corrected to 0.6 gives
        // 0.5.
        EXPECT_NEAR(half->data()[i].r, 0.5f * (full->data()[i].r + in->data()[i].r), 1e-5f);
        EXPECT_NEAR(half->data()[i].b, 0.5f * (full->data()[i].b + in->data()[i].b), 1e-5f);
    }
    // A neutral reference needs no correction at any opacity.
    const auto grey = filled({16, 16}, {0.5f, 0.5f, 0.5f});
    EXPECT_TRUE(sameBytes(*corrected(100, grey), *in));
}

TEST(BrillianceWarmthEffect, CopiesAtZeroWarmsAndReusesItsTable) {
    const auto in = scene({32, 16}, 1.3f);
    BrillianceWarmthEffect effect;
    // With its parameters untouched the effect copies the picture and doesn't even fill its table.
    EXPECT_TRUE(sameBytes(*run(effect, in), *in));
    EXPECT_EQ(effect.tableFills(), 0);

    // Positive warmth gives the lower temperature: 0.5 yields 4875, while -0.25 yields 8593.75.
    EXPECT_FLOAT_EQ(BrillianceWarmthEffect::targetTemperature(0.5f), 4875.0f);
    EXPECT_FLOAT_EQ(BrillianceWarmthEffect::targetTemperature(-0.25f), 8593.75f);

    setValue(effect, "Warmth", 100);
    // Index 1 serves the lightness and tint checks, index 2 the part above 1.
    const auto greyIn = greys({0.3f, 0.5f, 1.4f});
    const auto warm = run(effect, greyIn);
    float L0, a0, b0, L1, a1, b1;
    Rgb2Lab(&L0, &a0, &b0, 0.5f, 0.5f, 0.5f);
    Rgb2Lab(&L1, &a1, &b1, warm->data()[1].r, warm->data()[1].g, warm->data()[1].b);
    EXPECT_NEAR(L1 / L0, 1.0714286f, 5e-3f);
    EXPECT_GT(warm->data()[1].r, warm->data()[1].b);
    // Above 1 the clamped part is added back unchanged.
    const auto one = run(effect, greys({1.0f}));
    // 1.4 is the clamped 1.0 plus 0.4, so its result must exceed the result for 1.0 by exactly
    // that remainder.
    EXPECT_NEAR(warm->data()[2].r - one->data()[0].r, 0.4f, 1e-5f);
    run(effect, in);
    // Three runs on different pictures at the same settings share one fill; the table depends on
    // the parameters, so changing Vividness below forces the second.
    EXPECT_EQ(effect.tableFills(), 1);
    setValue(effect, "Vividness", 40);
    run(effect, in);
    EXPECT_EQ(effect.tableFills(), 2);
}

TEST(BrillianceWarmthEffect, VividnessStepFollowsTheHardLight) {
    PixelRGB<float> p{0.6f, 0.4f, 0.2f};
    PixelRGB<float> q = p;
    vividnessFunction(q, 0.0f);
    EXPECT_EQ(q.r, p.r);
    // The luma weights are 0.3, 0.59 and 0.11, so red minus luma leaves 0.7 of red: 0.42 - 0.236 -
    // 0.022 = 0.162. That makes h = 0.338 * 2 * -0.4 + 1 = 0.7296.
    const float d = 0.7f * 0.6f - 0.59f * 0.4f - 0.11f * 0.2f;  // red's distance from the luma
    const float h = (0.5f - d) * 2.0f * (0.6f - 1.0f) + 1.0f;
    vividnessFunction(q, 1.0f);
    EXPECT_NEAR(q.r, h, 1e-6f);
    PixelRGB<float> away = p;
    vividnessFunction(away, -1.0f);
    // A negative step goes the same distance the other way: 0.6 + (0.6 - 0.7296) = 0.4704.
    EXPECT_NEAR(away.r, std::clamp(0.6f + (0.6f - h), 0.0f, 1.0f), 1e-6f);
}

TEST(ContrastColorRangeEffect, CopiesAtZeroBuildsOnceAndAddsTheClampedPartBack) {
    const auto in = scene({32, 16}, 1.2f);
    ContrastColorRangeEffect effect;
    // Brightness alone has no effect while Color Contrast is at its default: the picture is copied
    // and no table is built.
    setValue(effect, "Brightness", 40);
    EXPECT_TRUE(sameBytes(*run(effect, in), *in));
    EXPECT_EQ(effect.tableBuilds(), 0);

    setValue(effect, "Color Contrast", 80);
    setValue(effect, "Hue", 240);
    const auto first = run(effect, in);
    run(effect, in);
    EXPECT_EQ(effect.tableBuilds(), 1);
    EXPECT_GT(maxAbsDiff(*first, *in), 0.01f);
    setValue(effect, "Brightness", 10);
    run(effect, in);
    EXPECT_EQ(effect.tableBuilds(), 2);

    // Values outside 0..1 are compared with the result at the nearest end: 1.3 with that of 1.0
    // plus 0.3, -0.2 with that of 0.0 minus 0.2.
    const auto edge = run(effect, greys({1.0f, 1.3f, 0.0f, -0.2f}));
    EXPECT_NEAR(edge->data()[1].r, edge->data()[0].r + 0.3f, 1e-5f);
    EXPECT_NEAR(edge->data()[3].r, edge->data()[2].r - 0.2f, 1e-5f);

    // Full strength at 240 degrees: P = 2 squared, then to the power 1.5; N = 0.28 at the opposite hue.
    float q = 0;
    EXPECT_NEAR(ContrastColorRangeEffect::hueMultiplier(240, 1, 0.5f, 240, 100, q), 8.0f, 1e-4f);
    EXPECT_EQ(q, 1.0f);
    // Hue 240 lies 180 degrees from the chosen 60. 0.7 * 0.28 = 0.196, which to the power 1.5 is
    // about 0.087. The last argument is an output and is overwritten by this call.
    EXPECT_NEAR(ContrastColorRangeEffect::hueMultiplier(240, 1, 0.5f, 60, 100, q), std::pow(0.7f * 0.28f, 1.5f), 1e-5f);
    EXPECT_EQ(q, 0.8f);
    EXPECT_EQ(ContrastColorRangeEffect::hueMultiplier(120, 0, 0.5f, 240, 100, q), 1.0f);  // grey: no change
    // Blue at the chosen hue is brightened, yellow at the opposite hue darkened.
    const auto blue = ContrastColorRangeEffect::colourFunction({0.1f, 0.1f, 0.6f}, 240, 100, 1, 1);
    const auto yellow = ContrastColorRangeEffect::colourFunction({0.5f, 0.5f, 0.1f}, 240, 100, 1, 1);
    EXPECT_GT(blue.b, 0.7f);
    EXPECT_LT(yellow.r, 0.5f);
}

TEST(HighKeyEffect, AmountZeroPassesGreyAtSaturationZeroAndCurvesFollowTheirValue) {
    const auto in = scene({48, 32});
    HighKeyEffect effect;
    setValue(effect, "Glow", 80);
    EXPECT_TRUE(sameBytes(*run(effect, in), *in));
    // The first run builds five curves although the picture passes unchanged, so later counts
    // start from 5. Glow adds none below, while Amount and Blacks add one each.
    EXPECT_EQ(effect.curveBuilds(), 5);

    setValue(effect, "Amount", 100);
    const auto lit = run(effect, in);
    EXPECT_GT(maxAbsDiff(*lit, *in), 0.01f);
    EXPECT_EQ(effect.curveBuilds(), 6);  // the gain curve follows the amount
    setValue(effect, "Glow", 10);
    run(effect, in);
    EXPECT_EQ(effect.curveBuilds(), 6);
    setValue(effect, "Blacks", 70);
    run(effect, in);
    EXPECT_EQ(effect.curveBuilds(), 7);

    // Without saturation, glow, dynamic and standard high key the result is pass 1's grey.
    for (const auto& [name, value] : {std::pair{"Saturation", 0.0f}, {"Glow", 0.0f}, {"Dynamic High Key", 0.0f},
                                      {"Standard High Key", 0.0f}})
        setValue(effect, name, value);
    // Amount is still 100 and Blacks 70 from above; the grey comes from Saturation 0, not from the
    // effect being idle.
    const auto grey = run(effect, in);
    for (int64_t i = 0; i < grey->area(); ++i) {
        ASSERT_NEAR(grey->data()[i].r, grey->data()[i].g, 1e-5f);
        ASSERT_NEAR(grey->data()[i].b, grey->data()[i].g, 1e-5f);
    }
}

TEST(AdjustableGraduatedEffect, HardEdgeRotationAndOneSidedRefill) {
    const auto in = filled({10, 10}, {0.4f, 0.4f, 0.4f});
    // The additional settings carry the picture size and region the effect needs to place its
    // line. Blend 0 makes the edge hard, and the opposite exposures make the two sides easy to
    // tell apart.
    auto setup = [](AdjustableGraduatedEffect& e) {
        auto ts = std::make_shared<ImageTransformSettings>();
        ts->size = {10, 10};
        ts->roi = RectF{0, 0, 10, 10};
        auto extra = std::make_shared<EffectAdditionalSettings>();
        extra->transformSettings = ts;
        e.setAdditionalSettings(extra);
        setValue(e, "Blend", 0);
        setValue(e, "ExposureT", 100);
        setValue(e, "ExposureB", -100);
    };
    for (const float rotation : {0.0f, 180.0f}) {
        AdjustableGraduatedEffect e;
        setup(e);
        setValue(e, "Rotation", rotation);
        const auto out = run(e, in);
        // In a picture 10 high the line runs through row 5, so rows 4, 5 and 8 sample above, on
        // and below it. Rotating by 180 degrees swaps the brightened and darkened sides.
        const float above = out->at(3, 4).g, onLine = out->at(3, 5).g, below = out->at(3, 8).g;
        if (rotation == 0) {
            EXPECT_EQ(onLine, below);  // the line itself counts as bottom
            EXPECT_GT(above, 0.45f);
            EXPECT_LT(below, 0.35f);
        } else {
            EXPECT_LT(above, 0.35f);
            EXPECT_GT(below, 0.45f);
        }
    }
    AdjustableGraduatedEffect e;
    setup(e);
    run(e, in);
    EXPECT_EQ(e.topFills(), 1);
    EXPECT_EQ(e.bottomFills(), 1);
    // Only a top parameter changes, so only the top side is filled again; the second run after it
    // reuses both sides.
    setValue(e, "VibranceT", 40);
    run(e, in);
    run(e, in);
    EXPECT_EQ(e.topFills(), 2);
    EXPECT_EQ(e.bottomFills(), 1);
}

TEST(DodgeBurnEffect, ReportsItsSettingsAndPassesThePicture) {
    DodgeBurnEffect effect;
    EXPECT_FALSE(effect.isNeedProcessing());
    const auto in = scene({8, 4});
    EffectCallContext ctx = callFor(in);
    // The stream's muted flag outlives this test, so it is lifted only for the capture and set
    // again afterwards.
    zaze::cout.muted = false;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(effect.processImage(ctx));
    setValue(effect, "Amount", 50);
    EffectCallContext again = callFor(in);
    effect.processImage(again);
    const std::string text = testing::internal::GetCapturedStdout();
    zaze::cout.muted = true;
    // Each processImage call writes one line, even though the effect reports no need for
    // processing. Amount is printed as a fraction: 1.000 by default, 0.500 for 50.
    EXPECT_EQ(text,
              "DodgeBurn amount:1.000 x:0.000 y:0.000 R:0.000 S:0.000 \n"
              "DodgeBurn amount:0.500 x:0.000 y:0.000 R:0.000 S:0.000 \n");
    EXPECT_TRUE(sameBytes(*ctx.output, *in));
}

}  // namespace
