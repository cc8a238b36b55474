/*
 * Checks the saturation and vibrance effects by rendering small pictures and comparing the pixels
 * with arithmetic written out in the tests. Vibrance is checked in two stages: the static colour
 * function against its steps in longhand, then the rendered picture against that function, because
 * the effect maps pixels through a table. The number of table refills is tested as well: one per
 * changed value, even when four threads render at once on one effect.
 */
#include <algorithm>
#include <cmath>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/colour_effects/SaturationEffect.h>
#include <vexa/colour_effects/VibranceEffect.h>
#include <vexa/imaging/ColorConversions.h>

#include "ColourTestSupport.h"

namespace {

using namespace colourtest;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

TEST(SaturationEffect, ScalesTheDistanceFromTheGreyValue) {
    // The grey weighs red 0.114 and blue 0.299.
    const std::vector<PixelRGB<float>> in = {{1, 0, 0}, {0, 0, 1}, {0.8f, 0.3f, 0.1f}, {1.4f, 0.2f, -0.1f}};
    for (float value : {-100.0f, -50.0f, 0.0f, 100.0f}) {
        const float s = value < 0 ? 1.0f + value / 100.0f : 1.0f + value / 100.0f;
        SaturationEffect effect;
        setValue(effect, "Saturation", value);
        const auto out = run(effect, row(in));
        for (size_t i = 0; i < in.size(); ++i) {
            const auto x = in[i];
            // For pure red y is 0.114. At value -50 the scale is 0.5, which gives red 0.557 and
            // green 0.057; at 100 the scale is 2, so red 1.886 clamps to 1 and green -0.114 clamps
            // to 0.
            const float y = 0.114f * x.r + 0.587f * x.g + 0.299f * x.b;
            const auto o = out->data()[i];
            EXPECT_NEAR(o.r, clamp01((x.r - y) * s + y), 1e-6f) << value << " #" << i;
            EXPECT_NEAR(o.g, clamp01((x.g - y) * s + y), 1e-6f) << value << " #" << i;
            EXPECT_NEAR(o.b, clamp01((x.b - y) * s + y), 1e-6f) << value << " #" << i;
        }
    }
    SaturationEffect grey;
    setValue(grey, "Saturation", -100);
    const auto o = run(grey, row({{1, 0, 0}}))->data()[0];
    EXPECT_NEAR(o.r, 0.114f, 1e-6f);
    EXPECT_EQ(o.r, o.b);
}

// Steps after the strength is chosen, written out to pin how much strength each hue gets.
PixelRGB<float> vibranceAt(PixelRGB<float> c, float a) {
    const float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b}), d = mx - mn;
    // The gain widens the spread and the offset lowers all three channels together. With (0.6,
    // 0.4, 0.3) and a = 0.2, d is 0.3, the gain 1.14 and the offset 0.102, giving 0.582, 0.354 and
    // 0.24. For pure red d is 1, so the gain is 1 and the offset 0 whatever a is.
    const float gain = 1 + a * (1 - d), offset = mn * a * (2 - d);
    float n[3] = {apply_inv_gamma(c.r * gain - offset), apply_inv_gamma(c.g * gain - offset),
                  apply_inv_gamma(c.b * gain - offset)};
    const float y2 = 0.2989f * n[0] + 0.587f * n[1] + 0.114f * n[2];
    // The factor y / y2 gives the new colour the luma it had before, which also brings a grey back
    // to its own value. Black must not be passed in, as both lumas would be 0.
    const float y = 0.2989f * apply_inv_gamma(c.r) + 0.587f * apply_inv_gamma(c.g) + 0.114f * apply_inv_gamma(c.b);
    for (float& x : n) x *= y / y2;
    const float m = std::max({n[0], n[1], n[2]});
    // For the largest channel m - y2 cancels, so it lands on apply_inv_gamma(1), while the others
    // move towards y2 in the same proportion.
    if (apply_gamma(m) > 1)
        for (float& x : n) x = (x - y2) * (apply_inv_gamma(1) - y2) / (m - y2) + y2;
    return {clamp01(apply_gamma(n[0])), clamp01(apply_gamma(n[1])), clamp01(apply_gamma(n[2]))};
}

TEST(VibranceEffect, RedDominantColoursGetAQuarterToAHalf) {
    struct Case {
        PixelRGB<float> c;
        float share;
    };
    // Where red is the largest channel the shares fit 0.25 + 0.25 * |g - b| / (max - min): for
    // (0.6, 0.4, 0.3) that is 0.25 + 0.25 / 3, one third. The last two colours take the full
    // strength.
    const Case cases[] = {{{1, 0, 0}, 0.25f}, {{1, 1, 0}, 0.5f}, {{1, 0, 1}, 0.5f},
                          {{0.6f, 0.4f, 0.3f}, 1.0f / 3.0f}, {{0.2f, 0.8f, 0.4f}, 1.0f}, {{0.3f, 0.3f, 0.7f}, 1.0f}};
    for (float v : {-1.0f, 0.6f})
        for (const Case& k : cases) {
            const auto got = VibranceEffect::vibrance(k.c, v), want = vibranceAt(k.c, k.share * v);
            EXPECT_NEAR(got.r, want.r, 1e-5f) << v;
            EXPECT_NEAR(got.g, want.g, 1e-5f) << v;
            EXPECT_NEAR(got.b, want.b, 1e-5f) << v;
        }
    // Too bright a result is pulled back until its largest channel is white.
    const auto bright = VibranceEffect::vibrance({0.95f, 0.3f, 0.99f}, 0.6f);
    EXPECT_LE(std::max({bright.r, bright.g, bright.b}), 1.0f);
    EXPECT_GT(std::max({bright.r, bright.g, bright.b}), 0.99f);
}

TEST(VibranceEffect, KeepsGreysAndTheHdrExcess) {
    const std::vector<PixelRGB<float>> in = {{0, 0, 0}, {0.4f, 0.4f, 0.4f}, {1, 1, 1}, {1.3f, 1.3f, 1.3f},
                                             {-0.2f, 0.5f, 1.3f}, {0.0f, 0.5f, 1.0f}};
    for (float value : {-100.0f, 100.0f}) {
        VibranceEffect effect;
        setValue(effect, "Vibrance", value);
        const auto out = run(effect, row(in));
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(out->data()[i].g, in[size_t(i)].g, 1e-5f) << value << " #" << i;
        // The excess -0.2 and +0.3 rides on the colour mapped at its clamp.
        const auto hdr = out->data()[4], clamped = out->data()[5];
        EXPECT_NEAR(hdr.r - clamped.r, -0.2f, 1e-5f);
        EXPECT_NEAR(hdr.b - clamped.b, 0.3f, 1e-5f);
        EXPECT_NEAR(hdr.g, clamped.g, 1e-5f);
    }
}

TEST(VibranceEffect, TableFollowsTheColourFunction) {
    const auto input = scene({64, 48});
    for (float value : {0.0f, -60.0f, 100.0f}) {
        VibranceEffect effect;
        setValue(effect, "Vibrance", value);
        const auto out = run(effect, input);
        // Positive values reach the colour function at 0.6 of their size, negative ones in full:
        // 100 gives 0.6 and -60 gives -0.6.
        const float v = value < 0 ? value / 100.0f : 0.6f * value / 100.0f;
        // Interpolation softens the hue edges where the red share switches, so the bound is
        // on the mean, with a loose cap on the worst pixel.
        double sum = 0;
        float worst = 0;
        for (int64_t i = 0; i < input->area(); ++i) {
            const auto x = input->data()[i];
            // The function is called with channels in 0..1 and the part cut off, x - q, is added
            // back: 1.3 is mapped as 1 and gets 0.3 on top.
            const PixelRGB<float> q = {clamp01(x.r), clamp01(x.g), clamp01(x.b)};
            const auto f = VibranceEffect::vibrance(q, v), o = out->data()[i];
            const float e = std::max({std::abs(o.r - (f.r + x.r - q.r)), std::abs(o.g - (f.g + x.g - q.g)),
                                      std::abs(o.b - (f.b + x.b - q.b))});
            sum += e;
            worst = std::max(worst, e);
        }
        EXPECT_LT(sum / double(input->area()), value == 0 ? 1e-3 : 5e-3) << value;
        EXPECT_LT(worst, value == 0 ? 2e-3f : 0.1f) << value;
    }
}

TEST(VibranceEffect, RefillsOnlyWhenTheValueChanges) {
    VibranceEffect effect;
    EXPECT_EQ(effect.tableRefills(), 0u);
    // An empty picture still brings the table up to date.
    EffectCallContext empty = callFor(std::make_shared<ImageData>(Size{0, 0}, ImageDataColorProfileType_sRGB));
    EXPECT_TRUE(effect.processImage(empty));
    EXPECT_EQ(effect.tableRefills(), 1u);
    const auto input = scene({16, 8});
    const auto first = run(effect, input);
    run(effect, input);
    EXPECT_EQ(effect.tableRefills(), 1u);
    setValue(effect, "Vibrance", 40);
    run(effect, input);
    EXPECT_EQ(effect.tableRefills(), 2u);
    // Going back to 0 counts as a third refill although 0 was rendered before, since just the
    // table of the last value is kept. The new table must still reproduce the first render byte
    // for byte.
    setValue(effect, "Vibrance", 0);
    EXPECT_TRUE(sameBytes(*run(effect, input), *first));
    EXPECT_EQ(effect.tableRefills(), 3u);
}

// After a value change, renders started together on one effect each match a render made alone
// with that value: none maps through the table of the previous value while another refills.
TEST(VibranceEffect, ConcurrentRendersAfterAChangeUseTheNewTable) {
    const auto input = scene({96, 64});
    const float values[] = {-80.0f, 60.0f};
    ImageDataPtr alone[2];
    for (int k = 0; k < 2; ++k) {
        VibranceEffect e;
        setValue(e, "Vibrance", values[k]);
        alone[k] = run(e, input);
    }
    VibranceEffect shared;
    int mismatches = 0;
    for (int round = 0; round < 16; ++round) {
        const int k = round % 2;
        // The values alternate, so each round starts with an outdated table. Four threads together
        // may cause one refill, which makes 16 over the 16 rounds.
        setValue(shared, "Vibrance", values[k]);
        std::latch go(4);
        std::vector<EffectCallContext> calls(4, callFor(input));
        for (auto& c : calls)
            c.output = std::make_shared<ImageData>(input->size(), ImageDataColorProfileType_sRGB);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                // Holds the threads back until all four have arrived, so that they meet the
                // changed value at nearly the same time.
                go.arrive_and_wait();
                shared.processImage(calls[size_t(t)]);
            });
        // Joining has to come before the outputs are compared and before the latch and contexts,
        // captured by reference, go out of scope.
        for (auto& th : threads) th.join();
        for (auto& c : calls) mismatches += sameBytes(*c.output, *alone[k]) ? 0 : 1;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(shared.tableRefills(), 16u);
}

}  // namespace
