/*
 * Exercises an effect that steers four child effects from a single Amount and applies them by a
 * weight that fades from the top of the picture to the bottom. One test inspects the values handed
 * down to the children; the others render small pictures, two of them with the weight itself as
 * output. Layer settings supply the size and orientation that the fade depends on, so tests that
 * expect a fade set them before rendering.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <vexa/creative_effects/SkyEnhancerEffect.h>
#include <vexa/effects/EffectFactory.h>

#include "creative_effects/CreativeTestSupport.h"
#include "support/Capture.h"

namespace {

using namespace creativetest;
const char* const kId = "VEXASkyEnhancerEffect";

// Opens the children for inspection.
struct SkyProbe : SkyEnhancerEffect {
    float driven(size_t child, const char* name) { return childParameter(child, name)->value; }
};

class SkyEnhancer : public TuningTest {};

TEST_F(SkyEnhancer, AmountDrivesOneParameterOfEachChild) {
    auto made = EffectFactory::instance().makeEffectWithID(kId, nullptr);
    ASSERT_TRUE(made);
    const auto params = made->getCurrentParameters();
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].name, "Amount");
    EXPECT_FALSE(made->isNeedProcessing());

    SkyProbe sky;
    setValue(sky, "Amount", 100);
    EXPECT_TRUE(sky.isNeedProcessing());
    EXPECT_EQ(sky.distributeParameters(), 0);
    // A child's value is its coefficient times Amount / 100, so an Amount of 100 shows the
    // coefficients themselves, and 50 further down halves -60 to -30.
    EXPECT_FLOAT_EQ(sky.driven(0, "Highlights"), -60);
    EXPECT_FLOAT_EQ(sky.driven(1, "Amount"), 70);
    EXPECT_FLOAT_EQ(sky.driven(2, "Contrast"), 40);
    EXPECT_FLOAT_EQ(sky.driven(3, "sYellow"), 40);

    put(kId, "polarize_coefficient", 150);
    // The new coefficient reaches the child in two steps: the settings are read again, then the
    // values are distributed.
    sky.readSettings("");
    sky.distributeParameters();
    EXPECT_FLOAT_EQ(sky.driven(1, "Amount"), 100);  // clamped by the child's range
    setValue(sky, "Amount", 50);
    sky.distributeParameters();
    EXPECT_FLOAT_EQ(sky.driven(0, "Highlights"), -30);
    // A parameters context resets the effect's own list, not to the children's joined one.
    sky.setParametersContext(std::make_shared<EffectParametersContext>());
    ASSERT_EQ(sky.getCurrentParameters().size(), 1u);
}

TEST_F(SkyEnhancer, WithoutAdditionalSettingsTheWeightIsOneEverywhere) {
    put(kId, "show_intermediate_result", 1);
    SkyEnhancerEffect sky;
    setValue(sky, "Amount", 100);
    const ImageDataPtr out = runWrapped(sky, scene({40, 30}));
    for (int64_t i = 0; i < out->area(); ++i) ASSERT_EQ(out->data()[i], (PixelRGB<float>{1, 1, 1}));
}

TEST_F(SkyEnhancer, TheWeightFadesThroughTheMiddleThird) {
    put(kId, "show_intermediate_result", 1);
    SkyEnhancerEffect sky;
    setValue(sky, "Amount", 100);
    const Size size{30, 90};
    sky.setAdditionalSettings(layerSettings(size));
    const ImageDataPtr out = runWrapped(sky, scene(size));
    EXPECT_EQ(out->at(5, 0).r, 1.0f);
    EXPECT_EQ(out->at(5, 29).r, 1.0f);
    EXPECT_EQ(out->at(5, 61).r, 0.0f);
    EXPECT_EQ(out->at(5, 89).r, 0.0f);
    // In a height of 90 the fade covers rows 30 to 60, so row 45 is halfway: (60 - 45) / 30 = 0.5.
    EXPECT_NEAR(out->at(5, 45).r, 0.5f, 1e-5f);
    for (int y = 1; y < 90; ++y) ASSERT_LE(out->at(5, y).r, out->at(5, y - 1).r);

    // Turned a quarter (orientation 6), the picture's height is the view's width.
    sky.setAdditionalSettings(layerSettings({90, 30}, {}, 6));
    const ImageDataPtr turned = runWrapped(sky, scene({90, 30}));
    // The fade now runs along the stored x axis, so the two ends of one row differ; with the
    // orientation ignored they would be equal.
    EXPECT_NE(turned->at(0, 15).r, turned->at(89, 15).r);
}

TEST_F(SkyEnhancer, AnUntouchedHighlightStepDropsTheContrast) {
    put(kId, "verbose_level", 1);
    const ImageDataPtr black = filled({24, 16}, {0, 0, 0});
    auto render = [&](float contrast) {
        // Put before the effect is built, so that each render starts with its own coefficient.
        put(kId, "contrast_coefficient", contrast);
        SkyEnhancerEffect sky;
        setValue(sky, "Amount", 100);
        sky.setAdditionalSettings(layerSettings(black->size()));
        return runWrapped(sky, black);
    };
    vxtest::ConsoleCapture console;
    const ImageDataPtr with = render(40), without = render(0);
    const std::string text = console.text();
    EXPECT_NE(text.find("  Mask normalization coefficient: 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Applying Sky Enhancer effect on 24 x 16 image done!\n"), std::string::npos);
    // Black passes the highlight step unchanged, so contrast 40 and contrast 0 must give the same
    // bytes.
    EXPECT_TRUE(sameBytes(*with, *without));
}

TEST_F(SkyEnhancer, DeepensTheTopAndKeepsTheBottom) {
    SkyEnhancerEffect sky;
    setValue(sky, "Amount", 100);
    const Size size{48, 60};
    sky.setAdditionalSettings(layerSettings(size));
    const ImageDataPtr input = scene(size);
    const ImageDataPtr out = runWrapped(sky, input);
    // The bottom row has weight 0 and must equal the input exactly. Row 2, checked below, lies in
    // the top third, where the weight is 1.
    for (int x = 0; x < 48; ++x) ASSERT_EQ(out->at(x, 59), input->at(x, 59));
    float changed = 0;
    for (int x = 0; x < 48; ++x) changed = std::max(changed, std::fabs(out->at(x, 2).b - input->at(x, 2).b));
    EXPECT_GT(changed, 1e-3f);
}

}  // namespace
