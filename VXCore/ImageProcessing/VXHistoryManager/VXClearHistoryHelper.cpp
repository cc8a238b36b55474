/*
 * Reads one saved snapshot and collects the names of the resource files it mentions. The initial
 * layer, the listed layers and the sublayers nested under the listed ones are first gathered into
 * one flat list, and each entry then yields names from its own texture, its mask and the
 * parameters of its effects. Paths go through one helper that reduces them to bare file names;
 * entries that are already names are added as they stand. Layers and effects that are not
 * dictionaries are skipped, so the rest of the snapshot still counts.
 */
#include "VXCore/ImageProcessing/VXHistoryManager/VXClearHistoryHelper.h"

#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"

namespace {

const ns::Dictionary* dictionaryAt(const ns::Dictionary& d, const char* key) {
    const ns::Value* v = ns::find(d, key);
    return v ? v->asDictionary() : nullptr;
}

const ns::Array* arrayAt(const ns::Dictionary& d, const char* key) {
    const ns::Value* v = ns::find(d, key);
    return v ? v->asArray() : nullptr;
}

}  // namespace

// Goes one level at a time: for a layer holding B and C, with D under B, it finds B and C, then
// calls itself on those for D and returns B, C, D. A level without sublayers ends the recursion.
ns::Array VXClearHistoryHelper::allSublayersForLayers(const ns::Array& layers) {
    ns::Array found;
    for (const ns::Value& layer : layers)
        if (const ns::Dictionary* d = layer.asDictionary())
            if (const ns::Array* subs = arrayAt(*d, "SubLayersStates")) found.insert(found.end(), subs->begin(), subs->end());
    if (found.empty()) return {};
    ns::Array deeper = allSublayersForLayers(found);
    found.insert(found.end(), deeper.begin(), deeper.end());
    return found;
}

std::optional<std::vector<std::string>> VXClearHistoryHelper::allTexturesFromStateUUID(const std::string& uuid,
                                                                                       const std::string& historyPath,
                                                                                       VXHistoryManager* manager) {
    // The uuid becomes part of a file name, so a string that is not a state name is turned away
    // before any file is read.
    if (!VXHistoryManager::isStateName(uuid)) return std::nullopt;
    const auto state = ns::PropertyListSerialization::propertyListWithContentsOfFile(
        ns::path::appendingPathComponent(historyPath, uuid + ".state"));
    const ns::Dictionary* root = state ? state->asDictionary() : nullptr;
    // A snapshot that reads but mentions no files gives an empty list instead, so a caller can
    // tell the two cases apart.
    if (!root) return std::nullopt;

    ns::Array layers;
    if (const ns::Value* initial = ns::find(*root, "InitialLayerDictionary")) layers.push_back(*initial);
    if (const ns::Array* list = arrayAt(*root, "Layers")) {
        layers.insert(layers.end(), list->begin(), list->end());
        const ns::Array subs = allSublayersForLayers(*list);
        layers.insert(layers.end(), subs.begin(), subs.end());
    }

    const std::string resources = ns::path::appendingPathComponent(historyPath, "resources");
    std::vector<std::string> names;
    const auto addPath = [&](const std::string& path) {
        if (path.empty()) return;
        if (path.compare(0, resources.size(), resources) == 0) {
            names.push_back(ns::path::lastPathComponent(path));
        } else if (manager) {
            // A path for which the manager returns no cached copy adds no name.
            if (const auto cached = manager->cachedPathForTextureWithPath(path))
                names.push_back(ns::path::lastPathComponent(*cached));
        }
    };
    for (const ns::Value& value : layers) {
        const ns::Dictionary* layer = value.asDictionary();
        if (!layer) continue;
        if (const ns::Value* texture = ns::find(*layer, "TexturePath")) addPath(texture->stringValue());
        // These entries hold names rather than paths, so they bypass the path helper and its cache
        // lookup.
        for (const char* key : {"HistoryMaskName", "HistoryTextureName"})
            if (const ns::Value* name = ns::find(*layer, key)) names.push_back(name->stringValue());
        const ns::Array* effects = arrayAt(*layer, "EffectsArray");
        if (!effects) continue;
        for (const ns::Value& effect : *effects) {
            const ns::Dictionary* e = effect.asDictionary();
            const ns::Dictionary* parameters = e ? dictionaryAt(*e, "Parameters") : nullptr;
            if (!parameters) continue;
            for (const auto& [key, parameter] : *parameters) {
                const ns::Dictionary* p = parameter.asDictionary();
                const ns::Value* type = p ? ns::find(*p, "OptionalDataType") : nullptr;
                const ns::Value* data = p ? ns::find(*p, "OptionalData") : nullptr;
                if (!type || !data) continue;
                // Type 4 carries the path as the data itself, type 5 a dictionary with the path
                // under one of its keys. Parameters of other types add nothing.
                if (type->integerValue() == 4) {
                    addPath(data->stringValue());
                } else if (type->integerValue() == 5) {
                    if (const ns::Dictionary* record = data->asDictionary())
                        if (const ns::Value* path = ns::find(*record, VXParameterOptionalDataPathKey))
                            addPath(path->stringValue());
                }
            }
        }
    }
    return names;
}
