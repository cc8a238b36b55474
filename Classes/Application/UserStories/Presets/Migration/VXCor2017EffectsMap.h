#pragma once

#include <functional>
#include <memory>

#include "Platform/Foundation/Value.h"

class VXCor2017Preset;
class VXIPEffect;
class VXIPLayer;
class VXIPParameter;

// Fills layers of this version from previous-version presets through the bundle resource
// "Cor2017EffectsMap" (effect identifier of this version → "cor2017EffectID" and "parameters":
// parameter identifier → "cor2017ParamID", "c17Def", "c17Min", "c17Max", "newMin", "newMax").
class VXCor2017EffectsMap {
public:
    using Visitor = std::function<void(const std::shared_ptr<VXIPEffect>&, const std::shared_ptr<VXIPParameter>&)>;

    // Read once, on first use; empty when the resource is missing.
    static const ns::Dictionary& map();
    static void applyCor2017Preset(const VXCor2017Preset& preset, const std::shared_ptr<VXIPLayer>& layer);
    // Every parameter of every effect of the layer, then of each sub-layer, depth first.
    static void enumerateLayer(const std::shared_ptr<VXIPLayer>& layer, const Visitor& completion);
    // One parameter: a curve's list as optional data of type 1, or the old value mapped from its
    // old range onto the new one. A parameter whose old range has no width, or whose numbers are
    // not finite, keeps its value.
    static void updateEffect(const VXIPEffect& effect, VXIPParameter& parameter, const VXCor2017Preset& preset) {
        updateEffect(effect, parameter, preset, map());
    }
    static void updateEffect(const VXIPEffect& effect, VXIPParameter& parameter, const VXCor2017Preset& preset,
                             const ns::Dictionary& table);
};
