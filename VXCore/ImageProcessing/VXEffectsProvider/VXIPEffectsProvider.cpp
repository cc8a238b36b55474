/*
 * Builds adjustment layers and their effects from a property-list catalogue, taken from the
 * application bundle or handed to the constructor. An identifier leads to a layer descriptor, the
 * descriptor to a layer, and its effect entries to effects, which updateEffect then fills with
 * names, limits, groups and presets. The superlayer, or the layer being duplicated, decides
 * between the raw and picture variants of a key. The catalogue and the tables derived from it are
 * loaded on first use without a lock, so calls that may load them must not overlap.
 */
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <typeinfo>

#include <vexa/effects/Effect.h>

#include "Platform/VXServices/VXCalibratedColor.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXIgnoreDisablingLayer/VXIgnoreDisablingEffect.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"

namespace {

// One switch for all providers. It is read when a layer over a raw picture gets its effects, so a
// change reaches layers built afterwards and leaves finished ones alone.
std::atomic<bool> replaceIntoRaw{false};

// The result points into the given dictionary and is valid only as long as that is neither changed
// nor destroyed. A missing key and a value of another kind both give null.
const ns::Dictionary* dictionaryAt(const ns::Dictionary& d, const std::string& key) {
    const ns::Value* v = ns::find(d, key);
    return v ? v->asDictionary() : nullptr;
}

const ns::Array* arrayOf(const ns::Value* v) { return v ? v->asArray() : nullptr; }

std::optional<std::string> textAt(const ns::Dictionary& d, const std::string& key) {
    const ns::Value* v = ns::find(d, key);
    const std::string* s = v ? v->asString() : nullptr;
    return s ? std::optional<std::string>(*s) : std::nullopt;
}

// A value that is not a number, text for instance, gives the fallback just as a missing key does.
bool boolAt(const ns::Dictionary& d, const std::string& key, bool fallback) {
    const ns::Value* v = ns::find(d, key);
    return v && v->isNumber() ? v->boolValue() : fallback;
}

std::optional<double> numberAt(const ns::Dictionary& d, const std::string& key) {
    const ns::Value* v = ns::find(d, key);
    return v && v->isNumber() ? std::optional<double>(v->doubleValue()) : std::nullopt;
}

// The colour becomes an array of four numbers in the order red, green, blue, alpha.
std::optional<ns::Value> colorFromHex(const std::string& text) {
    const auto color = VXColorAdditions::vxColorWithCalibratedHEXString(text);
    if (!color) return std::nullopt;
    return ns::Value(ns::Array{color->red, color->green, color->blue, color->alpha});
}

// From a position on the slider (−100…100) to a value and back, exponential in the position:
// −100, 0 and 100 meet the minimum B, the centre D and the maximum A.
VXIPParameter::ValueMapper nonlinearRawMapper(double A, double D, double B) {
    // The curve is D + k·(r^(x/100) − 1), with r and k chosen so that it passes through the three
    // points. For B = 0, D = 1, A = 4 the spread is 2, r is 3 and k is 1.5: position 100 gives 1 +
    // 1.5·2 = 4, position −100 gives 1 + 1.5·(1/3 − 1) = 0, and position 50 about 2.1.
    const double spread = A + B - 2.0 * D;
    // Midway (a straight line) or a centre on an end has no exponential through the three points.
    if (!(A - D > 0) || !(D - B > 0) || spread == 0) return {};
    // The checks above make r positive and different from 1, so its logarithm exists and is not
    // zero when the inverse divides by it.
    const double r = (A - D) / (D - B);
    const double k = (A - D) * (D - B) / spread;
    return [=](bool toPosition, double x) {
        // Solves the same curve for the position. For values from B to A the logarithm's argument
        // runs between 1/r and r and stays positive; with the numbers above, 4 gives log 3 / log
        // 3, hence position 100.
        if (toPosition) return 100.0 * std::log(1.0 + spread * (x - D) / ((A - D) * (D - B))) / std::log(r);
        return D + k * (std::pow(r, x / 100.0) - 1.0);
    };
}

}  // namespace

VXIPEffectsProvider& VXIPEffectsProvider::sharedEffectsProvider() {
    static VXIPEffectsProvider* shared = new VXIPEffectsProvider();  // lives for the process
    return *shared;
}

// Reads nothing yet; infoPlist() loads the bundle's catalogue when it is first needed.
VXIPEffectsProvider::VXIPEffectsProvider() : fromBundle_(true) {}

VXIPEffectsProvider::VXIPEffectsProvider(std::optional<ns::Dictionary> infoPlist) : infoPlist_(std::move(infoPlist)) {}

bool VXIPEffectsProvider::replaceEffectIDIntoRawID() { return replaceIntoRaw.load(); }
void VXIPEffectsProvider::setReplaceEffectIDIntoRawID(bool on) { replaceIntoRaw.store(on); }

// ---- the descriptor

const std::optional<ns::Dictionary>& VXIPEffectsProvider::infoPlist() {
    // Only a successful read is kept. When the file is missing or its root is not a dictionary,
    // the member stays empty and the next call tries again.
    if (!infoPlist_ && fromBundle_) {
        const std::string path = VXBundleAdditions::appBundle().pathForResource("EffectsInfo", "plist");
        if (!path.empty())
            if (auto value = ns::PropertyListSerialization::propertyListWithContentsOfFile(path))
                if (const ns::Dictionary* d = value->asDictionary()) infoPlist_ = *d;
    }
    return infoPlist_;
}

// The function returns a reference, so a static empty dictionary stands in while no layer table is
// available; callers need no null check.
const ns::Dictionary& VXIPEffectsProvider::adjustmentLayers() {
    static const ns::Dictionary empty;
    if (!dictLayersInfo_) {
        const auto& info = infoPlist();
        if (const ns::Dictionary* d = info ? dictionaryAt(*info, "AdjustmentLayers") : nullptr) dictLayersInfo_ = *d;
    }
    return dictLayersInfo_ ? *dictLayersInfo_ : empty;
}

// Resolves the categories for display: the identifiers under "AdjustmentLayers" are replaced by
// the layer descriptors themselves, under the same key. A category listing A and an unknown B ends
// up with A's descriptor alone, and one without a list gets an empty one.
ns::Array VXIPEffectsProvider::effectsInfo() {
    if (effectsInfo_) return *effectsInfo_;
    ns::Array categories;
    const auto& info = infoPlist();
    const ns::Dictionary& layers = adjustmentLayers();
    if (const ns::Array* list = info ? arrayOf(ns::find(*info, "Categories")) : nullptr) {
        for (const ns::Value& value : *list) {
            const ns::Dictionary* category = value.asDictionary();
            if (!category) continue;
            // Filled in on a copy, because the catalogue itself must keep its identifiers.
            ns::Dictionary filled = *category;
            ns::Array descriptors;
            if (const ns::Array* ids = arrayOf(ns::find(*category, "AdjustmentLayers")))
                for (const ns::Value& id : *ids) {
                    // A category naming a layer the catalogue lacks cannot show it.
                    if (const ns::Value* d = ns::find(layers, id.stringValue()))
                        descriptors.push_back(*d);
                    else
                        VXSLOG("The category lists the unknown layer %s", id.stringValue().c_str());
                }
            filled["AdjustmentLayers"] = descriptors;
            categories.push_back(std::move(filled));
        }
    }
    effectsInfo_ = categories;
    return categories;
}

// Searches depth first: a descriptor before its sublayers, and its whole subtree before the next
// sibling. When an identifier occurs twice, the first in that order wins.
std::optional<ns::Dictionary> VXIPEffectsProvider::layerInfoWithIdentifier(const std::string& identifier,
                                                                           const ns::Array& layers) {
    for (const ns::Value& value : layers) {
        const ns::Dictionary* d = value.asDictionary();
        if (!d) continue;
        // A descriptor without an identifier equals no text, not even an empty one.
        if (textAt(*d, "Identifier") == identifier) return *d;
        if (const ns::Array* subs = arrayOf(ns::find(*d, "Sublayers")))
            if (auto found = layerInfoWithIdentifier(identifier, *subs)) return found;
    }
    return std::nullopt;
}

// Picks the variant of a key that suits the layer. For a raw layer that is not an adjustment
// layer, "Name" is looked up as "NameRAW", "NameIMG" and "Name", in this order; for an adjustment
// layer that is not raw only "Name" counts. No layer is treated like a picture that is not raw.
// Null when none of the keys tried exists.
const ns::Value* VXIPEffectsProvider::objectForKey(const std::string& key, const ns::Dictionary& dictionary,
                                                   const VXIPLayer* layer) {
    if (layer && layer->isRaw())
        if (const ns::Value* v = ns::find(dictionary, key + "RAW")) return v;
    if (!layer || !layer->isAdjustmentLayer())
        if (const ns::Value* v = ns::find(dictionary, key + "IMG")) return v;
    return ns::find(dictionary, key);
}

// Texts that are no colour are left out, so the result can be shorter than the input; callers that
// need a minimum must count afterwards.
ns::Array VXIPEffectsProvider::obtainColorsFromColorsInfo(const ns::Array& colors) {
    ns::Array out;
    for (const ns::Value& c : colors)
        if (auto color = colorFromHex(c.stringValue())) out.push_back(std::move(*color));
    return out;
}

// ---- layers

std::shared_ptr<VXIPLayer> VXIPEffectsProvider::makeAdjustmentLayerWithIdentifier(
    const std::string& identifier, const std::optional<Layers>& subLayers, const std::shared_ptr<VXIPLayer>& superlayer,
    const std::shared_ptr<VXIPLayer>& duplicateFromLayer) {
    // The table's own keys are tried first, and only an identifier missing there is searched among
    // nested sublayers. One found nowhere passes on an absent descriptor, which still yields a
    // plain adjustment layer.
    const ns::Dictionary& layers = adjustmentLayers();
    std::optional<ns::Dictionary> info;
    if (const ns::Value* v = ns::find(layers, identifier)) {
        if (const ns::Dictionary* d = v->asDictionary()) info = *d;
    } else {
        ns::Array all;
        for (const auto& [key, value] : layers) all.push_back(value);
        info = layerInfoWithIdentifier(identifier, all);
    }
    return makeAdjustmentLayerWithInfoDict(info, subLayers, superlayer, duplicateFromLayer);
}

// Sets the layer's own properties first, then adds effects, then sublayers. It calls itself for
// sublayers described inline, so one call builds a whole tree.
std::shared_ptr<VXIPLayer> VXIPEffectsProvider::makeAdjustmentLayerWithInfoDict(
    const std::optional<ns::Dictionary>& info, const std::optional<Layers>& subLayers,
    const std::shared_ptr<VXIPLayer>& superlayer, const std::shared_ptr<VXIPLayer>& duplicateFromLayer) {
    // A duplicated layer outranks the superlayer here, so a copy gets the name and effects that
    // suit its source. Both may be null; objectForKey accepts that.
    const VXIPLayer* variant = duplicateFromLayer ? duplicateFromLayer.get() : superlayer.get();
    if (!info) return VXIPLayerFactory::layerWithLayerType(VXIPLayerFactory::Adjustment);
    const ns::Dictionary& d = *info;
    const auto type = numberAt(d, "LayerType");
    // A missing or negative type becomes 0. The sign is tested first because converting a negative
    // floating-point number to an unsigned integer is undefined.
    auto layer = VXIPLayerFactory::layerWithLayerType(type && *type >= 0 ? uint64_t(*type) : 0);
    const std::string identifier = textAt(d, "Identifier").value_or("");
    layer->setIdentifier(identifier);
    if (const ns::Value* name = objectForKey("Name", d, variant)) layer->setName(name->stringValue());
    if (const auto blend = textAt(d, "BlendMode"))
        if (auto mode = VXBlendMode::blendModeWithIdentifier(*blend)) {
            layer->setBlendMode(mode);
            layer->setDefaultBlendMode(mode);
        }
    layer->setDeleteMaskOnReset(boolAt(d, "DeleteMaskOnReset", false));
    if (identifier == "TextureOverlayAdjustmentLayer") layer->setBlendModeModified(true);

    if (const ns::Array* effects = arrayOf(objectForKey("Effects", d, variant))) {
        const bool raw = variant && variant->isRaw() && replaceEffectIDIntoRawID();
        for (const ns::Value& value : *effects) {
            const ns::Dictionary* effectInfo = value.asDictionary();
            if (!effectInfo) continue;
            std::shared_ptr<VXIPEffect> effect;
            if (raw) {
                // Works on a copy with, for example, "VEXADevelopCommonEffectID" turned into
                // "VEXARawDevelopCommonEffectID". The new identifier travels on with the
                // descriptor, and its prefix is what makes updateEffect consider the nonlinear
                // mapping.
                ns::Dictionary rawInfo = *effectInfo;
                const std::string rawID = VXStringAdditions::replacingAll(textAt(*effectInfo, "Identifier").value_or(""), "VEXA", "VEXARaw");
                rawInfo["Identifier"] = rawID;
                if (rawID == "VEXARawDevelopCommonEffectID") VXSLOG("Raw develop");
                effect = makeEffectForLayer(rawInfo, *layer, superlayer);
            }
            // Reached with no effect either because replacement is off or because none was made
            // for the raw identifier; the unchanged descriptor is used then.
            if (!effect) effect = makeEffectForLayer(*effectInfo, *layer, superlayer);
            if (effect) layer->addEffect(effect);
        }
    }

    // Given sublayers take the place of the described ones completely. An empty list therefore
    // means a layer without sublayers, while an absent one means those of the descriptor.
    if (subLayers) {
        layer->addLayers(*subLayers);
    } else {
        // Inline descriptors come before referenced identifiers, each in catalogue order. Inline
        // children receive the same superlayer as their parent, not the new layer, so the whole
        // tree picks its variants alike.
        Layers children;
        if (const ns::Array* subs = arrayOf(ns::find(d, "Sublayers")))
            for (const ns::Value& sub : *subs)
                if (const ns::Dictionary* s = sub.asDictionary())
                    children.push_back(makeAdjustmentLayerWithInfoDict(*s, std::nullopt, superlayer, duplicateFromLayer));
        if (const ns::Array* ids = arrayOf(ns::find(d, "SublayersIdentifiers")))
            for (const ns::Value& id : *ids)
                children.push_back(makeAdjustmentLayerWithIdentifierDuplicating(id.stringValue(), duplicateFromLayer));
        for (const auto& child : children)
            if (child) layer->addLayer(child);
    }
    return layer;
}

// ---- effects

std::shared_ptr<VXIPEffect> VXIPEffectsProvider::makeEffectForLayer(const ns::Dictionary& info, const VXIPLayer& layer,
                                                                    const std::shared_ptr<VXIPLayer>& superlayer) {
    // The superlayer decides everything but the effect class: an ignore-disabling layer needs
    // effects that can park their values whatever lies above it.
    if (VXIPLayerFactory::layerTypeForLayer(layer) != VXIPLayerFactory::IgnoreDisabling)
        return makeEffectWithEffectInfo(info, superlayer);
    // The exact type is compared, so a class derived from the image layer does not count and its
    // effects get no source image.
    const bool overPicture = superlayer && typeid(*superlayer) == typeid(VXIPImageLayer);
    auto effect = createEffectWithIdentifier(textAt(info, "Identifier").value_or(""), VXIPLayerFactory::IgnoreDisabling,
                                             overPicture ? superlayer->cppSourceImage() : nullptr);
    if (effect) updateEffect(*effect, info, superlayer);
    return effect;
}

// The layer determines both the effect's class and its source image. The result is null when no
// effect could be created, and then nothing is configured.
std::shared_ptr<VXIPEffect> VXIPEffectsProvider::makeEffectWithEffectInfo(const ns::Dictionary& info,
                                                                          const std::shared_ptr<VXIPLayer>& layer) {
    auto effect = createEffectWithIdentifier(textAt(info, "Identifier").value_or(""), layer);
    if (effect) updateEffect(*effect, info, layer);
    return effect;
}

void VXIPEffectsProvider::addEffect(const std::shared_ptr<VXIPEffect>& effect, const std::shared_ptr<VXIPLayer>& layer) {
    if (layer) layer->addEffect(effect);
}

// Copies the descriptor onto a new effect. The order matters: parameters are set up first because
// grouping depends on their final hidden state, and the ungrouped list is stored only after all
// groups have taken their members out of it.
void VXIPEffectsProvider::updateEffect(VXIPEffect& effect, const ns::Dictionary& info, const std::shared_ptr<VXIPLayer>&) {
    if (const auto name = textAt(info, "Name")) effect.setName(*name);
    effect.setSeparatable(boolAt(info, "Separatable", false));
    effect.setSelectedPresetId(textAt(info, "SelectedPresetId"));
    effect.setEffectInfo(info);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    const bool rawDescriptor = textAt(info, "Identifier").value_or("").rfind("VEXARaw", 0) == 0;

    const VXIPEffect::Parameters all = effect.parameters().value_or(VXIPEffect::Parameters{});
    const ns::Dictionary* descriptors = dictionaryAt(info, "Parameters");
    for (const auto& p : all) {
        // Descriptors are keyed by parameter identifier. A parameter without an identifier or
        // without a descriptor keeps what the effect gave it.
        const ns::Dictionary* pd = descriptors && p->identifier() ? dictionaryAt(*descriptors, *p->identifier()) : nullptr;
        if (!pd) continue;
        if (rawDescriptor && boolAt(*pd, "NonlinearForRaw", false)) {
            // The fallback is still the effect's own default, since the descriptor's
            // "DefaultValue" is applied further down. An empty mapper, returned when no
            // exponential fits, leaves the parameter's mapping untouched.
            const double centre = numberAt(*pd, "DefaultForNonlinearRaw").value_or(p->defaultValue());
            if (auto mapper = nonlinearRawMapper(p->maxValue(), centre, p->minValue())) p->setValueMapper(std::move(mapper));
        }
        // The descriptor can hide a parameter but not reveal one that the effect itself hides.
        if (ns::find(*pd, "Hidden")) p->setHidden(p->hidden() || boolAt(*pd, "Hidden", false));
        if (auto v = textAt(*pd, "Name")) p->setName(v);
        if (auto v = textAt(*pd, "HistoryName")) p->setHistoryName(v);
        if (auto v = textAt(*pd, "HistoryPrefix")) p->setHistoryPrefix(v);
        if (auto v = textAt(*pd, "HistorySuffix")) p->setHistorySuffix(v);
        // The detour through float rounds to single precision: 0.1 is stored as about
        // 0.1000000015.
        if (auto v = numberAt(*pd, "Value")) p->setValue(double(float(*v)));
        if (auto v = numberAt(*pd, "DefaultValue")) p->setDefaultValue(double(float(*v)));
        // Unlike the names and values above, these are assigned even when the key is missing,
        // which clears whatever was set before.
        p->setNumberFormat(textAt(*pd, "NumberFormat"));
        p->setNumberMultiplier(numberAt(*pd, "NumberMultiplier"));
        p->setHiddenCondition(textAt(*pd, "hiddenCondition"));
        p->setVisibleMin(numberAt(*pd, "VisibleMin"));
        p->setVisibleMax(numberAt(*pd, "VisibleMax"));
        if (const ns::Array* names = arrayOf(ns::find(*pd, "DiscreteValues"))) {
            std::vector<std::string> list;
            for (const ns::Value& n : *names) list.push_back(n.stringValue());
            p->setDiscreteValues(std::move(list));
        } else {
            p->setDiscreteValues(std::nullopt);
        }
        if (auto v = numberAt(*pd, "DiscreteValuesMultiplier")) p->setDiscreteValuesMultiplier(double(float(*v)));
        if (ns::find(*pd, "DoNotReset")) p->setDoNotReset(boolAt(*pd, "DoNotReset", false));
        p->setViewControllerType(textAt(*pd, "ViewControllerType"));
        // Three states are kept: true, false and not stated. A missing key must not be turned into
        // false.
        if (ns::find(*pd, "SkipUpdateLowResOnChange"))
            p->setSkipUpdateLowResOnChange(boolAt(*pd, "SkipUpdateLowResOnChange", false));
        else
            p->setSkipUpdateLowResOnChange(std::nullopt);
        if (const ns::Dictionary* gradient = dictionaryAt(*pd, "GradientColors")) {
            // A gradient needs two colours at least.
            if (const ns::Array* list = arrayOf(ns::find(*gradient, "Default"))) {
                // Counted after conversion: three entries of which two are unreadable leave one
                // colour, and the gradient stays unset.
                ns::Array colors = obtainColorsFromColorsInfo(*list);
                if (colors.size() >= 2) p->setDefaultGradientColors(std::move(colors));
            }
            if (const ns::Array* list = arrayOf(ns::find(*gradient, "RAW"))) {
                ns::Array colors = obtainColorsFromColorsInfo(*list);
                if (colors.size() >= 2) p->setRawGradientColors(std::move(colors));
            }
            if (auto v = numberAt(*gradient, "RAWDefColorIdx")) p->setRawDefColorIdx(int64_t(*v));
        }
        p->setFillNonDefaultValue(boolAt(*pd, "ValueFill", true));
    }

    // Starts with all visible parameters, and each group removes its members. With a, b and c
    // visible and one group holding b, a and c remain.
    VXIPEffect::Parameters ungrouped;
    for (const auto& p : all)
        if (!p->hidden()) ungrouped.push_back(p);
    // An absent result means the key is missing and leaves the effect's groups alone, whereas an
    // empty list in the descriptor replaces them with none. The flag adds only the tab that is
    // selected at first.
    const auto buildGroups = [&](const char* key, bool tabs) -> std::optional<VXIPEffect::Groups> {
        const ns::Array* list = arrayOf(ns::find(info, key));
        if (!list) return std::nullopt;
        VXIPEffect::Groups groups;
        for (const ns::Value& value : *list) {
            const ns::Dictionary* g = value.asDictionary();
            if (!g) continue;
            auto group = std::make_shared<VXIPEffectParametersGroup>();
            group->setName(textAt(*g, "Name").value_or(""));
            if (tabs) group->setSelectedByDefault(boolAt(*g, "SelectedByDefault", false));
            VXIPEffect::Parameters members;
            if (const ns::Array* ids = arrayOf(ns::find(*g, "Parameters")))
                for (const ns::Value& id : *ids) {
                    std::shared_ptr<VXIPParameter> found;
                    for (const auto& p : all)
                        if (p->identifier() == id.stringValue()) found = p;
                    // An identifier the effect does not know is logged and skipped; the group
                    // keeps its other members.
                    if (!found) {
                        VXSLOG("Error: Inconsistency");
                        continue;
                    }
                    // Skipped without a message, since a hidden parameter in a group is a normal
                    // case.
                    if (found->hidden()) continue;
                    // Removing a parameter that an earlier group already took out does nothing, so
                    // one parameter may belong to several groups.
                    ungrouped.erase(std::remove(ungrouped.begin(), ungrouped.end(), found), ungrouped.end());
                    members.push_back(found);
                }
            group->setParameters(std::move(members));
            groups.push_back(std::move(group));
        }
        return groups;
    };
    if (auto groups = buildGroups("TabGroups", true)) effect.setTabGroups(std::move(*groups));
    if (auto groups = buildGroups("PopupMenuGroups", false)) effect.setPopupMenuGroups(std::move(*groups));
    if (auto groups = buildGroups("Groups", false)) effect.setGroups(std::move(*groups));
    // Must follow the three calls above, because each of them shortens this list.
    effect.setUngrouppedParameters(std::move(ungrouped));
    if (auto name = textAt(info, "GroupsPopupMenuName")) effect.setGroupsPopupMenuName(*name);

    if (const ns::Array* presets = arrayOf(ns::find(info, "Presets"))) {
        std::vector<std::shared_ptr<VXEffectPreset>> list;
        for (const ns::Value& value : *presets) {
            // An entry that is not a dictionary still yields an empty preset, which keeps the
            // presets at the positions they have in the descriptor.
            auto preset = std::make_shared<VXEffectPreset>();
            if (const ns::Dictionary* pd = value.asDictionary()) {
                preset->identifier = textAt(*pd, "Identifier").value_or("");
                preset->name = textAt(*pd, "Name").value_or("");
                if (const auto icon = textAt(*pd, "Icon")) {
                    const auto& bundle = VXBundleAdditions::appBundle();
                    // The second lookup, without an extension, serves names that already carry
                    // their own. When neither finds a file the icon stays empty and the preset is
                    // kept.
                    std::string path = bundle.pathForResource(*icon, "png");
                    if (path.empty()) path = bundle.pathForResource(*icon, "");
                    if (!path.empty())
                        if (auto bytes = ns::FileManager::defaultManager().contentsAtPath(path)) preset->icon = std::move(*bytes);
                }
                if (const ns::Dictionary* values = dictionaryAt(*pd, "Parameters"))
                    for (const auto& [id, entry] : *values) {
                        // A parameter without a numeric "Value" stays in the preset with 0.
                        VXEffectPresetParameter parameter{id, 0.0};
                        if (const ns::Dictionary* e = entry.asDictionary())
                            if (auto v = numberAt(*e, "Value")) parameter.value = *v;
                        preset->parameters.push_back(std::move(parameter));
                    }
            }
            list.push_back(std::move(preset));
        }
        effect.setPresets(std::move(list));
    }
}

// ---- single effects

std::shared_ptr<VXIPEffect> VXIPEffectsProvider::createEffectWithIdentifier(const std::string& identifier, uint64_t layerType) {
    // The null pointer is given its type because a bare nullptr would fit both the image and the
    // processor overload and make the call ambiguous.
    return createEffectWithIdentifier(identifier, layerType, std::shared_ptr<vexa::Image>());
}

// The layer type decides the class: layers that ignore disabling get effects of their own kind,
// all other types the ordinary one.
std::shared_ptr<VXIPEffect> VXIPEffectsProvider::createEffectWithIdentifier(const std::string& identifier, uint64_t layerType,
                                                                            const std::shared_ptr<vexa::Image>& originalImage) {
    if (layerType == VXIPLayerFactory::IgnoreDisabling) return VXIgnoreDisablingEffect::initWithIdentifier(identifier, originalImage);
    return VXIPEffect::initWithIdentifier(identifier, originalImage);
}

std::shared_ptr<VXIPEffect> VXIPEffectsProvider::createEffectWithIdentifier(
    const std::string& identifier, uint64_t layerType, const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    // Only this kind of processor can supply an original image. Another kind, or a null pointer,
    // fails the cast and the effect is created without one.
    if (auto vexaProcessor = std::dynamic_pointer_cast<VXVexaProcessor>(processor))
        return createEffectWithIdentifier(identifier, layerType, vexaProcessor->originalImage());
    return createEffectWithIdentifier(identifier, layerType);
}

std::shared_ptr<VXIPEffect> VXIPEffectsProvider::createEffectWithIdentifier(const std::string& identifier,
                                                                            const std::shared_ptr<VXIPLayer>& layer) {
    // Without a layer the type is taken as 0 and no image is passed.
    if (!layer) return createEffectWithIdentifier(identifier, uint64_t(0));
    const uint64_t type = VXIPLayerFactory::layerTypeForLayer(*layer);
    if (typeid(*layer) == typeid(VXIPImageLayer)) return createEffectWithIdentifier(identifier, type, layer->cppSourceImage());
    return createEffectWithIdentifier(identifier, type);
}

// Wraps an effect that already exists. No descriptor is applied, so names, groups and presets from
// the catalogue are not set here.
std::shared_ptr<VXIPEffect> VXIPEffectsProvider::createEffectWithCppEffect(const std::shared_ptr<vexa::Effect>& effect,
                                                                           uint64_t layerType) {
    if (layerType == VXIPLayerFactory::IgnoreDisabling) return VXIgnoreDisablingEffect::initWithCppEffect(effect);
    return VXIPEffect::initWithCppEffect(effect);
}
