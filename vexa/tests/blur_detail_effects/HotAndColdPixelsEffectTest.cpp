/*
 * Checks an effect that paints very bright pixels red and very dark ones blue, each behind its own
 * switch. A table of flat colours covers the switches, values outside 0 to 1 and NaN; a textured
 * picture then shows that writing into the input gives the same result.
 */
#include <gtest/gtest.h>

#include <limits>

#include <vexa/blur_detail_effects/HotAndColdPixelsEffect.h>

#include "DetailTestSupport.h"

namespace {

using namespace detailtest;

constexpr PixelRGB<float> kRed{1, 0, 0}, kBlue{0, 0, 1};

TEST(HotAndColdPixelsEffect, MarksByLuminance) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        PixelRGB<float> in;
        bool hot, cold;
        PixelRGB<float> out;
    };
    const PixelRGB<float> white98{0.98f, 0.98f, 0.98f}, black01{0.01f, 0.01f, 0.01f}, mid{0.4f, 0.5f, 0.6f};
    // A NaN luminance does not count as hot but does count as cold: with both switches on it turns
    // blue, with only the hot one it passes through unchanged.
    const Case cases[] = {
        {white98, true, false, kRed},         {white98, false, true, white98},   {{3, 2, 1.5f}, true, true, kRed},
        {black01, false, true, kBlue},        {black01, true, false, black01},   {{nan, 0.5f, 0.5f}, true, true, kBlue},
        {{nan, 0.5f, 0.5f}, true, false, {nan, 0.5f, 0.5f}}, {mid, true, true, mid}, {{-1, -1, -1}, false, true, kBlue},
    };
    for (const Case& c : cases) {
        vexa::HotAndColdPixelsEffect effect;
        effect.setShowHotPixels(c.hot);
        effect.setShowColdPixels(c.cold);
        const auto out = run(effect, filled({3, 2}, c.in));
        const auto o = out->data()[5];
        // The bytes are compared because NaN is not equal to itself, so == would reject the pixel
        // that is rightly left alone.
        EXPECT_TRUE(std::memcmp(&o, &c.out, sizeof o) == 0)
            << c.in.r << "," << c.in.g << "," << c.in.b << " hot " << c.hot << " cold " << c.cold << " -> " << o.r
            << "," << o.g << "," << o.b;
    }
}

TEST(HotAndColdPixelsEffect, InPlaceEqualsTwoImages) {
    const auto input = textured({40, 30}, -0.1f, 1.4f);
    vexa::HotAndColdPixelsEffect effect;
    effect.setShowHotPixels(true);
    effect.setShowColdPixels(true);
    const auto separate = run(effect, input);
    auto same = copyOf(input);
    EffectCallContext ctx = callFor(same);
    ctx.output = same;
    ASSERT_TRUE(effect.processImage(ctx));
    EXPECT_TRUE(sameBytes(*same, *separate));
    // Without this check the test would also pass if no pixel were marked.
    EXPECT_FALSE(sameBytes(*same, *input));
    EXPECT_TRUE(effect.getDefaultParameters().empty());
}

}  // namespace
