#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/core/VexaContext.h>
#include <vexa/effects/EffectDescription.h>
#include <vexa/effects/EffectFactory.h>

namespace {

using namespace vexa;

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += n + " ";
    return out;
}

// The catalogue registers each identifier once, and every kind has a description and builds an
// effect whose identifier, defaults, current values and parameter check are its rows'.
TEST(EffectCatalogue, EachIdentifierOnceAndEveryDescribedEffectHasItsRows) {
    const EffectFactory& factory = EffectFactory::instance();
    EXPECT_TRUE(factory.repeatedIdentifiers().empty()) << joined(factory.repeatedIdentifiers());
    int described = 0;
    std::vector<std::string> undescribed;
    for (const std::string& id : factory.supportedEffects()) {
        const EffectDescription* d = factory.description(id);
        if (!d) {
            undescribed.push_back(id);
            continue;
        }
        ++described;
        SCOPED_TRACE(id);
        EXPECT_EQ(std::string(d->identifier), id);
        const EffectPtr effect = factory.makeEffectWithID(id, nullptr);
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->id(), id);
        for (const std::vector<Parameter>& list : {effect->getDefaultParameters(), effect->getCurrentParameters()}) {
            ASSERT_EQ(list.size(), d->sliders.size());
            for (size_t i = 0; i < list.size(); ++i) {
                const SliderRow& row = d->sliders[i];
                EXPECT_EQ(list[i].name, row.name);
                EXPECT_EQ(list[i].minValue, row.minValue) << row.name;
                EXPECT_EQ(list[i].maxValue, row.maxValue) << row.name;
                EXPECT_EQ(list[i].defaultValue, row.defaultIn(currentApplicationContext())) << row.name;
                EXPECT_EQ(list[i].value, row.defaultIn(currentApplicationContext())) << row.name;
                EXPECT_EQ(list[i].hidden, row.hidden) << row.name;
                EXPECT_FALSE(list[i].changed) << row.name;
                if (row.mapping) {
                    // The mapping reaches its ends at the slider's ends.
                    Parameter p = list[i];
                    p.setValue(row.minValue);
                    EXPECT_EQ(Effect::Parameters::_mapParameter(p, row.mapping->atMin, row.mapping->atMax,
                                                                row.mapping->atCentre),
                              row.mapping->atMin)
                        << row.name;
                }
            }
        }
        // The check takes the rows and refuses a list whose last row has another range.
        std::vector<Parameter> rows = d->defaultParameters();
        EXPECT_TRUE(effect->checkParameters(rows));
        if (!rows.empty()) {
            const Parameter& last = rows.back();
            rows.back() = Parameter(last.name, last.minValue, last.maxValue + 1, last.defaultValue, last.hidden);
            EXPECT_FALSE(effect->checkParameters(rows));
        }
    }
    EXPECT_GE(described, 6);
    // Every kind the factory makes is declared by a description.
    EXPECT_TRUE(undescribed.empty()) << joined(undescribed);
}

// A row with a default of its own for one host gives it there and its plain default elsewhere,
// in the defaults of a new effect and of one made before the host changed.
TEST(EffectCatalogue, DefaultsFollowTheHostApplication) {
    const EffectFactory& factory = EffectFactory::instance();
    const auto saved = getVexaContext();
    const EffectPtr early = factory.makeEffectWithID("VEXAVignetteEffect", nullptr);
    int hostRows = 0;
    for (const ApplicationContext host : {ApplicationContextCorvaneHDR, ApplicationContextVelmora2018,
                                          ApplicationContextBrightsy, ApplicationContextVelmora}) {
        SVexaContext context;
        context.applicationContext = host;
        installVexaContext(context);
        for (const std::string& id : factory.supportedEffects()) {
            const EffectDescription* d = factory.description(id);
            if (!d) continue;
            SCOPED_TRACE(id + " in host " + std::to_string(int(host)));
            const std::vector<Parameter> list = factory.makeEffectWithID(id, nullptr)->getDefaultParameters();
            ASSERT_EQ(list.size(), d->sliders.size());
            for (size_t i = 0; i < list.size(); ++i) {
                EXPECT_EQ(list[i].defaultValue, d->sliders[i].defaultIn(host)) << d->sliders[i].name;
                if (host == ApplicationContextCorvaneHDR && d->sliders[i].inHost) ++hostRows;
            }
        }
        EXPECT_EQ(early->getDefaultParameters()[0].defaultValue, host == ApplicationContextCorvaneHDR ? 10.0f : 0.0f);
    }
    installVexaContext(saved ? *saved : SVexaContext());
    // Vignette's dark mode, photo filter's luminosity and depth's shadows repair.
    EXPECT_EQ(hostRows, 3);
}

}  // namespace
