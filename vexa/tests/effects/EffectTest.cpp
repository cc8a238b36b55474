/*
 * Exercises the effect base class: how parameters are accepted, reset and mapped, how an output
 * buffer is prepared, and how a run gathers its settings. The parameter tests mainly use a small
 * local effect that does no image work. The settings tests write keys to the process-wide tuning
 * tree, render through the wrapper rather than calling the effect's own processing directly, and
 * then read what the effect recorded or logged about that run. Since the tree and the counters of
 * concurrent runs outlive a single test, the fixture restores the tree and the last test resets
 * the counters before it starts.
 */
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include <vexa/effects/Effect.h>
#include <vexa/utils/Settings/TuningTree.h>
#include <vexa/utils/Log/Log.h>

#include "TestEffects.h"
#include "support/TestData.h"

namespace {

using vexa::Parameter;
using vxtest::LinearTestEffect;

const char kInvalidLine[] =
    "void vexa::Effect::setParameters(const std::vector<Parameter> &) "
    "Parameters is invalid! Effect will be processed with default parameters\n";

// Two-parameter effect: "Amount" in [-100, 100] and "Radius" in [0, 50] with default 10.
class TwoParameterEffect : public vexa::Effect {
public:
    // The defaults are set in this constructor because virtual calls made while the base is being
    // built would not reach this class's getDefaultParameters.
    TwoParameterEffect() : Effect("VEXATwoParameterEffect") { setParametersDefault(); }
    std::vector<Parameter> getDefaultParameters() const override {
        return {Parameter("Amount", -100, 100, 0, false), Parameter("Radius", 0, 50, 10, false)};
    }
    bool processImage(vexa::EffectCallContext&) override { return true; }
};

std::vector<Parameter> withValue(std::vector<Parameter> list, size_t i, float v) {
    list[i].setValue(v);
    return list;
}

TEST(Effect, NewEffectHoldsDefaults) {
    TwoParameterEffect e;
    EXPECT_EQ(e.id(), "VEXATwoParameterEffect");
    EXPECT_EQ(e.getCurrentParameters().size(), 2u);
    EXPECT_FALSE(e.isNeedProcessing());
    EXPECT_TRUE(e.isNeedRecompute());
}

// accepted means the list is taken over, otherwise the defaults return; message says whether the
// warning is expected. An empty list is rejected without one.
struct SetParametersCase {
    const char* name;
    std::vector<Parameter> list;
    bool accepted;
    bool message;
};

std::vector<SetParametersCase> setParametersCases() {
    const std::vector<Parameter> defaults = TwoParameterEffect().getDefaultParameters();
    std::vector<Parameter> renamed = defaults;
    renamed[1] = Parameter("radius", 0, 50, 10, false);
    std::vector<Parameter> otherRange = defaults;
    otherRange[1] = Parameter("Radius", 0, 60, 10, false);
    return {
        {"Edited", withValue(defaults, 0, 25), true, false},
        {"Empty", {}, false, false},
        {"Shorter", {defaults[0]}, false, true},
        {"Longer", {defaults[0], defaults[1], defaults[1]}, false, true},
        {"OtherName", renamed, false, true},
        {"OtherRange", otherRange, false, true},
    };
}

class EffectSetParameters : public ::testing::TestWithParam<SetParametersCase> {};

TEST_P(EffectSetParameters, AcceptsOnlyListsOfItsOwnShape) {
    const SetParametersCase& c = GetParam();
    TwoParameterEffect e;
    // With Radius at 40, a refused list that resets to the default 10 can be told from one that
    // leaves the old values.
    e.setParameters(withValue(e.getCurrentParameters(), 1, 40));  // away from the defaults first
    // Cleared so that the check at the end proves setParameters raised it, even for a refused
    // list.
    e.setNeedRecompute(false);

    testing::internal::CaptureStderr();
    e.setParameters(c.list);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message ? kInvalidLine : "");

    const auto now = e.getCurrentParameters();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].value, c.accepted ? c.list[0].value : 0.0f);
    EXPECT_EQ(now[1].value, c.accepted ? c.list[1].value : 10.0f);
    EXPECT_EQ(e.isNeedProcessing(), c.accepted);
    EXPECT_TRUE(e.isNeedRecompute());
}

INSTANTIATE_TEST_SUITE_P(Cases, EffectSetParameters, ::testing::ValuesIn(setParametersCases()),
                         [](const auto& i) { return std::string(i.param.name); });

// The list passed in equals the one held; its value must survive, and a recompute is requested all
// the same.
TEST(Effect, OwnCurrentListIsKept) {
    TwoParameterEffect e;
    e.setParameters(withValue(e.getCurrentParameters(), 0, -30));
    e.setNeedRecompute(false);
    e.setParameters(e.getCurrentParameters());
    EXPECT_EQ(e.getCurrentParameters()[0].value, -30);
    EXPECT_TRUE(e.isNeedRecompute());
}

// The clone comes back null with the factory's message, because the identifier of this local class
// is not registered there.
TEST(Effect, CloneOfAnUnregisteredKindIsEmpty) {
    TwoParameterEffect e;
    testing::internal::CaptureStderr();
    EXPECT_EQ(e.clone(), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Effect isn't supported!"), std::string::npos);
}

struct MapCase {
    float min, max, value, expected;
};

// Each half of the range is its own line, joined at the midpoint of the range and not at the
// default. At -50 in [-100, 100] the value is halfway from 2 to 4, so 3; at 50 it is halfway from
// 4 to 10, so 7. In [0, 50] the midpoint is 25, which gives 4 although the default here is 0.
TEST(Effect, MapParameterPiecewiseLinear) {
    // atMin 2, atMax 10, atCentre 4.
    const MapCase cases[] = {
        {-100, 100, -100, 2}, {-100, 100, 0, 4}, {-100, 100, -50, 3}, {-100, 100, 50, 7},
        {0, 50, 25, 4},       {0, 50, 0, 2},     {7, 7, 7, 4},  // no range: the centre value
    };
    for (const MapCase& c : cases) {
        Parameter p("P", c.min, c.max, c.min, false);
        p.setValue(c.value);
        EXPECT_FLOAT_EQ(vexa::Effect::Parameters::_mapParameter(p, 2, 10, 4), c.expected) << c.value;
    }
    Parameter atMax("P", -100, 100, 0, false);
    atMax.setValue(100);
    EXPECT_NEAR(vexa::Effect::Parameters::_mapParameter(atMax, 2, 10, 4), 10, 1e-5);
}

TEST(Effect, MappedByNameReadsThatSliderAndMissingGivesTheCentre) {
    vexa::Effect::Parameters list{Parameter("A", -100, 100, 0, false), Parameter("B", -100, 100, 0, false)};
    list[1].setValue(50);
    // B at 50 maps to 7 as above, A still sits at its midpoint and gives 4, and an unknown name
    // gives the same 4 instead of failing.
    EXPECT_FLOAT_EQ(list.mapped("B", 2, 10, 4), 7);
    EXPECT_FLOAT_EQ(vexa::Effect::Parameters::mapped(list, "A", 2, 10, 4), 4);
    EXPECT_FLOAT_EQ(list.mapped("Missing", 2, 10, 4), 4);
}


class OutputSizingEffect : public TwoParameterEffect {
public:
    using Effect::inputApartFromOutput;
    using Effect::outputAtInputSize;
};

// Runs both helpers over four starting outputs. Only the size decides whether an output is kept:
// the fitting one stays although it is sRGB and the input ProPhoto, while a missing or 2 x 2 one
// is replaced by a buffer with the input's size and profile.
TEST(Effect, OutputIsMadeAtTheInputsSizeAndKeptWhenItFits) {
    using vexa::ImageData;
    enum class Given { None, OtherSize, Fitting, TheInput };
    for (const Given given : {Given::None, Given::OtherSize, Given::Fitting, Given::TheInput}) {
        for (const bool apart : {false, true}) {
            const auto input = std::make_shared<ImageData>(vexa::Size{4, 3}, vexa::ImageDataColorProfileType_ProPhoto);
            vexa::EffectCallContext ctx;
            ctx.input = input;
            if (given == Given::OtherSize) ctx.output = std::make_shared<ImageData>(vexa::Size{2, 2}, vexa::ImageDataColorProfileType_sRGB);
            if (given == Given::Fitting)
                ctx.output = std::make_shared<ImageData>(vexa::Size{4, 3}, vexa::ImageDataColorProfileType_sRGB);
            if (given == Given::TheInput) ctx.output = input;
            const auto before = ctx.output;
            vexa::ImageDataPtrConst source = input;
            if (apart) {
                source = OutputSizingEffect::inputApartFromOutput(ctx);
            } else {
                OutputSizingEffect::outputAtInputSize(ctx);
            }
            SCOPED_TRACE(testing::Message() << int(given) << " apart " << apart);
            ASSERT_TRUE(ctx.output);
            EXPECT_EQ(ctx.output->size(), input->size());
            const bool fits = given == Given::Fitting || given == Given::TheInput;
            if (fits) {
                EXPECT_EQ(ctx.output, before);
            } else {
                EXPECT_EQ(ctx.output->colorProfileType(), vexa::ImageDataColorProfileType_ProPhoto);
            }
            // Reading from the output it writes would see half-written pixels.
            if (apart) {
                // The source is the input itself unless the output is that same buffer; then a
                // different one must be returned.
                EXPECT_EQ(source.get() == input.get(), given != Given::TheInput);
            }
        }
    }
}
TEST(Effect, SetParametersTestStrength) {
    TwoParameterEffect e;
    e.setParametersTest(0);
    EXPECT_FLOAT_EQ(e.getCurrentParameters()[0].value, 40);  // -100 + 200 * 0.7
    // Strengths move the slider to a fraction of its range: 0 gives 0.7, -5 gives 0 and -1 gives
    // 0.184515, which is about -63.1 here.
    e.setParametersTest(-5);
    EXPECT_FLOAT_EQ(e.getCurrentParameters()[0].value, -100);
    e.setParametersTest(-1);
    EXPECT_NEAR(e.getCurrentParameters()[0].value, -100 + 200 * 0.184515f, 0.01f);
    // Without "Amount" the first parameter is used.
    LinearTestEffect single("Level", 1);
    single.setParametersTest(50);
    EXPECT_FLOAT_EQ(single.getCurrentParameters()[0].value, 100);
}

// Writes keys into the process's tuning tree for one test and restores it afterwards.
class EffectSettings : public ::testing::Test {
protected:
    // A full copy of the tree, put back in TearDown, which runs even when an assertion ends the
    // test early; otherwise keys would leak into later tests.
    void SetUp() override { saved_ = vexa::settings_mutable(); }
    void TearDown() override { vexa::settings_mutable() = saved_; }
    boost::property_tree::ptree& tree() { return vexa::settings_mutable(); }

    // Goes through processImageWrapper, where the settings are gathered; lastSettings and
    // lastVerboseLevel on the effect show what the run received.
    bool run(vexa::Effect& e) {
        vexa::EffectCallContext ctx;
        ctx.input = vxtest::makeRamp(4, 3);
        ctx.output = std::make_shared<vexa::ImageData>(vexa::Size{4, 3}, vexa::ImageDataColorProfileType_sRGB);
        return e.processImageWrapper(ctx);
    }

    vxtest::TempDir dir_;

private:
    boost::property_tree::ptree saved_;
};

TEST_F(EffectSettings, PrecedenceGlobalThenSectionThenOwnFile) {
    tree().put("verbose_level", 1);
    tree().put("level_a", "global");
    tree().put("level_b", "global");
    tree().put("level_c", "global");
    tree().put("VEXALinearTestEffect.level_b", "section");
    tree().put("VEXALinearTestEffect.level_c", "section");
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // run opens it.
    std::ofstream(dir_ / "own.json") << R"({"level_c": "file", "verbose_level": 3})";

    LinearTestEffect e("X", 1), other("X", 1, "VEXAOtherTestEffect");
    ASSERT_TRUE(run(e));
    EXPECT_EQ(e.lastSettings.get<std::string>("level_a"), "global");
    EXPECT_EQ(e.lastSettings.get<std::string>("level_b"), "section");
    EXPECT_EQ(e.lastVerboseLevel, 1);

    // Until now the section's value for level_c applied; the file overrides it, and its
    // verbose_level 3 replaces the global 1.
    tree().put("VEXALinearTestEffect.settings_file", (dir_ / "own.json").string());
    ASSERT_TRUE(run(e));  // the settings are read again at every run
    EXPECT_EQ(e.lastSettings.get<std::string>("level_c"), "file");
    EXPECT_EQ(e.lastVerboseLevel, 3);

    ASSERT_TRUE(run(other));  // another identifier sees only the global keys
    EXPECT_EQ(other.lastSettings.get<std::string>("level_b"), "global");
    EXPECT_EQ(other.lastVerboseLevel, 1);
}

TEST_F(EffectSettings, ConfigFolderFileIsNamedAfterTheIdentifier) {
    tree().put("key", "global");
    tree().put("effects_config_dir", dir_.path().string());
    std::ofstream(dir_ / "VEXALinearTestEffect.json") << R"({"key": "folder"})";
    std::ofstream(dir_ / "broken.json") << "{";

    LinearTestEffect e("X", 1), other("X", 1, "VEXAOtherTestEffect");
    ASSERT_TRUE(run(e));
    ASSERT_TRUE(run(other));
    EXPECT_EQ(e.lastSettings.get<std::string>("key"), "folder");
    EXPECT_EQ(other.lastSettings.get<std::string>("key"), "global");

    // A file that does not parse changes nothing.
    tree().put("VEXALinearTestEffect.settings_file", (dir_ / "broken.json").string());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(run(e));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error parsing settings file"), std::string::npos);
    // The value is global, not folder: naming a settings_file takes the place of the file in the
    // config folder, even when the named one cannot be parsed.
    EXPECT_EQ(e.lastSettings.get<std::string>("key"), "global");
}

TEST_F(EffectSettings, PerformanceAndFailureLines) {
    // The library log, writing every message type to standard output (and a file in the folder).
    vexa::Profiler::Initialize(dir_.path().string() + "/");
    vexa::Profiler::LogInstance()->SetVerbosity(0);
    // Shuts the log down on every way out, including the return that a failed ASSERT makes.
    struct StopLog {
        ~StopLog() { vexa::Profiler::ShutDown(); }
    } stopLog;

    LinearTestEffect e("X", 1);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(run(e));
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("elapsed time"), std::string::npos);

    tree().put("VEXALinearTestEffect.log_effect_performance", true);
    tree().put("VEXALinearTestEffect.effect_timer.format", "%w seconds");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(run(e));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Performance] VEXALinearTestEffect on 4 x 3 elapsed time: "), std::string::npos) << out;
    EXPECT_NE(out.find(" seconds"), std::string::npos) << out;

    e.fail = true;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(run(e));
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Warning] VEXALinearTestEffect processing 4 x 3 image failed!"), std::string::npos) << out;
    EXPECT_EQ(out.find("elapsed time"), std::string::npos) << out;
}

TEST_F(EffectSettings, SerialisedEffectsNeverOverlapAndNestedRequestsDoNotBlock) {
    tree().put("disable_parallel_processing", true);
    // These counters are static and may hold values from earlier tests.
    LinearTestEffect::active() = 0;
    LinearTestEffect::maxActive() = 0;
    std::vector<std::unique_ptr<LinearTestEffect>> effects;
    for (int i = 0; i < 4; ++i) {
        effects.push_back(std::make_unique<LinearTestEffect>("X", 1));
        effects.back()->sleepMs = 5;
    }
    // One of them runs another serialised effect inside its own run, on the same thread.
    LinearTestEffect inner("Y", 1);
    // The nested run asks for serialisation while its own thread already holds it, so a lock that
    // the same thread cannot take twice would hang here.
    effects[0]->nested = &inner;

    std::vector<std::thread> threads;
    for (auto& e : effects)
        threads.emplace_back([&, ptr = e.get()] {
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(run(*ptr));
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(LinearTestEffect::maxActive(), 1);
    // effects[0] runs three times and starts inner once in each run.
    EXPECT_EQ(inner.runs, 3);
}

}  // namespace
