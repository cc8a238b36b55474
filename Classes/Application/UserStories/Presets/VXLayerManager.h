#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Platform/Foundation/Value.h"

class VXEffectsProviderProtocol;
class VXIPLayer;
class VXPresetModelProtocol;

// Turns the dictionary form of a preset into new adjustment layers, ready to be installed on the
// target layer: catalogue layers with the stored switches, blend and amount, the stored values
// written into their effects and file-backed data pointed at files the document can use. The
// target layer is not changed; its history manager (when it has one) receives the resource files.
// Runs on any thread: the new layers are reachable from nowhere else until they are returned.
class VXLayerManager {
public:
    using Layers = std::vector<std::shared_ptr<VXIPLayer>>;

    static Layers createLayersWithPreset(VXPresetModelProtocol& preset, const std::shared_ptr<VXIPLayer>& forLayer) {
        return createLayersWithPreset(preset, forLayer, false);
    }
    static Layers createLayersWithPreset(VXPresetModelProtocol& preset, const std::shared_ptr<VXIPLayer>& forLayer,
                                         bool forThumbnail);
    static Layers createLayersWithPresetDict(const ns::Dictionary& preset, const std::shared_ptr<VXIPLayer>& forLayer,
                                             bool forThumbnail);
    // The thumbnail mode prefers the reduced copies of the resources and never touches the user's
    // camera-profile folder.
    static Layers createLayersWithPresetDict(const ns::Dictionary& preset,
                                             const std::optional<ns::Dictionary>& cachedResources,
                                             const std::shared_ptr<VXIPLayer>& forLayer, bool forThumbnail);
    // The same from another effect catalogue than the shared one.
    static Layers createLayersWithPresetDict(const ns::Dictionary& preset,
                                             const std::optional<ns::Dictionary>& cachedResources,
                                             const std::shared_ptr<VXIPLayer>& forLayer, bool forThumbnail,
                                             VXEffectsProviderProtocol& provider);
};
