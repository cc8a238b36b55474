/*
 * Checks how VXIPEffectsProvider turns a descriptor dictionary into layers, effects, parameters,
 * tab groups and presets. The first tests use a small descriptor built in code, so each
 * expectation can be traced to an entry in it; the later ones load the shipped property list
 * through VX_SOURCE_DIR and are skipped when that variable is not set. What a layer gets depends
 * on the picture it is made for and on a static switch for raw effects, which all providers share
 * and which the fixture turns off after each test.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <vexa/core/VexaContext.h>
#include <vexa/effects/EffectContext.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>

#include "Platform/Foundation/PropertyList.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXIgnoreDisablingLayer/VXIgnoreDisablingEffect.h"
#include "VXCore/ImageProcessing/VXIgnoreDisablingLayer/VXIgnoreDisablingLayer.h"
#include "VXCore/tests/ImageProcessing/LayerFixture.h"

namespace {

// A picture layer whose source the test chooses.
class PictureLayer : public VXIPLayer {
public:
    // The raw flag is set after construction, so isRaw() answers false until make has returned.
    static std::shared_ptr<PictureLayer> create(bool raw) {
        auto layer = make<PictureLayer>(nullptr);
        layer->raw_ = raw;
        return layer;
    }
    bool isRaw() const override { return raw_; }
    bool isAdjustmentLayer() const override { return false; }

protected:
    friend class VXIPLayer;
    using VXIPLayer::VXIPLayer;

private:
    bool raw_ = false;
};

// Describes a layer "WB" with one usable effect, and holds entries that resolve to nothing: the
// colour "nope", the parameter "Missing", the effect VEXANoSuchEffect and the layer "Unknown".
// Expectations below rely on each of them being dropped while its neighbours survive. Every call
// builds a new dictionary, so a test may alter its own.
ns::Dictionary descriptor() {
    const ns::Dictionary whiteBalance{
        {"Identifier", "VEXAWhiteBalanceEffect"},
        {"Name", "White Balance"},
        {"Separatable", true},
        {"Parameters",
         ns::Dictionary{{"Temperature", ns::Dictionary{{"NonlinearForRaw", true}, {"DefaultForNonlinearRaw", 5000}, {"Name", "Temp"}}},
                        {"Tint", ns::Dictionary{{"ValueFill", false},
                                                {"Value", 12},
                                                {"GradientColors", ns::Dictionary{{"Default", ns::Array{"#FF0000", "nope"}},
                                                                                  {"RAW", ns::Array{"#FF0000", "00FF00"}}}}}}}},
        {"TabGroups", ns::Array{ns::Dictionary{{"Name", "Main"}, {"SelectedByDefault", true},
                                               {"Parameters", ns::Array{"Temperature", "Missing"}}}}},
        {"Presets", ns::Array{ns::Dictionary{{"Identifier", "warm"}, {"Name", "Warm"},
                                             {"Parameters", ns::Dictionary{{"Temperature", ns::Dictionary{{"Value", 30}}}}}}}}};
    // The three names serve different superlayers. "Inner" is described in place and "Other" by
    // identifier, which covers both ways of giving a layer children.
    const ns::Dictionary layer{{"Identifier", "WB"},
                               {"Name", "Plain"},
                               {"NameIMG", "Picture"},
                               {"NameRAW", "Raw"},
                               {"LayerType", 1},
                               {"DeleteMaskOnReset", true},
                               {"Effects", ns::Array{whiteBalance, ns::Dictionary{{"Identifier", "VEXANoSuchEffect"}}}},
                               {"Sublayers", ns::Array{ns::Dictionary{{"Identifier", "Inner"}, {"Name", "Inner"}}}},
                               {"SublayersIdentifiers", ns::Array{"Other"}}};
    return {{"Categories", ns::Array{ns::Dictionary{{"Name", "Colour"}, {"AdjustmentLayers", ns::Array{"WB", "Unknown"}}}}},
            {"AdjustmentLayers", ns::Dictionary{{"WB", layer}, {"Other", ns::Dictionary{{"Identifier", "Other"}, {"Name", "Other"}}}}}};
}

class EffectsProviderTest : public ::testing::Test {
protected:
    // The switch is static and outlives provider_, so a test that turned it on would otherwise
    // change the effects made in later tests.
    void TearDown() override { VXIPEffectsProvider::setReplaceEffectIDIntoRawID(false); }
    VXIPEffectsProvider provider_{descriptor()};
};

TEST_F(EffectsProviderTest, NamesFollowTheLayerTheyAreMadeFor) {
    const auto adjustment = VXIPLayer::initWithDefaultSettings();
    struct Case {
        std::shared_ptr<VXIPLayer> superlayer;
        std::string name;
    };
    // An adjustment layer as superlayer gives the plain "Name". A picture gives "NameRAW" or
    // "NameIMG" by its source, and no superlayer at all counts as a picture that is not raw.
    for (const auto& c : {Case{PictureLayer::create(true), "Raw"}, Case{PictureLayer::create(false), "Picture"},
                          Case{adjustment, "Plain"}, Case{nullptr, "Picture"}}) {
        const auto layer = provider_.makeAdjustmentLayerWithIdentifier("WB", c.superlayer);
        EXPECT_EQ(layer->name(), c.name);
    }
    // The duplicate source decides before the superlayer.
    EXPECT_EQ(provider_.makeAdjustmentLayerWithIdentifier("WB", std::nullopt, adjustment, PictureLayer::create(true))->name(), "Raw");
}

TEST_F(EffectsProviderTest, TheDescriptorBuildsTheLayerItsEffectsAndTheirParameters) {
    // Building the layer writes the inconsistency message to standard error, so the capture must
    // begin before the call and end right after it.
    testing::internal::CaptureStderr();
    const auto layer = provider_.makeAdjustmentLayerWithIdentifier("WB");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Error: Inconsistency"), std::string::npos);
    // Comparing typeid demands exactly this class, so a class derived from it would fail here. The
    // dynamic cast for the effect further down accepts derived classes too.
    EXPECT_EQ(typeid(*layer), typeid(VXIgnoreDisablingLayer));
    EXPECT_EQ(layer->identifier(), "WB");
    EXPECT_TRUE(layer->deleteMaskOnReset());
    ASSERT_TRUE(layer->effects());
    ASSERT_EQ(layer->effects()->size(), 1u);  // the unknown effect is skipped
    const auto effect = layer->effects()->front();
    EXPECT_TRUE(std::dynamic_pointer_cast<VXIgnoreDisablingEffect>(effect));
    EXPECT_EQ(effect->name(), "White Balance");
    EXPECT_TRUE(effect->separatable());
    ASSERT_EQ(effect->tabGroups().size(), 1u);
    EXPECT_TRUE(effect->tabGroups()[0]->selectedByDefault());
    // The group lists two parameters, but "Missing" matches none of the effect's and is left out.
    // Tint is in no group, so it turns up among the ungrouped ones.
    ASSERT_EQ(effect->tabGroups()[0]->parameters().size(), 1u);
    EXPECT_EQ(effect->tabGroups()[0]->parameters()[0]->name(), "Temp");
    ASSERT_EQ(effect->ungrouppedParameters().size(), 1u);
    EXPECT_EQ(effect->ungrouppedParameters()[0]->identifier(), "Tint");
    ASSERT_EQ(effect->presets().size(), 1u);
    EXPECT_EQ(effect->presets()[0]->parameters[0].value, 30.0);

    // The checks below rely on the library's order, with Temperature first and Tint second.
    const auto& parameters = *effect->parameters();
    const auto& temperature = parameters[0];
    const auto& tint = parameters[1];
    EXPECT_TRUE(temperature->fillNonDefaultValue());  // no "ValueFill": YES
    EXPECT_FALSE(tint->fillNonDefaultValue());
    EXPECT_EQ(tint->value(), 12.0);
    EXPECT_FALSE(tint->defaultGradientColors());  // one valid colour is no gradient
    // "00FF00" counts as a colour although it lacks the leading "#", so this list keeps both
    // entries and reaches the two that a gradient needs.
    ASSERT_TRUE(tint->rawGradientColors());
    EXPECT_EQ(tint->rawGradientColors()->size(), 2u);
    EXPECT_FALSE(temperature->valueMapper());  // a plain descriptor maps nothing

    // Children: described in place first, then by identifier.
    ASSERT_EQ(layer->subLayers().size(), 2u);
    EXPECT_EQ(layer->subLayers()[0]->identifier(), "Inner");
    EXPECT_EQ(layer->subLayers()[1]->identifier(), "Other");
    // Found inside another layer's sublayers, and an unknown identifier gives an empty layer.
    EXPECT_EQ(provider_.makeAdjustmentLayerWithIdentifier("Inner")->name(), "Inner");
    const auto unknown = provider_.makeAdjustmentLayerWithIdentifier("Nothing");
    EXPECT_EQ(typeid(*unknown), typeid(VXIPLayer));
    EXPECT_EQ(unknown->identifier(), "");
    EXPECT_FALSE(unknown->effects());
    // Given sublayers replace both lists.
    const auto given = provider_.makeAdjustmentLayerWithIdentifier("WB", VXIPEffectsProvider::Layers{VXIPLayer::initWithDefaultSettings()},
                                                                   nullptr, nullptr);
    EXPECT_EQ(given->subLayers().size(), 1u);

    const auto categories = provider_.effectsInfo();
    ASSERT_EQ(categories.size(), 1u);
    // The category holds identifiers in the descriptor, but effectsInfo() puts the layer's own
    // dictionary in place of each, which is why an entry can be asked for its "Identifier".
    const auto& listed = *categories[0].asDictionary()->at("AdjustmentLayers").asArray();
    ASSERT_EQ(listed.size(), 1u);  // "Unknown" cannot be shown
    EXPECT_EQ(listed[0].asDictionary()->at("Identifier").stringValue(), "WB");
}

TEST_F(EffectsProviderTest, RawPicturesGetTheRawEffectsAndTheirMappers) {
    const auto raw = PictureLayer::create(true);
    // The switch is still off here, so even a raw picture gets the plain effect. With the switch
    // on, the picture that is not raw keeps it as well: both conditions are needed for the
    // rewrite.
    const auto layerOff = provider_.makeAdjustmentLayerWithIdentifier("WB", std::nullopt, nullptr, raw);
    EXPECT_EQ(layerOff->effects()->front()->effectInfo().at("Identifier").stringValue(), "VEXAWhiteBalanceEffect");

    VXIPEffectsProvider::setReplaceEffectIDIntoRawID(true);
    const auto plain = provider_.makeAdjustmentLayerWithIdentifier("WB", std::nullopt, nullptr, PictureLayer::create(false));
    EXPECT_EQ(plain->effects()->front()->effectInfo().at("Identifier").stringValue(), "VEXAWhiteBalanceEffect");
    const auto layer = provider_.makeAdjustmentLayerWithIdentifier("WB", std::nullopt, nullptr, raw);
    const auto effect = layer->effects()->front();
    // The provider also rewrites the identifier in effectInfo(), so code that reads the info sees
    // which variant was made.
    EXPECT_EQ(effect->effectInfo().at("Identifier").stringValue(), "VEXARawWhiteBalanceEffect");
    const auto& mapper = (*effect->parameters())[0]->valueMapper();
    ASSERT_TRUE(mapper);
    // Positions −100, 0, 100 are the minimum, the centre and the maximum: B, D, A (the raw
    // white balance counts in kelvin).
    struct Point {
        double position, value;
    };
    // A curve offset + scale × ratio^(position / 100) through these points has ratio (25000 −
    // 5000) / (5000 − 2000) ≈ 6.67, scale 20000 / 5.67 ≈ 3529 and offset ≈ 1471. At −100 this
    // gives 1471 + 3529 / 6.67 ≈ 2000.
    for (const Point p : {Point{-100, 2000}, Point{0, 5000}, Point{100, 25000}}) {
        // The flag picks the direction: false turns a slider position into a value, true turns a
        // value back into a position.
        EXPECT_NEAR(mapper(false, p.position), p.value, 1e-9);
        EXPECT_NEAR(mapper(true, p.value), p.position, 1e-9);
    }
    // A position between the three known points has no expected value of its own, so the two
    // directions are checked against each other.
    EXPECT_NEAR(mapper(true, mapper(false, 37.0)), 37.0, 1e-6);
    EXPECT_FALSE((*effect->parameters())[1]->valueMapper());  // Tint is not marked

    // A centre midway between the ends (or on one) has no exponential through the three points.
    for (int centre : {13500, 25000}) {
        // With 13500 both halves span 11500, so the ratio is 1 and the curve would be a straight
        // line. With 25000 the upper half spans 0, so the ratio is 0. In both cases the parameter
        // is left without a mapper.
        ns::Dictionary info = descriptor();
        // These are references into info, so the new centre lands in the dictionary itself. The
        // provider is made after the change and therefore sees it.
        auto& wb = *info.at("AdjustmentLayers").asDictionary()->at("WB").asDictionary();
        auto& temperature = *(*wb.at("Effects").asArray())[0].asDictionary()->at("Parameters").asDictionary()->at("Temperature").asDictionary();
        temperature["DefaultForNonlinearRaw"] = centre;
        VXIPEffectsProvider flat{info};
        const auto made = flat.makeAdjustmentLayerWithIdentifier("WB", std::nullopt, nullptr, raw);
        EXPECT_FALSE((*made->effects()->front()->parameters())[0]->valueMapper()) << centre;
    }
}

TEST_F(EffectsProviderTest, AMissingDescriptorGivesEmptyLayers) {
    VXIPEffectsProvider none{std::nullopt};
    EXPECT_TRUE(none.effectsInfo().empty());
    // The result is a layer and not null even without a descriptor, so a caller has to look at the
    // layer's content to notice that nothing was found.
    const auto layer = none.makeAdjustmentLayerWithIdentifier("DevelopAdjustmentLayer");
    EXPECT_EQ(layer->identifier(), "");
    EXPECT_FALSE(layer->effects());
}

TEST_F(EffectsProviderTest, TheShippedCatalogueNamesTheLayersTheSystemExpects) {
    const char* source = std::getenv("VX_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "VX_SOURCE_DIR is not set";
    const std::string file = std::string(source) + "/Resources/EffectsInfo.plist";
    const auto value = ns::PropertyListSerialization::propertyListWithContentsOfFile(file);
    ASSERT_TRUE(value && value->asDictionary()) << file;
    VXIPEffectsProvider shipped{*value->asDictionary()};
    for (const char* id : {"DevelopAdjustmentLayer", "DodgeBurnAdjustmentLayer", "DodgeBurnOverlayLayer",
                           "LensCorrectionAdjustmentLayer", "LensCorrectionAdjustmentSubLayer",
                           "TextureOverlayAdjustmentLayer", "HushlenEffectAdjustmentLayer"}) {
        const auto layer = shipped.makeAdjustmentLayerWithIdentifier(id);
        // An identifier that is not found would still give a layer, so the identifier is compared
        // instead of the pointer.
        EXPECT_EQ(layer->identifier(), id);
    }
    // Every effect it names is one the library can make.
    for (const auto& [id, info] : shipped.adjustmentLayers()) {
        const auto layer = shipped.makeAdjustmentLayerWithIdentifier(id);
        const ns::Value* effects = ns::find(*info.asDictionary(), "Effects");
        // Effects the library cannot make are skipped without failing the call, so a wrong
        // identifier shows up just as a smaller count. A layer without "Effects" gives 0 on both
        // sides.
        const std::size_t expected = effects ? effects->asArray()->size() : 0;
        EXPECT_EQ(layer->effects() ? layer->effects()->size() : 0u, expected) << id;
    }
}

// The shipped catalogue reaches every effect of the library: each is in a layer's "Effects" or
// "EffectsRAW", or is one that only the raw road makes (the VEXA→VEXARaw rewrite and the raw
// composites); its categories name existing layers; and no shown slider of any effect falls back
// to the library's identifier or to a bare 0–1 range.
TEST_F(EffectsProviderTest, TheShippedCatalogueReachesEveryEffectOfTheLibrary) {
    const char* source = std::getenv("VX_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "VX_SOURCE_DIR is not set";
    const auto value =
        ns::PropertyListSerialization::propertyListWithContentsOfFile(std::string(source) + "/Resources/EffectsInfo.plist");
    ASSERT_TRUE(value && value->asDictionary());
    const ns::Dictionary& plist = *value->asDictionary();
    const ns::Dictionary& layers = *ns::find(plist, "AdjustmentLayers")->asDictionary();

    std::set<std::string> listed;
    std::vector<ns::Dictionary> effectEntries;
    // A std::function, since the lambda has to call itself by name. It descends into sublayers
    // described in place; those given by identifier need no following, because the loop over all
    // layers comes to them anyway.
    std::function<void(const ns::Dictionary&)> walk = [&](const ns::Dictionary& layer) {
        for (const char* key : {"Effects", "EffectsRAW"})
            if (const ns::Value* list = ns::find(layer, key))
                for (const ns::Value& e : *list->asArray()) {
                    listed.insert(e.asDictionary()->at("Identifier").stringValue());
                    // Repeated effects are kept here, unlike in the set: the same effect can have
                    // different settings in two layers, and each entry is checked below.
                    effectEntries.push_back(*e.asDictionary());
                }
        if (const ns::Value* subs = ns::find(layer, "Sublayers"))
            for (const ns::Value& sub : *subs->asArray()) walk(*sub.asDictionary());
    };
    for (const auto& [id, layer] : layers) walk(*layer.asDictionary());
    const std::set<std::string> internal = {"VEXARawWhiteBalanceEffect", "VEXARawDevelopCommonEffectID", "VEXARawDevelopEffect"};
    // An effect newly added to the library fails here until it is put into a layer of the
    // catalogue or into the set above.
    for (const std::string& id : vexa::EffectFactory::instance().supportedEffects())
        EXPECT_TRUE(listed.count(id) || internal.count(id)) << id << " is in no layer of the catalogue";

    const ns::Value* categories = ns::find(plist, "Categories");
    ASSERT_TRUE(categories && categories->asArray());
    std::vector<std::string> names;
    for (const ns::Value& c : *categories->asArray()) {
        names.push_back(c.asDictionary()->at("Name").stringValue());
        for (const ns::Value& id : *c.asDictionary()->at("AdjustmentLayers").asArray())
            EXPECT_TRUE(ns::find(layers, id.stringValue())) << names.back() << " names the unknown layer " << id.stringValue();
    }
    // The lists are compared as a whole, so the order of the categories matters as much as their
    // names.
    EXPECT_EQ(names, (std::vector<std::string>{"Essential", "Issue Fixers", "Creative", "Professional", "Utility",
                                                "Velmora 2019", "Develop"}));

    VXIPEffectsProvider shipped{plist};
    for (const ns::Dictionary& entry : effectEntries) {
        const std::string id = entry.at("Identifier").stringValue();
        auto effect = VXIPEffect::initWithIdentifier(id, nullptr);
        ASSERT_TRUE(effect) << id;
        // The effect made from the identifier alone knows nothing of the catalogue. Applying the
        // entry first makes the checks below judge the parameters as the catalogue presents them.
        shipped.updateEffect(*effect, entry, nullptr);
        for (const auto& p : effect->parameters().value_or(VXIPEffect::Parameters{})) {
            if (p->hidden()) continue;
            EXPECT_TRUE(p->name() && !p->name()->empty()) << id << " shows " << p->identifier().value_or("?");
            // A list of choices or a number multiplier exempts a small range: the first shows no
            // number range, and the second scales the number shown.
            if (p->maxValue() <= 1.0 && !p->discreteValues()) {
                EXPECT_TRUE(p->numberMultiplier()) << id << " shows " << *p->identifier() << " as 0-1";
            }
            // A choice's history step reads "<filter>: <name> <choice>": a choice that starts
            // with the name's last word says it twice ("Fog: Type Type 2").
            if (p->discreteValues() && p->discreteValues()->size() > 1) {
                const std::string title = p->historyName().value_or(p->name().value_or(""));
                // For "Fog Type" this gives "Type". In a title without a space find_last_of
                // returns npos, and npos + 1 wraps to 0, so the whole title is used.
                const std::string last = title.substr(title.find_last_of(' ') + 1);
                for (std::size_t i = 0; i < p->discreteValues()->size(); ++i) {
                    // Choice i stands at the value i × multiplier, not at i itself. The text's
                    // first word is then compared, so "Type 2" after a title ending in "Type"
                    // fails.
                    const std::string choice = p->additionalInfoForValue(double(i) * p->discreteValuesMultiplier());
                    EXPECT_NE(choice.substr(0, choice.find(' ')), last) << id << " step: " << title << " " << choice;
                }
            }
        }
    }
}

// A filter whose library effect picks one of a few looks by a type value (value / 10, rounded)
// shows that value as a choice of exactly those looks: as a plain 0-100 slider most of its
// range picks no look, the effect then fails and the picture stays as it was. Each choice, with
// the strength all the way up, changes a small ramp; the value past the last choice is refused.
TEST_F(EffectsProviderTest, EveryShippedLookChoiceChangesThePicture) {
    const char* source = std::getenv("VX_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "VX_SOURCE_DIR is not set";
    const auto value =
        ns::PropertyListSerialization::propertyListWithContentsOfFile(std::string(source) + "/Resources/EffectsInfo.plist");
    ASSERT_TRUE(value && value->asDictionary());
    VXIPEffectsProvider shipped{*value->asDictionary()};
    // Cross processing reads its looks from the library's resources.
    const auto previous = vexa::getVexaContext();
    vexa::SVexaContext context;
    context.resourcePath = std::string(source) + "/Resources/VEXAResources";
    vexa::installVexaContext(context);

    // Names the layer, the identifier of the parameter that picks the look, and how many looks
    // that parameter must offer.
    struct Case {
        const char* layer;
        const char* type;
        std::size_t looks;
    };
    const Case cases[] = {{"CrossProcessingAdjustmentLayer", "EffectType", 10},
                          {"FogFilterAdjustmentLayer", "FogType", 2},
                          {"OrtonFilterAdjustmentLayer", "OrtonType", 2},
                          {"SoftFocusFilterAdjustmentLayer", "SoftFocusType", 3},
                          {"RemoveColorCastAdjustmentLayer", "RemovalMethod", 3}};
    const vexa::Size size{24, 16};
    auto ramp = std::make_shared<vexa::ImageData>(size, vexa::ImageDataColorProfileType_ProPhoto);
    // Red grows along x from 0.1 to about 0.87 and green along y from 0.2 to about 0.67, while
    // blue stays at 0.3. The pixels thus differ in colour and none touches 0 or 1.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) ramp->at(x, y) = {0.1f + 0.8f * float(x) / float(size.width), 0.2f + 0.5f * float(y) / float(size.height), 0.3f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        const auto layer = shipped.makeAdjustmentLayerWithIdentifier(c.layer);
        ASSERT_TRUE(layer->effects() && layer->effects()->size() == 1u);
        const auto& effect = layer->effects()->front();
        // Both stay null if the effect has no parameter of that identifier, and the assertion
        // after the loop stops the test before they are used.
        std::shared_ptr<VXIPParameter> type, amount;
        for (const auto& p : effect->parameters().value_or(VXIPEffect::Parameters{})) {
            if (p->identifier() == c.type) type = p;
            if (p->identifier() == "Amount") amount = p;
        }
        ASSERT_TRUE(type && amount);
        ASSERT_TRUE(type->discreteValues()) << c.type << " is shown as a slider";
        EXPECT_EQ(type->discreteValues()->size(), c.looks);
        // The strength is set once for all looks, so the type value is the one setting that
        // differs between the runs below.
        amount->setValue(amount->maxValue());
        // The bound is inclusive to add one run past the last choice. With the 2 looks of the fog
        // filter, runs 0 and 1 must succeed and run 2 must be refused.
        for (std::size_t look = 0; look <= c.looks; ++look) {
            type->setValue(double(look) * type->discreteValuesMultiplier());
            vexa::EffectCallContext ctx;
            ctx.input = ramp;
            // Each run gets its own output, so pixels of an earlier look cannot pass for a change.
            // The input is shared and serves as the reference afterwards, so an effect must not
            // write into it.
            ctx.output = std::make_shared<vexa::ImageData>(size, vexa::ImageDataColorProfileType_ProPhoto);
            ctx.roi = {0, 0, size.width, size.height};
            // Calls the library effect directly, so the result shows what the effect itself does,
            // without the layer's own rendering.
            const bool done = effect->cppEffect()->processImage(ctx);
            if (look == c.looks) {
                EXPECT_FALSE(done) << "a look past the choices";
                // A refused run has no picture to measure, so the comparison below is skipped.
                continue;
            }
            ASSERT_TRUE(done) << "look " << look;
            double change = 0;
            for (int64_t i = 0; i < ramp->area(); ++i) {
                const auto a = ramp->data()[i], b = ctx.output->data()[i];
                change += std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
            }
            // The mean absolute difference per colour component. The ramp has 24 × 16 = 384 pixels
            // and so 1152 components, which means the summed change must exceed 11.52.
            EXPECT_GT(change / double(3 * ramp->area()), 0.01) << "look " << look << " leaves the picture as it was";
        }
    }
    if (previous) vexa::installVexaContext(*previous);
}

}  // namespace
