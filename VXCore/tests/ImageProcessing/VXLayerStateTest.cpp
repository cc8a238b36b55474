/*
 * Tests how a layer is turned into dictionaries and back. One path is the layer's own serialize,
 * steered by an options dictionary. The other is VXLayerState, a snapshot taken from a layer that
 * can be written, hashed, filled from a dictionary or applied to another layer with setState. A
 * snapshot shares the layer's effect objects, so a later parameter change shows up in it. Layers
 * and effects come from LayerFixture, and the dict and arr helpers let the tests walk nested
 * output without a null check at each level.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/Model/Entities/VXLayerState.h"
#include "VXCore/tests/ImageProcessing/LayerFixture.h"

using vxtest::LayerFixture;

namespace {

std::shared_ptr<VXIPParameter> param(const std::shared_ptr<VXIPEffect>& effect, std::size_t i) {
    return (*effect->parameters())[i];
}

// A null value, or one that holds no dictionary, gives a shared empty dictionary, so dict and find
// calls can be chained over a missing key. Otherwise the result refers into v, so the owner of v
// must outlive it.
const ns::Dictionary& dict(const ns::Value* v) {
    static const ns::Dictionary empty;
    return v && v->asDictionary() ? *v->asDictionary() : empty;
}

// Same contract as dict, for arrays. The fallback has no elements, so indexing the result with [0]
// still needs the entry to exist.
const ns::Array& arr(const ns::Value* v) {
    static const ns::Array empty;
    return v && v->asArray() ? *v->asArray() : empty;
}

class LayerStateTest : public LayerFixture {};

}  // namespace

TEST_F(LayerStateTest, DictionaryWritesVisibleSublayersAndChangedParameters) {
    EXPECT_EQ(layer_->serialize(), (ns::Dictionary{{"AdjustmentLayers", ns::Array{}}}));

    auto shown = named("Shown", "Tone");
    auto hiddenLayer = named("Hidden", "Other");
    // Four parameters, one for each combination below: P0 changed, P1 changed but marked, P2
    // untouched, P3 at its default but carrying data.
    auto e = effect(4);
    shown->addEffect(e);
    shown->setAmount(0.7);
    layer_->addLayer(shown);
    layer_->addLayer(hiddenLayer);
    hiddenLayer->setHidden(true);
    param(e, 0)->setValue(5);              // changed: written
    param(e, 1)->setDoNotReset(true);      // never written
    param(e, 1)->setValue(9);
    param(e, 3)->setOptionalData(std::make_shared<const ns::Value>("x"), VXParameterOptionalDataText);  // default, with data

    // Even an options list that lets everything through keeps the hidden layer out.
    ns::Dictionary options = layer_->defaultSerializationOptions();
    // Two sublayers exist but the options list has a single entry, because the hidden one is
    // already left out when the defaults are built.
    ASSERT_EQ(arr(ns::find(options, "AdjustmentLayers")).size(), 1u);
    const ns::Dictionary out = layer_->serializeWithOptions(options);
    EXPECT_EQ(ns::find(out, "CachedResources"), nullptr);
    const auto& layers = arr(ns::find(out, "AdjustmentLayers"));
    ASSERT_EQ(layers.size(), 1u);
    const auto& s = dict(&layers[0]);
    EXPECT_EQ(ns::find(s, "Identifier")->stringValue(), "Tone");
    // The amount was set as the double 0.7 but is written as a float, so the comparison has to use
    // 0.7f.
    EXPECT_EQ(*ns::find(s, "Amount"), ns::Value(0.7f));
    EXPECT_EQ(*ns::find(s, "LayerType"), ns::Value(0));
    EXPECT_EQ(ns::find(s, "BlendModeIdentifier")->stringValue(), shown->blendMode()->identifier());
    const auto& parameters = dict(ns::find(dict(&arr(ns::find(s, "Effects"))[0]), "Parameters"));
    // P0 and P3 remain. P2 is skipped because it has neither a changed value nor data, and P1
    // because of its mark, although its value is now 9.
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(*ns::find(dict(ns::find(parameters, "P0")), "Value"), ns::Value(5.0f));
    EXPECT_EQ(ns::find(dict(ns::find(parameters, "P3")), "OptionalData")->stringValue(), "x");

    // A "Serialize" false entry leaves its sublayer out.
    (*options.at("AdjustmentLayers").asArray())[0].asDictionary()->at("Serialize") = false;
    const ns::Dictionary serialized = layer_->serializeWithOptions(options);
    EXPECT_TRUE(arr(ns::find(serialized, "AdjustmentLayers")).empty());
}

// The save-profile option drops a file record from a raw develop effect, but nothing else: the
// parameter's value and the text data of its neighbour must survive.
TEST_F(LayerStateTest, DictionaryLeavesTheRawProfileOutOnRequest) {
    auto develop = named("Develop", "Raw");
    auto raw = effect(2, kVXRawDevelopEffectIdentifier);
    param(raw, 0)->setIdentifier(std::string("Texture"));
    param(raw, 0)->setOptionalData(std::make_shared<const ns::Value>(ns::Dictionary{{VXParameterOptionalDataPathKey, "/p.dcp"}}),
                                   VXParameterOptionalDataFileRecord);
    param(raw, 0)->setValue(2);
    param(raw, 1)->setOptionalData(std::make_shared<const ns::Value>("keep"), VXParameterOptionalDataText);
    develop->addEffect(raw);
    layer_->addLayer(develop);

    // Serializes with the flag and digs out the parameters of the first effect. The lambda's
    // deduced return type is a plain dictionary, so the result is copied before out is destroyed,
    // even though dict returns a reference.
    const auto written = [&](bool saveProfile) {
        const ns::Dictionary out = layer_->serializeWithOptions(ns::Dictionary{{kVXSerializationOptionsSaveDCPKey, saveProfile}});
        const auto& e = dict(&arr(ns::find(dict(&arr(ns::find(out, "AdjustmentLayers"))[0]), "Effects"))[0]);
        EXPECT_EQ(ns::find(e, "Identifier")->stringValue(), "VEXADevelopCommonEffectID");
        return dict(ns::find(e, "Parameters"));
    };
    const auto without = written(false);
    // Comparing the whole dictionary proves that "Value" is the sole key left, so the file record
    // is gone and not merely emptied.
    EXPECT_EQ(dict(ns::find(without, "Texture")), (ns::Dictionary{{"Value", 2.0f}}));
    // P1 still has its default value, so it is the text data that gets it written, and the false
    // flag does not touch that kind of data.
    EXPECT_NE(ns::find(dict(ns::find(without, "P1")), "OptionalData"), nullptr);
    const auto with = written(true);
    EXPECT_NE(ns::find(dict(ns::find(with, "Texture")), "OptionalData"), nullptr);
}

TEST_F(LayerStateTest, StateDictionaryNarrowsNumbersAndHashesWithoutIdentifiers) {
    // A state of an untouched layer already writes its scalar settings, while the effects,
    // sublayers and canvas size keys are absent when there is nothing to put in them.
    const auto bare = VXLayerState::initWithLayer(*layer_)->serialize();
    for (const char* key : {"Amount", "EffectsAmount", "Enabled", "MaskEnabled", "TextureScaleMode", "BlendModeModified", "Hidden"})
        EXPECT_NE(ns::find(bare, key), nullptr) << key;
    for (const char* key : {"EffectsArray", "SubLayersStates", "PreferredCanvasSize"}) EXPECT_EQ(ns::find(bare, key), nullptr) << key;

    auto child = named("Child", "Tone");
    auto grandchild = named("Grandchild", "Inner");
    child->addLayer(grandchild);
    child->addEffect(effect(2));
    layer_->addLayer(child);
    layer_->setEffectsAmount(0.7);
    layer_->setPresetUUID(std::string("preset-1"));
    endPass();

    const auto first = VXLayerState::initWithLayer(*layer_);
    const auto second = VXLayerState::initWithLayer(*layer_);
    // Each state gets an identifier of its own, yet two states of one unchanged layer must hash
    // alike, so the identifier cannot be part of the hash.
    EXPECT_NE(first->identifier(), second->identifier());
    const std::string hash = first->stateHash();
    EXPECT_EQ(hash, second->stateHash());
    EXPECT_EQ(hash.size(), 32u);

    const ns::Dictionary full = first->serialize();
    EXPECT_EQ(*ns::find(full, "EffectsAmount"), ns::Value(0.7f));
    // 0.7f widened to double is about 0.69999999, so inequality with 0.7 shows that the number
    // really went through a float.
    EXPECT_NE(ns::find(full, "EffectsAmount")->doubleValue(), 0.7);
    EXPECT_EQ(ns::find(full, "PresetUUID")->stringValue(), "preset-1");
    const auto& childEntry = dict(&arr(ns::find(full, "SubLayersStates"))[0]);
    EXPECT_EQ(ns::find(dict(&arr(ns::find(childEntry, "EffectsArray"))[0]), "SelectedPresetId")->stringValue(), "");

    // Without identifiers at every level, with every layer UUID.
    std::function<void(const ns::Dictionary&)> check = [&](const ns::Dictionary& d) {
        EXPECT_EQ(ns::find(d, "Identifier"), nullptr);
        EXPECT_EQ(ns::find(d, "PresetUUID"), nullptr);
        EXPECT_NE(ns::find(d, "LayerUUID"), nullptr);
        for (const auto& sub : arr(ns::find(d, "SubLayersStates"))) check(dict(&sub));
    };
    const ns::Dictionary bareTree = first->serializeWithoutIdentifiers(true);
    check(bareTree);
    // Two steps down is the grandchild. Its name stays, so leaving out identifiers does not strip
    // the other descriptive keys.
    EXPECT_EQ(dict(&arr(ns::find(dict(&arr(ns::find(bareTree, "SubLayersStates"))[0]), "SubLayersStates"))[0]).count("Name"), 1u);

    // The state holds the effect objects themselves: a changed value shows in its hash.
    param((*child->effects())[0], 0)->setValue(3);
    EXPECT_NE(first->stateHash(), hash);
}

// White balance values can be stored by either the raw or the plain effect, whose value scales
// differ. When the stored identifier is that of the other variant, the value is converted through
// the parameter's mapper; with the same identifier it is taken as it is.
TEST_F(LayerStateTest, ReadingMapsValuesWrittenByTheOtherVariant) {
    auto e = effect(1, "VEXAWhiteBalanceEffect");
    // Towards a position the mapper halves, and back from it the mapper doubles, so each
    // conversion below can be recognised by its number.
    param(e, 0)->setValueMapper([](bool toPosition, double v) { return toPosition ? v / 2 : v * 2; });
    const auto entry = [](const std::string& id, bool withUnmapped) {
        ns::Dictionary p{{"Value", 10.0f}};
        if (withUnmapped) p["UnmappedValue"] = 3.0;
        return ns::Dictionary{{"EffectsArray", ns::Array{ns::Dictionary{{"Identifier", id}, {"Parameters", ns::Dictionary{{"P0", p}}}}}}};
    };
    const struct {
        const char* id;
        bool unmapped;
        // With the raw identifier, the unmapped 3 is preferred and gives 3 * 2 = 6. Without it the
        // plain value is mapped instead: 10 * 2 = 20. For the effect's own identifier the unmapped
        // 3 is ignored and 10 stands.
        double expected;
    } cases[] = {{"VEXARawWhiteBalanceEffect", true, 6.0},
                 {"VEXARawWhiteBalanceEffect", false, 20.0},
                 {"VEXAWhiteBalanceEffect", true, 10.0},
                 {"VEXARawExposureEffect", true, 10.0}};  // another effect: left alone
    for (const auto& c : cases) {
        // The same effect object serves all cases, so the result of the previous one has to be
        // overwritten first.
        param(e, 0)->setValue(10);
        VXLayerState state;
        state.effects().push_back(e);
        state.updateWithInfo(entry(c.id, c.unmapped), false);
        EXPECT_DOUBLE_EQ(param(e, 0)->value(), c.expected) << c.id << " " << c.unmapped;
        // The entry holds nothing but effects, so the remaining settings must come out at full
        // amount and enabled.
        EXPECT_EQ(state.amount(), 1.0f);
        EXPECT_EQ(state.effectsAmount(), 1.0);
        EXPECT_TRUE(state.enabled());
    }
    // Written back: the narrowed value and, through the mapper, the unmapped one.
    param(e, 0)->setValue(8);
    VXLayerState state;
    state.effects().push_back(e);
    const ns::Dictionary out = state.serialize();
    const auto& written = dict(ns::find(dict(ns::find(dict(&arr(ns::find(out, "EffectsArray"))[0]), "Parameters")), "P0"));
    // Writing runs the mapper the other way: 8 is stored as "Value", and 8 / 2 = 4 as
    // "UnmappedValue".
    EXPECT_EQ(*ns::find(written, "Value"), ns::Value(8.0f));
    EXPECT_EQ(*ns::find(written, "UnmappedValue"), ns::Value(4.0));
}

// A texture path alone decides whether the transform needs adjusting and whether a history texture
// name is known. The name is the last path component, found behind either kind of slash; the
// extension is matched without regard to letter case, but the name keeps its own.
TEST_F(LayerStateTest, ReadingTexturePathsAndWritingTheMissingUnmappedValue) {
    const struct {
        const char* path;
        bool adjust;
        const char* historyName;
    } cases[] = {{"/x/photo.vexacompressedimagedata", true, "photo.vexacompressedimagedata"},
                 {"C:\\h\\resources\\t.VEXACOMPRESSEDIMAGEDATA", false, "t.VEXACOMPRESSEDIMAGEDATA"},
                 {"C:\\h\\a.jpg", true, ""}};
    for (const auto& c : cases) {
        const auto state = VXLayerState::initWithoutSublayersAndEffectsFromInfo(ns::Dictionary{{"TexturePath", c.path}});
        EXPECT_EQ(state->adjustTransform(), c.adjust) << c.path;
        EXPECT_EQ(state->historyTextureName().value_or(""), c.historyName) << c.path;
        EXPECT_TRUE(state->isTexture());
    }
    // A stored transform turns the adjustment off, although the .jpg path without one asked for it
    // in the last case above.
    const auto withTransform = VXLayerState::initWithoutSublayersAndEffectsFromInfo(
        ns::Dictionary{{"TexturePath", "/a.jpg"}, {"Transform", ns::Dictionary{{"tX", 4.0f}}}, {"PreferredCanvasSize", "{30, 20}"}});
    EXPECT_FALSE(withTransform->adjustTransform());
    EXPECT_EQ(withTransform->transform()->transformStruct().tX, 4.0);
    EXPECT_EQ(withTransform->preferredCanvasSize(), (ns::Size{30, 20}));
    EXPECT_EQ(ns::find(withTransform->serialize(), "PreferredCanvasSize")->stringValue(), "{30, 20}");
}

// Scales a transform by current size over preferred size. From 1000x500 to 2000x1000 the factor is
// 2: normally all six numbers double, but with the initial flag just the last two do, so 5, 6
// become 10, 12. An empty preferred size or a zero side gives no usable factor and leaves the
// transform as it was.
TEST(LayerStateTransform, RescalesFromThePreferredCanvas) {
    const ns::AffineTransformStruct start{1, 2, 3, 4, 5, 6};
    const struct {
        ns::Size preferred, current;
        bool initial;
        ns::AffineTransformStruct expected;
    } cases[] = {{{1000, 500}, {2000, 1000}, false, {2, 4, 6, 8, 10, 12}},
                 {{1000, 500}, {2000, 1000}, true, {1, 2, 3, 4, 10, 12}},
                 {{}, {2000, 1000}, false, start},
                 {{1000, 500}, {1000, 500}, false, start},
                 {{0, 500}, {2000, 1000}, false, start}};
    for (const auto& c : cases) {
        std::optional<ns::AffineTransform> t = ns::AffineTransform(start);
        VXLayerState::updateTransform(t, c.preferred, c.current, c.initial);
        EXPECT_EQ(t->transformStruct(), c.expected);
    }
    // A missing transform stays missing; none is made up for the scaling.
    std::optional<ns::AffineTransform> none;
    VXLayerState::updateTransform(none, {1, 1}, {2, 2}, false);
    EXPECT_FALSE(none);
}

// Applying a state with two sublayers to a target with four removes surplus ones from the end, but
// stops at a develop layer. With T3 marked as develop all four stay, otherwise two do.
TEST_F(LayerStateTest, ApplyingTrimsSublayersUpToTheDevelopLayer) {
    for (const bool lastIsDevelop : {false, true}) {
        auto source = named("Source");
        source->addLayer(named("A", "Tone"));
        source->addLayer(named("B", "Color"));
        const auto state = VXLayerState::initWithLayer(*source);

        auto target = named("Target");
        for (int i = 0; i < 4; ++i) target->addLayer(named("T" + std::to_string(i), "Tone"));
        if (lastIsDevelop) target->subLayers()[3]->setIdentifier(kVXDevelopAdjustmentLayerIdentifier);
        target->setState(state);
        EXPECT_EQ(target->subLayers().size(), lastIsDevelop ? 4u : 2u);
        // The sublayers that are kept take over the state's contents by position: T1 was created
        // as "Tone" and now reads "Color".
        EXPECT_EQ(target->subLayers()[1]->identifier(), "Color");
        EXPECT_EQ(target->state(), state);
    }
}

// Effects are paired by index. The pointer checks matter because the target must keep its own
// effect objects when the kinds agree, and the surplus ones at the end are removed.
TEST_F(LayerStateTest, ApplyingMatchesEffectsByPosition) {
    auto source = named("Source");
    auto e0 = effect(2, "VEXAOne");
    source->addEffect(e0);
    auto e1 = effect(2, "VEXATwo");
    param(e1, 0)->setValue(7);
    source->addEffect(e1);
    const auto state = VXLayerState::initWithLayer(*source);

    auto target = named("Target");
    auto same = effect(2, "VEXAOne");
    auto other = effect(2, "VEXATwo");
    target->addEffect(same);
    target->addEffect(other);
    for (int i = 0; i < 3; ++i) target->addEffect(effect(1));
    target->setState(state);
    ASSERT_EQ(target->effects()->size(), 2u);
    EXPECT_EQ((*target->effects())[0], same);  // equal hashes: untouched
    EXPECT_EQ((*target->effects())[1], other);  // same kind: values copied
    EXPECT_DOUBLE_EQ(param(other, 0)->value(), 7.0);
}
