#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <vexa/color/ColorTransform.h>
#include <vexa/colour_effects/ColorBalanceEffect.h>
#include <vexa/colour_effects/SmartContrastEffect.h>
#include <vexa/effects/EffectFactory.h>

#include "ColourTestSupport.h"

namespace {

using namespace colourtest;

TEST(SmartContrastEffect, DefaultsKeepThePicture) {
    SmartContrastEffect effect;
    const auto in = workingRow({{0.1f, 0.5f, 0.9f}, {0.33f, 0.2f, 0.75f}, {1.5f, -0.2f, 0.4f}});
    EXPECT_LT(maxAbsDiff(*run(effect, in), *in), 1e-5f);
}

TEST(SmartContrastEffect, PivotsAndGainsOfTheThreeRanges) {
    struct Case {
        float H, MH;
        float pH, gH;
    };
    // MiddleH maps -100..100 to 0..1: 0 is 0.5.
    for (const Case c : {Case{1, 0.5f, 1, 1.7f}, Case{1, 1, 1, 2.4f}, Case{1, 0, 0, 1.7f}, Case{0, 0.5f, 1, 1}}) {
        const auto k = SmartContrastEffect::curves(c.H, c.MH, 0, 0.5f, 0, 0.5f);
        EXPECT_NEAR(k.pH, c.pH, 1e-6f);
        EXPECT_NEAR(k.gH, c.gH, 1e-6f);
    }
    const auto shadows = SmartContrastEffect::curves(0, 0.5f, 0, 0.5f, 1, 0.0f);
    EXPECT_EQ(shadows.pS, 0.0f);
    EXPECT_NEAR(shadows.gS, 2.0f, 1e-6f);  // MiddleS at its least doubles the shadow amount
    const auto raised = SmartContrastEffect::curves(0, 0.5f, 0, 0.5f, 1, 1.0f);
    EXPECT_EQ(raised.pS, 1.0f);
    EXPECT_NEAR(raised.gS, 1.5f, 1e-6f);

    // Midtone contrast spreads colours about mid-grey; the excess over 1 passes through.
    SmartContrastEffect effect;
    setValue(effect, "Midtones", 100);
    const float dark = 12 / 32.0f, light = 20 / 32.0f;  // on the grid: looked up exactly
    const auto out = run(effect, workingRow({{dark, dark, dark}, {light, light, light}, {1.5f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}}));
    const auto k = SmartContrastEffect::curves(0, 0.5f, 1, 0.5f, 0, 0.5f);
    EXPECT_NEAR(out->data()[0].g, SmartContrastEffect::contrast({dark, dark, dark}, k).g, 1e-6f);
    EXPECT_LT(out->data()[0].g, dark - 0.02f);
    EXPECT_GT(out->data()[1].g, light + 0.02f);
    EXPECT_NEAR(out->data()[2].r - out->data()[3].r, 0.5f, 1e-6f);
    EXPECT_EQ(effect.tableRefills(), 1u);
    run(effect, out);
    EXPECT_EQ(effect.tableRefills(), 1u);
    setValue(effect, "MiddleM", 30);
    run(effect, out);
    EXPECT_EQ(effect.tableRefills(), 2u);
}

ColorBalanceEffect::Levels levelsOf(std::vector<std::pair<int, float>> values) {
    // Rows: shadows, midtones, highlights. (GCC 12's bounds check misreads a subscript of a
    // conditional over three arrays as index -1.)
    float ranges[3][3] = {};
    for (auto [at, v] : values) ranges[at / 3][at % 3] = v;
    return ColorBalanceEffect::levels(ranges[0], ranges[1], ranges[2]);
}

enum { SRed, SGreen, SBlue, MRed, MGreen, MBlue, HRed, HGreen, HBlue };

TEST(ColorBalanceEffect, SlidersBecomeBlackWhiteAndGammaPerChannel) {
    auto shadows = levelsOf({{SRed, 50}});
    EXPECT_EQ(shadows.lo[0], 0.0f);
    EXPECT_NEAR(shadows.lo[1], 0.19608f, 1e-5f);
    EXPECT_NEAR(shadows.lo[2], 0.19608f, 1e-5f);
    for (float hi : shadows.hi) EXPECT_EQ(hi, 1.0f);
    for (float g : shadows.gamma) EXPECT_EQ(g, 1.0f);
    EXPECT_NEAR(levelsOf({{HRed, 50}}).hi[0], 0.80392f, 1e-5f);
    const auto cooled = levelsOf({{HRed, -50}});
    EXPECT_EQ(cooled.hi[0], 1.0f);
    EXPECT_NEAR(cooled.hi[1], 0.80392f, 1e-5f);
    EXPECT_NEAR(cooled.hi[2], 0.80392f, 1e-5f);

    struct Case {
        float mRed, red, others;
    };
    for (const Case c : {Case{-100, 1.4286f, 0.7092f}, Case{-50, 1.1905f, 0.8475f}, Case{100, 0.7092f, 1.4286f}}) {
        const auto l = levelsOf({{MRed, c.mRed}});
        EXPECT_NEAR(l.gamma[0], c.red, 1e-4f) << c.mRed;
        EXPECT_NEAR(l.gamma[1], c.others, 1e-4f) << c.mRed;
        EXPECT_NEAR(l.gamma[2], c.others, 1e-4f) << c.mRed;
    }
    // Midtones are whole numbers; shadows keep their fraction.
    for (float g : levelsOf({{MRed, 0.9f}}).gamma) EXPECT_EQ(g, 1.0f);
    EXPECT_GT(levelsOf({{SRed, 0.9f}}).lo[1], 0.0f);
    // One value on all three channels of a range cancels out.
    for (float v : {50.0f, -50.0f}) {
        const auto s = levelsOf({{SRed, v}, {SGreen, v}, {SBlue, v}});
        const auto h = levelsOf({{HRed, v}, {HGreen, v}, {HBlue, v}});
        const auto m = levelsOf({{MRed, v}, {MGreen, v}, {MBlue, v}});
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(s.lo[c], 0.0f);
            EXPECT_EQ(h.hi[c], 1.0f);
            EXPECT_EQ(m.gamma[c], 1.0f);
        }
    }
}

TEST(ColorBalanceEffect, NeutralAtDefaultsAndRebuiltOnlyForNewLevels) {
    // Colours of little chroma stay inside sRGB, where the neutral table is the identity.
    const cmsHTRANSFORM toWorking = vexa::createSRgbKelvraTransformFloat();
    std::vector<PixelRGB<float>> colours;
    for (PixelRGB<float> s : {PixelRGB<float>{0.5f, 0.45f, 0.4f}, {0.6f, 0.6f, 0.6f}, {0.4f, 0.5f, 0.55f}}) {
        PixelRGB<float> c;
        cmsDoTransform(toWorking, &s, &c, 1);
        colours.push_back(c);
    }
    cmsDeleteTransform(toWorking);
    colours.push_back({1.5f, 1.0f, 1.0f});
    colours.push_back({1.0f, 1.0f, 1.0f});
    const auto in = workingRow(colours);
    ColorBalanceEffect effect;
    const auto out = run(effect, in);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(out->data()[i].r, in->data()[i].r, 4e-3f);
        EXPECT_NEAR(out->data()[i].b, in->data()[i].b, 4e-3f);
    }
    EXPECT_NEAR(out->data()[3].r - out->data()[4].r, 0.5f, 1e-6f);
    // At its defaults the picture passes through as it is, HDR light included, and no table is
    // made for it (the table clipped light above 1 and moved the rest by its steps).
    for (size_t i = 0; i < colours.size(); ++i) {
        EXPECT_EQ(out->data()[i].r, in->data()[i].r) << i;
        EXPECT_EQ(out->data()[i].g, in->data()[i].g) << i;
        EXPECT_EQ(out->data()[i].b, in->data()[i].b) << i;
    }
    run(effect, in);
    EXPECT_EQ(effect.tableRefills(), 0u);

    // Lifting the red shadows darkens green and blue in the shadows.
    setValue(effect, "SRed", 50);
    const auto warm = run(effect, in);
    EXPECT_EQ(effect.tableRefills(), 1u);
    EXPECT_LT(warm->data()[1].g, out->data()[1].g - 0.05f);
    EXPECT_TRUE(dynamic_cast<ColorBalanceEffect*>(
        EffectFactory::instance().makeEffectWithID("VEXAColorBalanceEffect", nullptr).get()));
    EXPECT_TRUE(dynamic_cast<SmartContrastEffect*>(
        EffectFactory::instance().makeEffectWithID("VEXASmartContrastEffect", nullptr).get()));
}

TEST(ColorBalanceEffect, TransferCurves) {
    EXPECT_NEAR(vexa::ShadowsPosTransform(0.125f), 0.25f, 1e-5f);
    EXPECT_NEAR(vexa::ShadowsNegTransform(1.0f), 156.0f / 156.0f, 1e-5f);
    EXPECT_EQ(vexa::MidtonesPosTransform(0.0f), 0.0f);
    EXPECT_NEAR(vexa::MidtonesPosTransform(0.25f), 0.5f, 1e-6f);
    EXPECT_NEAR(vexa::MidtonesNegTransform(0.5f), 0.25f, 1e-6f);
    EXPECT_NEAR(vexa::HighlightsPosTransform(0.125f), 0.35f, 1e-5f);
    EXPECT_NEAR(vexa::HighlightsNegTransform(0.25f), 0.125f, 1e-6f);
}

}  // namespace
