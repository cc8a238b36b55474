/*
 * Turns the visible sublayers of a layer into a nested dictionary of identifiers, effects and
 * changed parameter values, and builds the options that steer this. The one-argument overload
 * starts an empty map of cached files; the recursive overload passes that same map down through
 * the sublayers, and serializeParameters fills it. Only the outermost call attaches the map to the
 * result, so file copies found in nested sublayers are listed together at the top.
 */
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"
#include "Platform/VXServices/VXMathUtils.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

const char* const kVXSerializationOptionsSaveDCPKey = "kVXSerializationOptionsSaveDCPKey";
const char* const kVXRawDevelopEffectIdentifier = "VEXARawDevelopCommonEffectID";

namespace {

const char* const kAdjustmentLayers = "AdjustmentLayers";

// The copy the history keeps of a file that a parameter names.
std::optional<std::string> cachedCopy(const std::shared_ptr<VXHistoryManagerProtocol>& manager, const std::string& path) {
    return manager ? manager->cachedPathForTextureWithPath(path) : std::nullopt;
}

std::shared_ptr<VXIPLayer> freshLayerOfKind(const std::string& identifier) {
    return VXIPEffectsProvider::sharedEffectsProvider().makeAdjustmentLayerWithIdentifier(identifier);
}

// Writes only parameters that carry optional data or differ from their default. With
// leaveProfileOut, the Texture parameter of a raw develop effect still gets an entry, but with its
// value alone. The cached map gains the path a parameter names as key and the history's copy as
// value.
ns::Dictionary serializeParameters(const VXIPEffect& effect, bool leaveProfileOut,
                                   const std::shared_ptr<VXHistoryManagerProtocol>& manager, ns::Dictionary& cached) {
    ns::Dictionary out;
    if (!effect.parameters()) return out;
    const bool rawDevelop = effect.identifier() == kVXRawDevelopEffectIdentifier;
    for (const auto& p : *effect.parameters()) {
        if (!p || p->doNotReset()) continue;
        // Optional data gets a parameter written even at its default value. Without it, a value of
        // 0.50005 against a default of 0.5 is within the tolerance and is skipped.
        if (!p->optionalData() && VXMathUtils::isFloat(p->value(), p->defaultValue(), 0.0001)) continue;
        ns::Dictionary entry;
        if (!(leaveProfileOut && rawDevelop && p->identifier() == "Texture")) {
            if (p->optionalData()) entry["OptionalData"] = *p->optionalData();
            entry["OptionalDataType"] = int64_t(int32_t(p->optionalDataType()));
            std::string path;
            // For FilePath data the string itself is the path; for FileRecord data it is one field
            // of a dictionary. Other data leaves the path empty, and no copy is looked up.
            if (p->optionalData() && p->optionalDataType() == VXParameterOptionalDataFilePath)
                path = p->optionalData()->stringValue();
            else if (p->optionalData() && p->optionalDataType() == VXParameterOptionalDataFileRecord)
                if (const auto* d = p->optionalData()->asDictionary())
                    if (const auto* v = ns::find(*d, VXParameterOptionalDataPathKey)) path = v->stringValue();
            if (!path.empty())
                if (const auto copy = cachedCopy(manager, path)) cached[path] = *copy;
        }
        // The default check above compares unmapped values; the mapper touches only the number
        // that is written.
        double value = p->value();
        if (p->valueMapper()) value = p->valueMapper()(true, value);
        entry["Value"] = float(value);
        out[p->identifier().value_or("")] = std::move(entry);
    }
    return out;
}

}  // namespace

ns::Dictionary VXIPLayer::serializeWithOptions(const std::optional<ns::Dictionary>& options) {
    ns::Dictionary cached;
    ns::Dictionary out = serializeWithOptions(options, cached);
    if (!cached.empty() && !out.empty()) out["CachedResources"] = std::move(cached);
    return out;
}

// Describes the sublayers, not this layer itself: a nested layer's own effects, amount and state
// are written by its parent's call.
ns::Dictionary VXIPLayer::serializeWithOptions(const std::optional<ns::Dictionary>& options, ns::Dictionary& cached) {
    // The changes of a dodge-and-burn layer are never written: it goes as a new one would.
    if (VXIPLayerAdditional::isDodgeBurnLayer(*this) && hasChanges()) {
        const auto fresh = freshLayerOfKind(identifier_);
        return fresh ? fresh->serialize() : ns::Dictionary();
    }
    bool leaveProfileOut = false;
    const ns::Array* filter = nullptr;
    if (options) {
        // Only an explicit false leaves the profile out; without options or without this key it is
        // written.
        if (const auto* v = ns::find(*options, kVXSerializationOptionsSaveDCPKey)) leaveProfileOut = !v->boolValue();
        if (const auto* v = ns::find(*options, kAdjustmentLayers)) filter = v->asArray();
    }
    const bool underOverlay = VXIPLayerAdditional::isDodgeBurnOverlayLayer(*this);
    ns::Array layers;
    const Layers visible = visibleLayers();
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const auto& sub = visible[i];
        if (!sub) continue;
        // Positions past the end of the list are written.
        if (filter && i < filter->size()) {
            // Entries are matched by position, not by identifier. With three visible layers and
            // two entries, the second having Serialize false, layers 0 and 2 are written. An entry
            // without the key counts as true.
            const auto* entry = (*filter)[i].asDictionary();
            const auto* serialize = entry ? ns::find(*entry, "Serialize") : nullptr;
            if (serialize && !serialize->boolValue()) continue;
        }
        ns::Dictionary d;
        d["Identifier"] = sub->identifier();
        d["LayerUUID"] = sub->layerUUID();
        if (!sub->visibleLayers().empty()) {
            ns::Dictionary nested = sub->serializeWithOptions(options, cached);
            // The result is empty when the dodge-and-burn branch finds no fresh layer; the key is
            // then left out.
            if (!nested.empty()) d["Sublayers"] = std::move(nested);
        }
        ns::Array effects;
        if (sub->effects())
            for (const auto& e : *sub->effects()) {
                if (!e) continue;
                ns::Dictionary ed;
                ed["Identifier"] = e->idForPreset();
                if (e->selectedPresetId()) ed["SelectedPresetId"] = *e->selectedPresetId();
                ed["Parameters"] = serializeParameters(*e, leaveProfileOut, sub->historyManager(), cached);
                effects.emplace_back(std::move(ed));
            }
        d["Effects"] = std::move(effects);
        d["Enabled"] = sub->isEnabled();
        d["BlendModeIdentifier"] = sub->blendMode() ? sub->blendMode()->identifier() : std::string();
        d["Amount"] = float(sub->amount());
        d["LayerType"] = int64_t(sub->layerType());
        if (underOverlay) {
            d.erase("BlendModeIdentifier");
            d.erase("Sublayers");
        }
        layers.emplace_back(std::move(d));
    }
    // The key is there even when no sublayer was written, so callers get an empty list rather than
    // an empty dictionary.
    return ns::Dictionary{{kAdjustmentLayers, std::move(layers)}};
}

// Marks each visible sublayer for writing, nested the same way. The profile key is not set, so the
// profile is kept too.
ns::Dictionary VXIPLayer::defaultSerializationOptions() {
    ns::Array entries;
    for (const auto& sub : visibleLayers()) {
        if (!sub) continue;
        ns::Dictionary entry{{"Serialize", true}, {"Identifier", sub->identifier()}, {"Name", sub->name()}};
        if (!sub->visibleLayers().empty()) entry["Sublayers"] = sub->defaultSerializationOptions();
        entries.emplace_back(std::move(entry));
    }
    return ns::Dictionary{{kAdjustmentLayers, std::move(entries)}};
}
