/*
 * Builds adjustment layers from a preset's dictionary. The public overloads lead to one that fills
 * a BuildContext and hands it to buildLayers(), which asks the provider for each layer, sub-layers
 * first, and then writes the stored state and effect parameters onto it. The same context serves
 * every nesting level, so nested layers look up their files in the same resources. Entries of the
 * wrong shape, or whose layer the provider cannot make, are skipped, so a damaged preset yields
 * fewer layers and no error.
 */
#include "Classes/Application/UserStories/Presets/VXLayerManager.h"

#include <map>
#include <string>

#include "Platform/Foundation/Path.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXDCPHelper.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/Model/Entities/VXPresetModelProtocol.h"

namespace {

constexpr const char* kRawPrefix = "VEXARaw";
// Stored presets written by this application's preset bundles name the reduced copy "_tumb";
// presets from elsewhere use "_thumb". Both are looked for.
constexpr const char* kThumbSuffixes[] = {"_thumb", "_tumb"};

using MapperTable = std::map<std::string, std::map<std::string, VXIPParameter::ValueMapper>>;

// Lives for one build and owns neither the provider nor the resources. The provider must be set,
// as it is used unchecked; resources, target and history may be null.
struct BuildContext {
    VXEffectsProviderProtocol* provider = nullptr;
    const ns::Dictionary* resources = nullptr;
    std::shared_ptr<VXIPLayer> target;
    std::shared_ptr<VXHistoryManagerProtocol> history;
    bool thumbnail = false;
};

// Null both for a missing key and for a value that is no string. The pointer leads into the
// dictionary, so it is good only while that stays unchanged.
const std::string* stringAt(const ns::Dictionary& d, const char* key) {
    const ns::Value* v = ns::find(d, key);
    return v ? v->asString() : nullptr;
}

std::optional<std::string> resourceFor(const BuildContext& c, const std::string& key) {
    if (!c.resources) return std::nullopt;
    const ns::Value* v = ns::find(*c.resources, key);
    if (!v || !v->asString()) return std::nullopt;
    return *v->asString();
}

// The resolved path of a file resource, or nothing when the preset does not carry it.
std::optional<std::string> resolveResource(const BuildContext& c, const std::string& key, uint64_t type,
                                           const ns::Dictionary* record) {
    // For a key "tex" a thumbnail tries "tex_thumb", then "tex_tumb", then the full "tex". A
    // reduced copy is returned as it is, without going through the history manager.
    if (c.thumbnail)
        for (const char* suffix : kThumbSuffixes)
            if (auto reduced = resourceFor(c, key + suffix)) return reduced;
    auto file = resourceFor(c, key);
    if (!file) return std::nullopt;
    // A full build works on its own copy of a DCP file, under a free name based on the recorded
    // original name or, without one, on the path. Thumbnails make no such copy. If copying fails,
    // the preset's own file is used.
    if (!c.thumbnail && type == VXParameterOptionalDataFileRecord && VXDCPHelper::hasDcpExtension(*file)) {
        const std::string* original = record ? stringAt(*record, VXParameterOptionalDataOrigFileNameKey) : nullptr;
        const std::string name = VXDCPHelper::freeUserDcpNameForProfile(*file, original ? *original : *file);
        if (auto copy = VXDCPHelper::copyDcpAtPath(*file, name)) file = copy;
    }
    // With a history manager its answer replaces the path; without one, as when there is no target
    // layer, the path is used directly.
    if (c.history) return c.history->updateCacheTextureWithPath(*file);
    return file;
}

void applyParameter(const BuildContext& c, VXIPParameter& p, const ns::Dictionary& stored,
                    const VXIPParameter::ValueMapper* rawMapper) {
    const ns::Value* value = ns::find(stored, "Value");
    // A missing "Value" counts as 0, so the parameter is set from 0 and does not keep its default.
    double v = value ? value->doubleValue() : 0.0;
    // The order matters: a raw-variant number is first brought back through the catalogue mapper
    // (true), and only then sent through the parameter's own mapper (false). Other entries take
    // the second step alone, and a number with no mapper at all is set as stored.
    if (rawMapper && *rawMapper) v = (*rawMapper)(true, v);
    if (p.valueMapper()) v = p.valueMapper()(false, v);
    p.setValue(v);

    const ns::Value* typeValue = ns::find(stored, "OptionalDataType");
    const uint64_t type = typeValue ? uint64_t(typeValue->integerValue()) : 0;
    const ns::Value* optional = ns::find(stored, "OptionalData");
    std::optional<ns::Value> data;
    if (optional) data = *optional;
    // Both forms name a resource by key: a file path is the key itself, a file record holds it in
    // one of its fields. If the key cannot be resolved, the stored data is passed on unchanged.
    if (data && (type == VXParameterOptionalDataFilePath || type == VXParameterOptionalDataFileRecord)) {
        const ns::Dictionary* record = type == VXParameterOptionalDataFileRecord ? data->asDictionary() : nullptr;
        const std::string* key = type == VXParameterOptionalDataFilePath ? data->asString()
                                 : record                                 ? stringAt(*record, VXParameterOptionalDataPathKey)
                                                                          : nullptr;
        if (key)
            if (const auto resolved = resolveResource(c, *key, type, record)) {
                if (record) {
                    // The record lies inside data, so it is copied and completed before data is
                    // overwritten. Its other fields are kept.
                    ns::Dictionary copy = *record;
                    copy[VXParameterOptionalDataPathKey] = *resolved;
                    data = ns::Value(std::move(copy));
                } else {
                    data = ns::Value(*resolved);
                }
            }
    }
    // Set even when the preset stores no optional data, which clears whatever the fresh layer had
    // there.
    p.setOptionalData(data ? std::make_shared<const ns::Value>(std::move(*data)) : nullptr, type);
}

// The slider mappers of a fresh catalogue layer, by effect and parameter: raw-variant entries
// were stored through the raw effect's mapper and are brought back through it.
MapperTable mapperTable(const BuildContext& c, const std::string& identifier) {
    MapperTable table;
    // This layer is made only to read its mappers and is then dropped. If the provider makes none,
    // the table is empty and raw-variant values skip the step back.
    const auto probe = c.provider->makeAdjustmentLayerWithIdentifier(identifier, c.target);
    if (!probe || !probe->effects()) return table;
    for (const auto& e : *probe->effects()) {
        if (!e) continue;
        std::map<std::string, VXIPParameter::ValueMapper> mappers;
        if (e->parameters())
            for (const auto& p : *e->parameters())
                if (p && p->valueMapper() && p->identifier()) mappers[*p->identifier()] = p->valueMapper();
        table[e->idForPreset()] = std::move(mappers);
    }
    return table;
}

void applyEffects(const BuildContext& c, VXIPLayer& layer, const ns::Array& entries, const MapperTable& mappers) {
    if (!layer.effects()) return;
    for (const ns::Value& entryValue : entries) {
        const ns::Dictionary* entry = entryValue.asDictionary();
        if (!entry) continue;
        const std::string* storedId = stringAt(*entry, "Identifier");
        if (!storedId) continue;
        std::string identifier = *storedId;
        const bool rawVariant = identifier.rfind(kRawPrefix, 0) == 0;
        // "VEXARawTone" becomes "VEXATone". Moving on by 4, the length of "VEXA", starts the next
        // search behind the replacement, so the shortened text is not matched a second time.
        if (rawVariant)
            for (std::size_t at = 0; (at = identifier.find(kRawPrefix, at)) != std::string::npos; at += 4)
                identifier.replace(at, std::char_traits<char>::length(kRawPrefix), "VEXA");
        const ns::Value* paramsValue = ns::find(*entry, "Parameters");
        const ns::Dictionary* params = paramsValue ? paramsValue->asDictionary() : nullptr;
        for (const auto& effect : *layer.effects()) {
            if (!effect || effect->idForPreset() != identifier || !effect->parameters()) continue;
            // Marks every parameter of the matching effect, including those the preset gives no
            // value for, and does so even when the entry has no "Parameters".
            for (const auto& p : *effect->parameters())
                if (p) p->setFillFromPreset(true);
            if (!params) continue;
            // Looked up by the rewritten identifier, since the table is keyed by the identifiers
            // of the ordinary effects. For other entries this is end(), so no raw mapper is
            // passed.
            const auto table = rawVariant ? mappers.find(identifier) : mappers.end();
            for (const auto& [key, stored] : *params) {
                const ns::Dictionary* storedDict = stored.asDictionary();
                if (!storedDict) continue;
                for (const auto& p : *effect->parameters()) {
                    // A parameter without an identifier equals no key and is left as the provider
                    // made it.
                    if (!p || p->identifier() != key) continue;
                    const VXIPParameter::ValueMapper* raw = nullptr;
                    if (table != mappers.end())
                        if (auto m = table->second.find(key); m != table->second.end()) raw = &m->second;
                    applyParameter(c, *p, *storedDict, raw);
                }
            }
        }
    }
}

VXLayerManager::Layers buildLayers(const ns::Dictionary& preset, const BuildContext& c) {
    VXLayerManager::Layers result;
    const ns::Value* layersValue = ns::find(preset, "AdjustmentLayers");
    const ns::Array* entries = layersValue ? layersValue->asArray() : nullptr;
    if (!entries) return result;
    auto& provider = *c.provider;
    for (const ns::Value& entryValue : *entries) {
        const ns::Dictionary* entry = entryValue.asDictionary();
        if (!entry) continue;
        const std::string* idValue = stringAt(*entry, "Identifier");
        const std::string identifier = idValue ? *idValue : std::string();
        std::shared_ptr<VXIPLayer> layer;
        // "Sublayers" is itself shaped like a preset, with its own "AdjustmentLayers", so the same
        // function reads it.
        if (const ns::Value* sub = ns::find(*entry, "Sublayers"); sub && sub->asDictionary())
            layer = provider.makeAdjustmentLayerWithIdentifier(identifier, buildLayers(*sub->asDictionary(), c), c.target,
                                                               nullptr);
        // Also reached when the provider makes no layer from the sub-layers; the plain layer then
        // stands in without them.
        if (!layer) layer = provider.makeAdjustmentLayerWithIdentifier(identifier, c.target);
        if (!layer) continue;
        // The keys from here on are optional: an absent one leaves the value the provider gave the
        // layer.
        if (const ns::Value* v = ns::find(*entry, "Enabled")) layer->setEnabled(v->boolValue());
        // Read as a 32-bit float and then widened, so a stored 0.7 arrives as about 0.69999999.
        if (const ns::Value* v = ns::find(*entry, "Amount")) layer->setAmount(double(v->floatValue()));
        if (const std::string* blend = stringAt(*entry, "BlendModeIdentifier"))
            layer->setBlendMode(VXBlendMode::blendModeWithIdentifier(*blend));
        if (const ns::Value* effects = ns::find(*entry, "Effects"); effects && effects->asArray())
            applyEffects(c, *layer, *effects->asArray(), mapperTable(c, identifier));
        result.push_back(std::move(layer));
    }
    return result;
}

}  // namespace

VXLayerManager::Layers VXLayerManager::createLayersWithPreset(VXPresetModelProtocol& preset,
                                                              const std::shared_ptr<VXIPLayer>& forLayer,
                                                              bool forThumbnail) {
    return createLayersWithPresetDict(preset.serialize(), forLayer, forThumbnail);
}

VXLayerManager::Layers VXLayerManager::createLayersWithPresetDict(const ns::Dictionary& preset,
                                                                  const std::shared_ptr<VXIPLayer>& forLayer,
                                                                  bool forThumbnail) {
    // Without a "CachedResources" dictionary this stays empty, and file parameters then keep their
    // stored keys unresolved.
    std::optional<ns::Dictionary> resources;
    if (const ns::Value* v = ns::find(preset, "CachedResources"); v && v->asDictionary()) resources = *v->asDictionary();
    return createLayersWithPresetDict(preset, resources, forLayer, forThumbnail);
}

VXLayerManager::Layers VXLayerManager::createLayersWithPresetDict(const ns::Dictionary& preset,
                                                                  const std::optional<ns::Dictionary>& cachedResources,
                                                                  const std::shared_ptr<VXIPLayer>& forLayer,
                                                                  bool forThumbnail) {
    return createLayersWithPresetDict(preset, cachedResources, forLayer, forThumbnail,
                                      VXIPEffectsProvider::sharedEffectsProvider());
}

VXLayerManager::Layers VXLayerManager::createLayersWithPresetDict(const ns::Dictionary& preset,
                                                                  const std::optional<ns::Dictionary>& cachedResources,
                                                                  const std::shared_ptr<VXIPLayer>& forLayer,
                                                                  bool forThumbnail, VXEffectsProviderProtocol& provider) {
    BuildContext c;
    c.provider = &provider;
    // Points into the caller's argument, which is enough because the context does not outlive this
    // call.
    c.resources = cachedResources ? &*cachedResources : nullptr;
    c.target = forLayer;
    c.history = forLayer ? forLayer->historyManager() : nullptr;
    c.thumbnail = forThumbnail;
    return buildLayers(preset, c);
}
