/*
 * Builds the detail effects by id through the factory and renders each on a small texture. The
 * second test guards the cache rule: stored planes belong to the layer input, so without a layer
 * of the input's size nothing may be kept from one call to the next.
 */
#include <gtest/gtest.h>

#include <vexa/effects/EffectFactory.h>

#include "DetailTestSupport.h"

namespace {

using namespace detailtest;

// The factory is asked for these exact strings, and each effect must report the same one as its
// id.
const char* const kDetailEffects[] = {
    "VEXASharpenEffect",         "VEXAStructureEffect", "VEXAStructureHDREffect",
    "VEXASuperStructureEffect",  "VEXAMicroStructureEffect", "VEXADetailsEffect",
    "VEXAClarityEffect",         "VEXAHighPassFilterEffect", "VEXAApplyDetailsDEVELOPEffect",
};

TEST(DetailEffectFactory, MakesEveryDetailEffectAndEachRendersAtTestStrength) {
    const auto input = textured({32, 24}, 0.0f, 1.0f);
    for (const char* id : kDetailEffects) {
        testing::internal::CaptureStderr();
        const auto effect = EffectFactory::instance().makeEffectWithID(id, nullptr);
        // The capture ends before the assertion, which may leave the test early; its text then
        // explains a failed creation.
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(effect) << id << ": " << err;
        EXPECT_EQ(effect->id(), id);
        effect->setParametersTest(3);
        const auto out = render(*effect, input, copyOf(input), true, false, 8);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->size(), input->size()) << id;
    }
}

// Without a usable layer input an effect works on its own input and keeps nothing: a key
// does not name the pixels it was computed from.
TEST(DetailEffectFactory, CachedEffectsKeepNothingWithoutAMatchingLayerInput) {
    const auto input = textured({32, 24}, 0.0f, 1.0f);
    // Each id comes with the slider that gives the effect a visible strength.
    const char* const cached[][2] = {{"VEXASharpenEffect", "Amount"},
                                     {"VEXAStructureEffect", "Amount"},
                                     {"VEXAMicroStructureEffect", "Amount"},
                                     {"VEXADetailsEffect", "Overall_Small_Detail"},
                                     {"VEXAClarityEffect", "Clarity"}};
    for (const auto& [id, strength] : cached) {
        const auto effect = EffectFactory::instance().makeEffectWithID(id, nullptr);
        ASSERT_TRUE(effect) << id;
        setValue(*effect, strength, 70);
        // Rendered with caching off and a matching layer, as the result the other calls have to
        // reproduce.
        const auto reference = render(*effect, input, copyOf(input), false, false, 8);
        // Two unusable layers: none at all, and one of 16 x 12 for a 32 x 24 input.
        for (const auto& layer : {ImageDataPtr(), filled({16, 12}, {0.9f, 0.1f, 0.1f})}) {
            const auto out = render(*effect, input, layer, true, false, 8);
            EXPECT_TRUE(sameBytes(*out, *reference)) << id;
            // A second look-up with the same key must not return the first picture's result.
            const auto other = textured({32, 24}, 0.2f, 0.7f);
            // Same effect, sliders and size but other pixels: anything kept from the call before
            // would show up here.
            const auto otherOut = render(*effect, other, layer, true, false, 8);
            EXPECT_TRUE(sameBytes(*otherOut, *render(*effect, other, copyOf(other), false, false, 8))) << id;
        }
    }
}

}  // namespace
