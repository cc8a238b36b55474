/*
 * Checks the hue, saturation and lightness controls of ChannelsEffect on colours built from a hue
 * and measured by converting back. Single-row pictures keep input and output pixels paired by
 * index. The tests cover what a control changes, what it must leave alone, such as greys and light
 * outside 0..1, and when the table is filled again.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/colour_effects/ChannelsEffect.h>
#include <vexa/imaging/ColorConversions.h>

#include "ColourTestSupport.h"

namespace {

using namespace colourtest;

// Saturation and intensity have fixed defaults, so colours made from a hue alone differ in nothing
// else.
PixelRGB<float> ofHue(float h, float s = 0.5f, float i = 0.4f) {
    PixelRGB<float> c;
    Hsi2Rgb(&c.r, &c.g, &c.b, h, s, i);
    return c;
}

float hueOf(const PixelRGB<float>& c) {
    float h, s, i;
    Rgb2Hsi(&h, &s, &i, c.r, c.g, c.b);
    return h;
}

TEST(ChannelsEffect, DefaultsLeaveColoursAlone) {
    ChannelsEffect effect;
    EXPECT_EQ(effect.id(), "VEXAChannelsEffect");
    const auto params = effect.getDefaultParameters();
    // Three groups of eight, for h, s and l: hRed is 0, sRed is 8 and lMagenta is 23. The count is
    // asserted first because the fixed indices below rely on it.
    ASSERT_EQ(params.size(), 24u);
    EXPECT_EQ(params[0].name, "hRed");
    EXPECT_EQ(params[8].name, "sRed");
    EXPECT_EQ(params[23].name, "lMagenta");
    const auto input = scene({40, 30}, 0.9f);
    EXPECT_LT(maxAbsDiff(*run(effect, input), *input), 3e-3f);
}

// The red hue control falls from a full 30-degree turn at hue 0 to half at the boundary with
// orange and to nothing at orange's centre.
TEST(ChannelsEffect, RedHueControlBlendsAlongTheCircle) {
    struct Case {
        float hue, turned;
    };
    // The turn is 30 degrees times a weight. Hue 15 has weight 0.75 and moves by 22.5 to 37.5; hue
    // 30 has 0.5 and moves to 45. Hue 347 lies halfway up the 26 degrees below red, so it also has
    // 0.75 and ends at 369.5, which is 9.5.
    const Case cases[] = {{0, 30}, {15, 37.5f}, {30, 45}, {39, 39}, {180, 180}, {347, 347 + 30 * (0.5f + 0.5f * 13 / 26)}};
    ChannelsEffect effect;
    setValue(effect, "hRed", 100);
    std::vector<PixelRGB<float>> in;
    for (const Case& c : cases) in.push_back(ofHue(c.hue));
    const auto out = run(effect, row(in));
    for (size_t i = 0; i < in.size(); ++i) {
        float want = std::fmod(cases[i].turned, 360.0f);
        float diff = std::fabs(hueOf(out->data()[i]) - want);
        // Distance on the circle: 359.5 and 0.5 are 1 degree apart, not 359.
        diff = std::min(diff, 360 - diff);
        EXPECT_LT(diff, 1.5f) << cases[i].hue;
    }
}

TEST(ChannelsEffect, GreysAndWhiteIgnoreTheControls) {
    ChannelsEffect effect;
    auto list = effect.getCurrentParameters();
    // Neighbouring controls get opposite extremes, so any influence on a grey would be large.
    for (size_t i = 0; i < list.size(); ++i) list[i].setValue(i % 2 ? 100.0f : -100.0f);
    effect.setParameters(list);
    const std::vector<PixelRGB<float>> greys = {{0, 0, 0}, {0.25f, 0.25f, 0.25f}, {0.7f, 0.7f, 0.7f}, {1, 1, 1}};
    const auto out = run(effect, row(greys));
    for (size_t i = 0; i < greys.size(); ++i) {
        EXPECT_NEAR(out->data()[i].r, greys[i].r, 2e-3f) << i;
        EXPECT_NEAR(out->data()[i].g, out->data()[i].r, 1e-5f) << i;
        EXPECT_NEAR(out->data()[i].b, out->data()[i].r, 1e-5f) << i;
    }
    for (float value : {-100.0f, 100.0f}) {
        ChannelsEffect light;
        setValue(light, "lRed", value);
        // The pixel is copied, because the picture returned by run is gone after this statement.
        const auto white = run(light, row({{1, 1, 1}}))->data()[0];
        EXPECT_NEAR(white.r, 1.0f, 1e-5f);
        EXPECT_NEAR(white.b, 1.0f, 1e-5f);
    }
}

TEST(ChannelsEffect, RedLightnessDarkensAndBrightensRed) {
    float level[2];
    for (int k = 0; k < 2; ++k) {
        ChannelsEffect effect;
        setValue(effect, "lRed", k ? 100.0f : -100.0f);
        // Not fully saturated, so that brightening is not clipped away by the channel clamp.
        const auto o = run(effect, row({{0.6f, 0.2f, 0.2f}}))->data()[0];
        // The input averages 1/3, so the limits 0.3 and 0.35 lie on either side of it.
        level[k] = (o.r + o.g + o.b) / 3;
        EXPECT_NEAR(o.g, o.b, 1e-3f);  // still hue 0
    }
    EXPECT_LT(level[0], 0.3f);
    EXPECT_GT(level[1], 0.35f);
}

TEST(ChannelsEffect, KeepsTheExcessOutsideTheUnitRange) {
    ChannelsEffect effect;
    setValue(effect, "sBlue", 60);
    setValue(effect, "hAqua", -40);
    // The second colour is the first clamped to 0..1. Their outputs must differ by just the parts
    // cut off, -0.2 in red and 0.3 in blue.
    const auto out = run(effect, row({{-0.2f, 0.5f, 1.3f}, {0.0f, 0.5f, 1.0f}}));
    EXPECT_NEAR(out->data()[0].r - out->data()[1].r, -0.2f, 1e-5f);
    EXPECT_NEAR(out->data()[0].g, out->data()[1].g, 1e-5f);
    EXPECT_NEAR(out->data()[0].b - out->data()[1].b, 0.3f, 1e-5f);
}

TEST(ChannelsEffect, RefillsOncePerChangedControl) {
    ChannelsEffect effect;
    const auto input = scene({16, 8});
    run(effect, input);
    run(effect, input);
    EXPECT_EQ(effect.tableRefills(), 1u);
    for (const char* name : {"hYellow", "sGreen", "lMagenta"}) {
        setValue(effect, name, 30);
        run(effect, input);
        run(effect, input);
    }
    // One fill for the defaults and one for each of the three changes; the repeated runs add none.
    EXPECT_EQ(effect.tableRefills(), 4u);
}

}  // namespace
