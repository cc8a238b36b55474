/*
 * Checks the contract of the shared effect factory: its sorted list of identifiers, and what
 * making an effect from an identifier returns. The tests walk that list or pick names from it, ask
 * for effects with a null parameters context, and inspect the identifier, parameters and dynamic
 * type that come back. Creation can fail by returning null and writing one fixed line to standard
 * error, so the tests capture that stream around the calls. An identifier that is listed but
 * yields nothing is accepted, as long as it fails in exactly that way.
 */
#include <algorithm>
#include <set>
#include <thread>
#include <typeinfo>

#include <gtest/gtest.h>

#include <vexa/effects/EffectFactory.h>

#include "TestEffects.h"

namespace {

using vexa::EffectFactory;

// Compared with the whole captured stream, so the spelling, the spaces and the final newline all
// count. The adjacent literals join into one line.
const char kUnsupportedLine[] =
    "std::shared_ptr<Effect> vexa::EffectFactory::makeEffectWithID(const std::string &, "
    "vexa::EffectParametersContextPtrConst) const Can't create effect. Effect isn't supported!\n";

TEST(EffectFactory, ListsEveryIdentifierOnceInByteOrder) {
    const auto ids = EffectFactory::instance().supportedEffects();
    ASSERT_EQ(ids.size(), 97u);
    EXPECT_EQ(ids.front(), "VEXAAdjustableGraduatedEffect");
    EXPECT_EQ(ids.back(), "VEXAZoomBlurEffect");
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 97u);
    const auto at = [&](const char* id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    // Byte order puts capitals before small letters: after the shared VEXAB, 'W' is 87 and 'i' is
    // 105. An order that ignored case would swap these two.
    EXPECT_LT(at("VEXABWChannelsEffect"), at("VEXABiColorEffect"));
    // A name that is a prefix of another sorts before it.
    EXPECT_LT(at("VEXAContrastEffect"), at("VEXAContrastEffectHDR"));
    for (const char* id : {"VEXAAutoCTEffect", "VEXAFillWithColorEffect", "VEXADevelopCommonEffectID",
                           "VEXAHDRBasicCommonEffectRawID", "VEXASimpleBlurEffect", "VEXAVantixAIExpertEffect",
                           // the identifiers the automatic enhancement builds layers from
                           "VEXALensCorrectionEffect", "VEXAChannelsEffect", "VEXAContrastAutoEffect",
                           "VEXAContrastLumaEffect", "VEXADenoiseLaplacianEffect", "VEXADetailsEffect",
                           "VEXADynamicContrastEffect", "VEXAPolarizeEffect", "VEXASaturationEffect",
                           "VEXAStructureHDREffect", "VEXAVibranceEffect"})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
}

TEST(EffectFactory, UnknownIdentifiersGiveTheMessageAndNothing) {
    // Lookup has to be exact: a lower-case prefix or one trailing space is enough to miss.
    for (const char* id : {"", "VEXABlurEffect", "vexaExposureEffect", "VEXAExposureEffect ", "VEXAEffect"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(EffectFactory::instance().makeEffectWithID(id, nullptr), nullptr) << id;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), kUnsupportedLine) << id;
    }
}

// Every identifier either makes an effect that carries it, with fresh independent state, or
// (while its class is not part of the build) answers like an unknown one.
TEST(EffectFactory, EveryIdentifierMakesItsOwnKindOrNothing) {
    const auto& factory = EffectFactory::instance();
    for (const std::string& id : factory.supportedEffects()) {
        testing::internal::CaptureStderr();
        const auto a = factory.makeEffectWithID(id, nullptr);
        const auto b = factory.makeEffectWithID(id, nullptr);
        // One capture spans both calls, so a missing class must leave the line twice.
        const std::string err = testing::internal::GetCapturedStderr();
        if (!a) {
            EXPECT_EQ(b, nullptr);
            EXPECT_EQ(err, std::string(kUnsupportedLine) + kUnsupportedLine) << id;
            continue;
        }
        EXPECT_EQ(a->id(), id);
        // Two calls give two objects, and a count of 1 shows that the factory keeps no reference
        // to what it made.
        EXPECT_NE(a, b);
        EXPECT_EQ(a.use_count(), 1);
        const auto defaults = a->getDefaultParameters();
        const auto current = a->getCurrentParameters();
        ASSERT_EQ(current.size(), defaults.size()) << id;
        for (size_t i = 0; i < current.size(); ++i) EXPECT_EQ(current[i].value, defaults[i].value) << id;
        const auto copy = a->clone();
        ASSERT_NE(copy, nullptr) << id;
        EXPECT_EQ(typeid(*copy), typeid(*a)) << id;
    }
}

class NamedTestEffect : public vexa::Effect {
public:
    explicit NamedTestEffect(const std::string& id) : Effect(id) { setParametersDefault(); }
    std::vector<vexa::Parameter> getDefaultParameters() const override { return {}; }
    bool processImage(vexa::EffectCallContext&) override { return true; }
};

TEST(EffectFactory, AliasesShareOneClass) {
    const auto& factory = EffectFactory::instance();
    testing::internal::CaptureStderr();
    const auto dynamic = factory.makeEffectWithID("VEXADynamicContrastEffect", nullptr);
    const auto alias = factory.makeEffectWithID("VEXAVantixAIExpertEffect", nullptr);
    testing::internal::GetCapturedStderr();
    // Either both names yield an effect or neither does; after this check, testing one pointer is
    // enough for both.
    ASSERT_EQ(dynamic == nullptr, alias == nullptr);
    if (dynamic) {
        EXPECT_EQ(typeid(*dynamic), typeid(*alias));
        EXPECT_EQ(alias->id(), "VEXAVantixAIExpertEffect");
    }
    // The creator used for such classes hands each its registered identifier.
    const auto first = EffectFactory::creatorWithIdentifier<NamedTestEffect>("VEXAFirstNameEffect")();
    const auto second = EffectFactory::creatorWithIdentifier<NamedTestEffect>("VEXASecondNameEffect")();
    EXPECT_EQ(first->id(), "VEXAFirstNameEffect");
    EXPECT_EQ(second->id(), "VEXASecondNameEffect");
    EXPECT_EQ(typeid(*first), typeid(*second));
}

TEST(EffectFactory, BuiltOnceForAllThreads) {
    // Each thread writes its own slot and the joins come before the comparison, so the vector
    // needs no lock.
    std::vector<const EffectFactory*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &EffectFactory::instance(); });
    for (auto& t : threads) t.join();
    for (const auto* f : seen) EXPECT_EQ(f, seen[0]);
}

}  // namespace
