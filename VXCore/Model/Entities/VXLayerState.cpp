/*
 * Converts between a live layer, its state object and a dictionary. initWithLayer copies a layer's
 * settings and collects the states of its sublayers; serializeWithoutIdentifiers and
 * updateWithInfo write and read the dictionary; updateLayer pushes a state back into a layer,
 * which hands sub-states on to its sublayers through setState. Sublayers and effects are matched
 * by their position in the lists, so the order of both lists matters throughout. Applying is not
 * read-only for the state: it may insert a develop sub-state and clear the transform-adjusting
 * flag.
 */
#include "VXCore/Model/Entities/VXLayerState.h"

#include "Platform/Foundation/Digest.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXClasses/NSDictionary+VXAdditions.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

// Posted at the end of updateLayer with the layer's address as the object.
const char* const kVXLayerDidUpdateStateNotification = "kVXLayerDidUpdateStateNotification";

namespace {

// Kept in lower case, because the extensions compared with it are lowercased first.
const char* const kCompressedImageExtension = "vexacompressedimagedata";

// The plain form of an effect identifier: without "VEXARaw", else without "VEXA".
std::string plainEffectIdentifier(const std::string& id) {
    if (id.rfind("VEXARaw", 0) == 0) return id.substr(7);
    if (id.rfind("VEXA", 0) == 0) return id.substr(4);
    return id;
}

ns::Dictionary transformDictionary(const ns::AffineTransform& t) {
    const auto& s = t.transformStruct();
    return {{"m11", float(s.m11)}, {"m12", float(s.m12)}, {"m21", float(s.m21)},
            {"m22", float(s.m22)}, {"tX", float(s.tX)},   {"tY", float(s.tY)}};
}

// Missing keys fall back to the identity matrix, so an empty dictionary gives a transform that
// changes nothing.
ns::AffineTransform transformFromDictionary(const ns::Dictionary& d) {
    const auto number = [&](const char* key, double fallback) {
        const auto* v = ns::find(d, key);
        return v ? v->doubleValue() : fallback;
    };
    ns::AffineTransformStruct s;
    s.m11 = number("m11", 1.0);
    s.m12 = number("m12", 0.0);
    s.m21 = number("m21", 0.0);
    s.m22 = number("m22", 1.0);
    s.tX = number("tX", 0.0);
    s.tY = number("tY", 0.0);
    return ns::AffineTransform(s);
}

// An absent key and a value that is not a string both give no value; an empty string that is
// present is kept as such.
std::optional<std::string> optionalString(const ns::Dictionary& d, const char* key) {
    const auto* v = ns::find(d, key);
    if (!v || !v->asString()) return std::nullopt;
    return *v->asString();
}

// Starts from the effect's own info dictionary and lays the live parameter values over it. Entries
// of the info that no live parameter matches are therefore written unchanged.
ns::Dictionary effectEntry(const VXIPEffect& effect) {
    const ns::Dictionary& info = effect.effectInfo();
    ns::Dictionary entry = info;
    if (info.empty()) entry["Identifier"] = effect.identifier();
    const auto& selected = effect.selectedPresetId();
    // Written even when nothing is selected, so that an unset and an empty preset identifier give
    // the same dictionary and the same hash.
    entry["SelectedPresetId"] = selected && !selected->empty() ? *selected : std::string();
    ns::Dictionary parameters;
    if (const auto* p = ns::find(info, "Parameters"); p && p->asDictionary()) parameters = *p->asDictionary();
    if (effect.parameters())
        for (const auto& p : *effect.parameters()) {
            if (!p) continue;
            const std::string id = p->identifier().value_or("");
            ns::Dictionary pe;
            // The existing entry is the starting point, which keeps its other keys; the ones set
            // below replace their old values.
            if (const auto* old = ns::find(parameters, id); old && old->asDictionary()) pe = *old->asDictionary();
            if (p->optionalData())
                pe["OptionalData"] = *p->optionalData();
            else
                pe.erase("OptionalData");
            // Stored as a signed number; updateWithInfo casts it back to unsigned on reading.
            pe["OptionalDataType"] = int64_t(int32_t(p->optionalDataType()));
            pe["Value"] = float(p->value());
            // With true the mapper turns the current value into its unmapped form; updateWithInfo
            // calls it with false for the way back. Both forms are stored because another variant
            // of the effect may map the same unmapped number differently.
            if (p->valueMapper()) pe["UnmappedValue"] = p->valueMapper()(true, p->value());
            parameters[id] = std::move(pe);
        }
    entry["Parameters"] = std::move(parameters);
    return entry;
}

std::shared_ptr<VXIPLayer> catalogueLayer(const std::string& identifier, const std::shared_ptr<VXIPLayer>& superlayer) {
    return VXIPEffectsProvider::sharedEffectsProvider().makeAdjustmentLayerWithIdentifier(identifier, superlayer);
}

// The relative path of a texture URL: the file's path.
std::optional<std::string> relativePath(const std::optional<ns::URL>& url) {
    if (!url || url->isEmpty()) return std::nullopt;
    return url->path();
}

}  // namespace

// Sets the starting point of the factory methods, which differs from a default-constructed state:
// there, enabled and mask-enabled are false.
void VXLayerState::commonInit() {
    enabled_ = true;
    maskEnabled_ = true;
    adjustTransform_ = false;
    subLayersStates_.clear();
    effects_.clear();
}

// Either source is enough: a path to the texture or the name of a texture kept by the history.
// Empty strings count as absent.
bool VXLayerState::isTexture() const {
    return (texturePath_ && !texturePath_->empty()) || (historyTextureName_ && !historyTextureName_->empty());
}

// Reads the layer's settings into a new state. The state gets a fresh identifier of its own on
// every call, while the layer's UUID is carried over unchanged.
std::shared_ptr<VXLayerState> VXLayerState::initWithLayer(VXIPLayer& layer) {
    auto state = std::make_shared<VXLayerState>();
    state->commonInit();
    state->identifier_ = ns::uuidString();
    state->layerUUID_ = layer.layerUUID();
    state->layerIdentifier_ = layer.identifier();
    state->amount_ = float(layer.amount());
    state->effectsAmount_ = layer.effectsAmount();
    state->enabled_ = layer.isEnabled();
    state->transform_ = layer.affineTransform();
    state->preferredCanvasSize_ = layer.canvasSize();
    state->name_ = layer.name();
    state->maskEnabled_ = layer.maskEnabled();
    state->textureScaleMode_ = layer.textureScaleMode();
    if (const auto mode = layer.blendMode()) state->blendModeIdentifier_ = mode->identifier();
    state->blendModeModified_ = layer.blendModeModified();
    state->texturePath_ = relativePath(layer.textureURL());
    if (!layer.historyTextureName().empty()) state->historyTextureName_ = layer.historyTextureName();
    state->presetUUID_ = layer.presetUUID();
    state->hidden_ = layer.hidden();
    if (layer.effects())
        for (const auto& e : *layer.effects()) state->effects_.push_back(e);
    for (const auto& sub : layer.subLayers()) {
        if (!sub) continue;
        // Null sublayers, and those whose state is of another class, are left out, so this list
        // can be shorter than the layer's.
        if (auto subState = std::dynamic_pointer_cast<VXLayerState>(sub->state())) state->subLayersStates_.push_back(subState);
    }
    // The mask is saved first, so that the file the state names exists.
    if (const auto mask = layer.mask()) {
        if (const auto editor = std::dynamic_pointer_cast<VXLayerMask>(mask)) editor->saveMask();
        state->historyMaskName_ = mask->historyMaskName();
        // An empty record restores like none; leaving it out keeps unmasked layers' dictionaries lean.
        if (ns::Array stack = mask->brushStack(); !stack.empty()) state->historyBrushStack_ = std::move(stack);
    }
    return state;
}

// Optional members without a value are left out, while numbers and flags such as "Amount" and
// "Hidden" are written each time. Empty effect and sublayer lists leave no key, and null elements
// are dropped.
ns::Dictionary VXLayerState::serializeWithoutIdentifiers(bool withoutIdentifiers) const {
    ns::Dictionary d;
    if (name_) d["Name"] = *name_;
    if (layerIdentifier_) d["LayerIdentifier"] = *layerIdentifier_;
    if (layerUUID_) d["LayerUUID"] = *layerUUID_;
    ns::Array effects;
    for (const auto& e : effects_)
        if (e) effects.emplace_back(effectEntry(*e));
    if (!effects.empty()) d["EffectsArray"] = std::move(effects);
    ns::Array subs;
    for (const auto& s : subLayersStates_)
        if (s) subs.emplace_back(s->serializeWithoutIdentifiers(withoutIdentifiers));
    if (!subs.empty()) d["SubLayersStates"] = std::move(subs);
    d["Amount"] = amount_;
    d["EffectsAmount"] = float(effectsAmount_);
    if (!withoutIdentifiers && identifier_) d["Identifier"] = *identifier_;
    d["Enabled"] = enabled_;
    d["MaskEnabled"] = maskEnabled_;
    d["TextureScaleMode"] = int64_t(textureScaleMode_);
    if (transform_) d["Transform"] = transformDictionary(*transform_);
    // The default size stands for "not known"; updateTransform likewise does no scaling for it.
    if (!(preferredCanvasSize_ == ns::Size())) d["PreferredCanvasSize"] = ns::stringFromSize(preferredCanvasSize_);
    if (blendModeIdentifier_) d["BlendModeIdentifier"] = *blendModeIdentifier_;
    d["BlendModeModified"] = blendModeModified_;
    if (texturePath_) d["TexturePath"] = *texturePath_;
    if (historyTextureName_) d["HistoryTextureName"] = *historyTextureName_;
    if (historyMaskName_) d["HistoryMaskName"] = *historyMaskName_;
    if (historyBrushStack_) d["HistoryBrushStack"] = *historyBrushStack_;
    if (!withoutIdentifiers && presetUUID_) d["PresetUUID"] = *presetUUID_;
    d["Hidden"] = hidden_;
    return d;
}

// Leaving out the state and preset identifiers lets two snapshots of an unchanged layer hash
// alike, although each has its own identifier. The layer's UUID does count. An empty string means
// that the dictionary could not be turned into a property list.
std::string VXLayerState::stateHash() const {
    const auto bytes = VXDictionaryAdditions::plistSerialization(serializeWithoutIdentifiers(true));
    return bytes ? VXDataAdditions::md5(*bytes) : std::string();
}

// Works in two passes. Fresh catalogue layers first supply sub-states that already hold the effect
// objects of their kinds; updateWithInfo then writes the stored values into them. The second pass
// creates neither sub-states nor effects, so the first must come before it.
std::shared_ptr<VXLayerState> VXLayerState::initWithDic(const ns::Dictionary& dictionary,
                                                        const std::shared_ptr<VXIPLayer>& layer, bool skip) {
    auto state = std::make_shared<VXLayerState>();
    state->commonInit();
    if (!skip)
        if (const auto* subs = ns::find(dictionary, "SubLayersStates"); subs && subs->asArray())
            for (const auto& element : *subs->asArray()) {
                const auto* d = element.asDictionary();
                const auto* kind = d ? ns::find(*d, "LayerIdentifier") : nullptr;
                const auto fresh = catalogueLayer(kind ? kind->stringValue() : std::string(), layer);
                if (!fresh) continue;
                if (auto s = std::dynamic_pointer_cast<VXLayerState>(fresh->state())) state->subLayersStates_.push_back(s);
            }
    state->updateWithInfo(dictionary, skip);
    return state;
}

// Missing keys are handled in two ways. "LayerUUID", "MaskEnabled", "TextureScaleMode",
// "PreferredCanvasSize" and "Transform" keep the value the state already has, while the other
// scalar members are cleared or set to a default. Sub-states and effects are changed in place,
// never added or removed, so a state being reused must already have the right lists.
void VXLayerState::updateWithInfo(const ns::Dictionary& d, bool skip) {
    identifier_ = optionalString(d, "Identifier");
    if (const auto* v = ns::find(d, "LayerUUID")) layerUUID_ = v->stringValue();
    name_ = optionalString(d, "Name");
    layerIdentifier_ = optionalString(d, "LayerIdentifier");
    if (!skip) {
        if (const auto* subs = ns::find(d, "SubLayersStates"); subs && subs->asArray())
            for (std::size_t i = 0; i < subs->asArray()->size() && i < subLayersStates_.size(); ++i) {
                const auto* element = (*subs->asArray())[i].asDictionary();
                const auto& sub = subLayersStates_[i];
                if (!element || !sub) continue;
                // Position alone is not enough: a sub-state of a different kind keeps its values
                // rather than taking those of another layer.
                if (sub->layerIdentifier_ == optionalString(*element, "LayerIdentifier")) sub->updateWithInfo(*element, false);
            }
        if (const auto* list = ns::find(d, "EffectsArray"); list && list->asArray())
            for (std::size_t i = 0; i < list->asArray()->size() && i < effects_.size(); ++i) {
                const auto* element = (*list->asArray())[i].asDictionary();
                const auto& effect = effects_[i];
                if (!element || !effect) continue;
                effect->setSelectedPresetId(optionalString(*element, "SelectedPresetId"));
                const std::string written = optionalString(*element, "Identifier").value_or("");
                // Compared in plain form, so the raw and the ordinary variant accept each other's
                // parameters; unrelated effects stop here.
                if (plainEffectIdentifier(effect->identifier()) != plainEffectIdentifier(written)) continue;
                // True when the same variant wrote the entry, in which case its stored value can
                // be taken without mapping.
                const bool exact = effect->identifier() == written;
                const auto* params = ns::find(*element, "Parameters");
                if (!params || !params->asDictionary() || !effect->parameters()) continue;
                for (const auto& [key, value] : *params->asDictionary()) {
                    const auto* entry = value.asDictionary();
                    if (!entry) continue;
                    for (const auto& p : *effect->parameters()) {
                        // Parameters are matched by identifier, not position; stored ones that
                        // this effect lacks find no match and are ignored.
                        if (!p || p->identifier() != key) continue;
                        const auto* v = ns::find(*entry, "Value");
                        double number = v ? v->doubleValue() : 0.0;
                        // Another variant of the effect wrote it: its unmapped value, mapped here.
                        if (!exact) {
                            // Without an unmapped number, the plain "Value" goes through the
                            // mapper instead.
                            if (const auto* u = ns::find(*entry, "UnmappedValue")) number = u->doubleValue();
                            if (p->valueMapper()) number = p->valueMapper()(false, number);
                        }
                        p->setValue(number);
                        const auto* data = ns::find(*entry, "OptionalData");
                        const auto* type = ns::find(*entry, "OptionalDataType");
                        // The parameter gets its own copy of the data. A missing entry clears
                        // whatever was there and sets the type to 0.
                        p->setOptionalData(data ? std::make_shared<const ns::Value>(*data) : nullptr,
                                           type ? uint64_t(type->integerValue()) : 0);
                    }
                }
            }
    }
    const auto* amount = ns::find(d, "Amount");
    // A dictionary without the key means 1, not the 0 of a default-constructed state; the effects
    // amount below follows the same rule.
    amount_ = amount ? amount->floatValue() : 1.0f;
    const auto* effectsAmount = ns::find(d, "EffectsAmount");
    effectsAmount_ = effectsAmount ? double(effectsAmount->floatValue()) : 1.0;
    const auto* enabled = ns::find(d, "Enabled");
    enabled_ = enabled ? enabled->boolValue() : true;
    if (const auto* v = ns::find(d, "MaskEnabled")) maskEnabled_ = v->boolValue();
    if (const auto* v = ns::find(d, "TextureScaleMode")) textureScaleMode_ = uint64_t(v->integerValue());
    texturePath_ = optionalString(d, "TexturePath");
    const auto* transform = ns::find(d, "Transform");
    if (transform && transform->asDictionary()) {
        transform_ = transformFromDictionary(*transform->asDictionary());
    } else if (texturePath_) {
        const bool historyCompressed =
            VXStringAdditions::isWinPath(*texturePath_) &&
            VXStringAdditions::lowercased(ns::path::pathExtension(VXStringAdditions::lastWinPathComponent(*texturePath_))) == kCompressedImageExtension;
        if (!historyCompressed) adjustTransform_ = true;
    }
    historyTextureName_ = optionalString(d, "HistoryTextureName");
    // The history name can be recovered from the path: "C:\h\A.vexacompressedimagedata" gives
    // "A.vexacompressedimagedata". The extension is compared without regard to case, but the name
    // keeps its original spelling. Windows paths need their own splitting function because of
    // their separators.
    if (texturePath_ && !historyTextureName_) {
        const std::string last = VXStringAdditions::isWinPath(*texturePath_)
                                     ? VXStringAdditions::lastWinPathComponent(*texturePath_)
                                     : ns::path::lastPathComponent(*texturePath_);
        if (VXStringAdditions::lowercased(ns::path::pathExtension(last)) == kCompressedImageExtension) historyTextureName_ = last;
    }
    if (const auto* v = ns::find(d, "PreferredCanvasSize")) preferredCanvasSize_ = ns::sizeFromString(v->stringValue());
    historyMaskName_ = optionalString(d, "HistoryMaskName");
    // A missing or malformed record clears the old one, so strokes of an earlier dictionary do not
    // linger in a reused state.
    if (const auto* v = ns::find(d, "HistoryBrushStack"); v && v->asArray())
        historyBrushStack_ = *v->asArray();
    else
        historyBrushStack_.reset();
    blendModeIdentifier_ = optionalString(d, "BlendModeIdentifier");
    const auto* modified = ns::find(d, "BlendModeModified");
    blendModeModified_ = modified && modified->boolValue();
    presetUUID_ = optionalString(d, "PresetUUID");
    const auto* hidden = ns::find(d, "Hidden");
    hidden_ = hidden && hidden->boolValue();
}

// Scales each axis on its own. From 1000 x 500 to 2000 x 1500 the factors are 2 and 3: an offset
// of (10, 10) becomes (20, 30), m11 and m12 double, m21 and m22 triple. For the initial layer only
// the offset changes.
void VXLayerState::updateTransform(std::optional<ns::AffineTransform>& transform, ns::Size preferred, ns::Size current,
                                   bool forInitialLayer) {
    // Without a transform, or with either size unknown, there is nothing to scale from or to;
    // equal sizes need no change.
    if (!transform || preferred == ns::Size() || current == ns::Size() || preferred == current) return;
    if (preferred.width == 0.0 || preferred.height == 0.0) return;  // no finite scale
    const double sx = current.width / preferred.width;
    const double sy = current.height / preferred.height;
    ns::AffineTransformStruct s = transform->transformStruct();
    if (!forInitialLayer) {
        s.m11 *= sx;
        s.m12 *= sx;
        s.m21 *= sy;
        s.m22 *= sy;
    }
    s.tX *= sx;
    s.tY *= sy;
    transform->setTransformStruct(s);
}

// Brings the layer's history texture name in line with the state, then loads the texture if the
// layer had none. A texture that is already there is not replaced, even when the state names
// another path.
void VXLayerState::updateTextureOfLayer(VXIPLayer& layer) {
    const auto current = relativePath(layer.textureURL());
    const auto processor = VXIPLayerAdditional::currentProcessor(layer);
    // The processor's initial layer is recognised by address; its history texture name is left
    // alone.
    const bool initial = processor && processor->initialLayer().get() == &layer;
    if (!initial) {
        bool keep = false;
        // The layer's name may stay only when the state has a path but no history name, and the
        // layer either shows that same path or already uses the path the history manager reports
        // as cached for it. Otherwise the state's name replaces it, an absent one as an empty
        // string.
        if (current && texturePath_ && !historyTextureName_) {
            keep = *current == *texturePath_;
            if (!keep)
                if (const auto manager = layer.historyManager())
                    keep = manager->cachedPathForTextureWithPath(*current) == current;
        }
        if (!keep) layer.setHistoryTextureNameValue(historyTextureName_.value_or(""));
    }
    if (texturePath_ && !current) {
        layer.setTextureFromURL(ns::URL::fileURLWithPath(*texturePath_), adjustTransform_, true, nullptr);
        // The request is used up by this load, so neither the scale-mode call in updateLayer nor a
        // second application of the state repeats it.
        adjustTransform_ = false;
    }
}

// Applies the state from the outside in: texture, sublayers, transform and plain settings,
// effects, mask. The texture comes first because loading it consumes the adjusting flag that is
// passed on later with the scale mode.
void VXLayerState::updateLayer(VXIPLayer& layer) {
    updateTextureOfLayer(layer);
    // A raw picture keeps its develop layer first, even under a state written without one.
    if (const auto develop = layer.developLayer(); develop && layer.isRaw()) {
        const bool hasDevelopState = !subLayersStates_.empty() && subLayersStates_.front() &&
                                     subLayersStates_.front()->layerIdentifier_ == std::string(kVXDevelopAdjustmentLayerIdentifier);
        if (!hasDevelopState) {
            // Reset and hidden before its state is taken, so the sub-state inserted below records
            // a neutral, hidden develop layer.
            develop->resetAll();
            develop->setHidden(true);
            if (auto developState = std::dynamic_pointer_cast<VXLayerState>(develop->state()))
                subLayersStates_.insert(subLayersStates_.begin(), developState);
        }
    }
    if (layerUUID_) layer.setLayerUUID(*layerUUID_);

    for (std::size_t i = 0; i < subLayersStates_.size(); ++i) {
        // Fetched again on each pass, since addLayer below changes the list.
        const auto subs = layer.subLayers();
        std::shared_ptr<VXIPLayer> sub;
        if (i < subs.size()) {
            // An existing sublayer is reused whatever its kind; the state applied to it brings the
            // identifier along. Missing ones are made by the factory and attached before they
            // receive their state.
            sub = subs[i];
        } else {
            sub = VXIPLayerFactory::layer();
            layer.addLayer(sub);
        }
        if (sub && subLayersStates_[i]) sub->setState(subLayersStates_[i]);
    }
    // A develop layer at the end stays: it is never removed by a state.
    for (auto subs = layer.subLayers(); subs.size() > subLayersStates_.size(); subs = layer.subLayers()) {
        if (!subs.back() || VXIPLayerAdditional::isDevelopLayer(*subs.back())) break;
        layer.removeLastLayer();
    }

    // A copy is scaled, not the member: the stored transform must go on matching the stored canvas
    // size, or applying the state twice would scale it twice.
    std::optional<ns::AffineTransform> transform = transform_;
    updateTransform(transform, preferredCanvasSize_, layer.canvasSize(), initialLayer_);
    layer.setAffineTransform(transform);
    layer.setTextureScaleMode(textureScaleMode_, adjustTransform_);

    layer.setAmount(amount_);
    layer.setEffectsAmount(effectsAmount_);
    layer.setEnabled(enabled_);
    // An absent name or identifier is applied as an empty string, so the layer does not keep its
    // old one.
    layer.setName(name_.value_or(""));
    layer.setIdentifier(layerIdentifier_.value_or(""));
    layer.setMaskEnabled(maskEnabled_);
    layer.setBlendMode(VXBlendMode::blendModeWithIdentifier(blendModeIdentifier_));
    layer.setBlendModeModified(blendModeModified_);
    layer.setPresetUUID(presetUUID_);
    layer.setHidden(hidden_);

    while (layer.effects() && layer.effects()->size() > effects_.size()) {
        const std::size_t before = layer.effects()->size();
        layer.removeEffect(layer.effects()->back());
        // Ends the loop when a removal leaves the count unchanged, which would otherwise repeat
        // forever.
        if (layer.effects() && layer.effects()->size() == before) break;
    }
    // Aligns the effects by index, with as little change as possible: the same object or an equal
    // hash is left alone, the same identifier takes over the parameters, and a different
    // identifier is replaced.
    for (std::size_t i = 0; i < effects_.size(); ++i) {
        const auto& wanted = effects_[i];
        if (!wanted) continue;
        if (!layer.effects() || i >= layer.effects()->size()) {
            layer.addEffect(wanted);
            continue;
        }
        const auto current = (*layer.effects())[i];
        if (!current || current == wanted || current->hash() == wanted->hash()) continue;
        if (current->identifier() == wanted->identifier()) {
            current->copyParamsFromEffect(*wanted);
        } else {
            layer.removeEffect(current);
            // Inserted at the index just vacated, so the effects after it keep their positions for
            // the following passes.
            layer.addEffect(wanted, i);
        }
    }
    if (const auto mask = layer.mask()) {
        if (const auto editor = std::dynamic_pointer_cast<VXLayerMask>(mask)) editor->setHistoryMaskName(historyMaskName_);
        // Passed on even when the state has no strokes, so that the mask does not keep those from
        // before. The history mask name above goes only to masks of the editable class.
        mask->setBrushStack(historyBrushStack_);
    }
    // Comes last, so that observers find the layer with its sublayers, effects and mask already
    // updated.
    ns::NotificationCenter::defaultCenter().post(kVXLayerDidUpdateStateNotification, &layer);
}
