/*
 * Asks the factory for tone effects by identifier and checks that each has the right class,
 * reports its own identifier and is neutral until a parameter is set. A second test follows a
 * parameter name that is not in the list, from the lookup to the mapped value.
 */
#include <typeinfo>

#include <gtest/gtest.h>

#include <vexa/effects/EffectFactory.h>
#include <vexa/tone_effects/ContrastEffect.h>
#include <vexa/tone_effects/ContrastLumaEffect.h>
#include <vexa/tone_effects/CurveEffect.h>
#include <vexa/tone_effects/DynBrightnessEffect.h>
#include <vexa/tone_effects/ExposureEffect.h>
#include <vexa/tone_effects/HighlightsEffect.h>

#include "ToneTestSupport.h"
#include "support/Capture.h"

namespace {

using namespace tonetest;

TEST(ToneEffects, TheFactoryMakesEachByItsIdentifier) {
    // The table keeps pointers because a type_info cannot be copied; the objects live as long as
    // the program.
    const std::pair<const char*, const std::type_info*> rows[] = {
        {"VEXAExposureEffect", &typeid(ExposureEffect)},
        {"VEXAContrastEffect", &typeid(ContrastEffect)},
        {"VEXAContrastLumaEffect", &typeid(ContrastLumaEffect)},
        {"VEXAHighlightsEffect", &typeid(HighlightsEffect)},
        {"VEXADynBrightnessEffect", &typeid(DynBrightnessEffect)},
        {"VEXACurveEffect", &typeid(CurveEffect)},
    };
    for (const auto& [id, type] : rows) {
        const auto effect = EffectFactory::instance().makeEffectWithID(id, nullptr);
        // Must stop the test on null, since the next lines dereference the effect.
        ASSERT_NE(effect, nullptr) << id;
        // typeid on the dereferenced object gives its real class, so an identifier registered for
        // the wrong class is found.
        EXPECT_EQ(typeid(*effect), *type) << id;
        EXPECT_EQ(effect->id(), id);
        EXPECT_FALSE(effect->isNeedProcessing()) << id;
        // Defaults leave a picture as it was (exposure only up to its response tables).
        const auto in = scene({16, 8}, 0.7f);
        const auto out = run(*effect, in);
        EXPECT_LT(maxAbsDiff(*out, *in), 2e-3f) << id;
    }
}

TEST(ToneEffects, AMissingNameWarnsAndMapsToTheNeutralValue) {
    const std::vector<Parameter> list = {Parameter("Exposure", -100, 100, 50, false)};
    // The lookup returns the address of the element in the list, not a copy, so the pointer is
    // valid only while the list exists unchanged.
    EXPECT_EQ(Effect::Parameters::get(list, "Exposure"), &list[0]);
    const Parameter* missing = nullptr;
    const std::string line = vxtest::stderrOf([&] { missing = Effect::Parameters::get(list, "Brightness"); });
    // Compares the whole captured text, so a second warning would fail as well.
    EXPECT_EQ(line, "vexa::Effect::Parameters::get Warning! Mapping parameter 'Brightness' is incorrect\n");
    EXPECT_EQ(missing, nullptr);
    // The null pointer from the failed lookup goes straight into the mapping, which has to return
    // the neutral 1.0 and neither 0.6 nor 1.56.
    EXPECT_EQ(Effect::Parameters::_mapParameter(missing, 0.6f, 1.56f, 1.0f), 1.0f);
}

}  // namespace
