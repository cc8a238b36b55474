/*
 * Checks an effect that takes the detail, the difference between a picture and its smoothed
 * version, and removes or multiplies it by Amount. The expected pixels are rebuilt from a direct
 * guided filter call with the same radius and strength as the effect's defaults. Other tests watch
 * the cache across successive renders, or darken and brighten the input against a fixed layer
 * input.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <vexa/blur_detail_effects/StructureEffect.h>
#include <vexa/imaging/GuidedFilter.h>

#include "DetailTestSupport.h"

namespace {

using namespace detailtest;

// The smoothing the effect mixes with at the default Softness and Boost, for a whole-picture call.
ImageDataPtr smoothing(const ImageDataPtrConst& img) {
    auto out = copyOf(img);
    // The radius follows the image width: 64 pixels give about 1.3. A change of the default
    // Softness or Boost in the effect has to be matched by these constants.
    zaze_guided_filter_rgb(reinterpret_cast<const float*>(img->data()), reinterpret_cast<float*>(out->data()),
                           uint64_t(img->width()), uint64_t(img->height()), float(img->width()) * 0.010194691f * 2.0f,
                           0.64f * 0.04f);  // Boost 30
    return out;
}

TEST(StructureEffect, AmountZeroCopiesAndLeavesTheCacheAlone) {
    const auto input = textured({40, 30});
    vexa::StructureEffect effect;
    // The layer input is a different texture, so copying the wrong image would be noticed.
    const auto out = render(effect, input, textured({40, 30}, 0.0f, 1.0f));
    EXPECT_TRUE(sameBytes(*out, *input));
    EXPECT_EQ(effect.cache().size(), 0u);
}

TEST(StructureEffect, OnItsLayerInputRemovesOrMultipliesTheDetail) {
    const auto input = textured({64, 48}, 0.0f, 1.0f);
    const auto B = smoothing(input);
    struct Case {
        float amount, gain;
    };
    // Negative amounts map to amount / 100, positive ones to 6 x amount / 100. A gain of -1 leaves
    // just the smoothing, since v - (v - s) = s.
    for (const Case c : {Case{-100, -1}, Case{100, 6}, Case{-50, -0.5f}, Case{50, 3}}) {
        vexa::StructureEffect effect;
        setValue(effect, "Amount", c.amount);
        const auto out = render(effect, input, copyOf(input));
        int linear = 0;
        for (int64_t i = 0; i < input->area(); ++i) {
            const auto I = input->data()[i], b = B->data()[i], o = out->data()[i];
            for (const auto& [v, s, got] : {std::tuple{I.r, b.r, o.r}, std::tuple{I.g, b.g, o.g}, std::tuple{I.b, b.b, o.b}}) {
                // With v = 0.5, s = 0.45 and gain 6 this gives 0.8, inside the linear range of 0.1
                // to 0.9. With s = 0.4 it gives 1.1, which has to be eased.
                const float want = v + c.gain * (v - s);
                // The detail is added as it is while it fills at most 80 % of the room the pixel
                // has to 0 or 1; beyond, it eases towards the end without passing it.
                if (want >= 0.2f * v && want <= v + 0.8f * (1.0f - v)) {
                    EXPECT_NEAR(got, want, 1e-4f) << c.amount << " at " << i;
                    ++linear;
                } else {
                    EXPECT_GE(got, 0.0f) << c.amount << " at " << i;
                    EXPECT_LE(got, 1.0f) << c.amount << " at " << i;
                    EXPECT_GE((got - v) * (want - v), 0.0f) << "the detail keeps its sign";
                }
            }
        }
        // Counts channels, three per pixel, so more than a third of them must have met the exact
        // formula.
        EXPECT_GT(linear, int(input->area())) << c.amount;
    }
}

TEST(StructureEffect, AmountChangesReuseTheSmoothingAndSoftnessAddsAnEntry) {
    const auto input = textured({40, 30}, 0.0f, 1.0f);
    vexa::StructureEffect effect;
    for (float amount : {30.0f, 60.0f, -40.0f}) {
        setValue(effect, "Amount", amount);
        render(effect, input, copyOf(input));
    }
    // Three amounts, one of them negative, share a single smoothing.
    EXPECT_EQ(effect.cache().size(), 1u);
    setValue(effect, "Softness", 70);
    render(effect, input, copyOf(input));
    EXPECT_EQ(effect.cache().size(), 2u);
    render(effect, input, copyOf(input), true, true);
    // A call with the last flag set leaves the cache empty, dropping both entries.
    EXPECT_EQ(effect.cache().size(), 0u);
}

// Darker input than layer input strengthens the detail term, brighter input weakens it.
TEST(StructureEffect, LuminanceRatioScalesTheDetail) {
    const auto layer = textured({40, 30}, 0.2f, 0.8f);
    const auto darker = copyOf(layer), brighter = copyOf(layer);
    for (int64_t i = 0; i < layer->area(); ++i) {
        auto& d = darker->data()[i];
        d = {d.r * 0.5f, d.g * 0.5f, d.b * 0.5f};
        auto& b = brighter->data()[i];
        // The layer ends at 0.8, so 1.2 times as much is at most 0.96 and stays below 1.
        b = {b.r * 1.2f, b.g * 1.2f, b.b * 1.2f};
    }
    vexa::StructureEffect effect;
    setValue(effect, "Amount", 100);
    const auto same = render(effect, layer, layer, true, false, 8);
    const auto fromDarker = render(effect, darker, layer, true, false, 8);
    const auto fromBrighter = render(effect, brighter, layer, true, false, 8);
    double dSame = 0, dDarker = 0, dBrighter = 0;
    for (int64_t i = 0; i < layer->area(); ++i) {
        // Each render is measured against its own input, so the sums compare the added detail and
        // not the brightness.
        dSame += std::abs(same->data()[i].g - layer->data()[i].g);
        dDarker += std::abs(fromDarker->data()[i].g - darker->data()[i].g);
        dBrighter += std::abs(fromBrighter->data()[i].g - brighter->data()[i].g);
    }
    EXPECT_GT(dDarker, 1.5 * dSame);
    EXPECT_LT(dBrighter, dSame);
}

}  // namespace
