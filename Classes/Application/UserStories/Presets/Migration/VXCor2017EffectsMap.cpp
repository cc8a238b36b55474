/*
 * Carries parameter values from a previous-version preset into the effects of a layer tree. For
 * each parameter that enumerateLayer visits, updateEffect finds the old identifiers in the table,
 * asks the preset for the old parameter and writes either a curve's list or a value mapped to the
 * new range. Table entries and the parameter's own limits fill in for what the preset lacks.
 */
#include "Classes/Application/UserStories/Presets/Migration/VXCor2017EffectsMap.h"

#include <cmath>

#include "Classes/Application/UserStories/Presets/Migration/VXCor2017Parameter.h"
#include "Classes/Application/UserStories/Presets/Migration/VXCor2017Preset.h"
#include "Classes/Common/KLCommon+RangeMapping.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

namespace {

// Takes and returns null, so lookups can be nested: updateEffect goes from effect to "parameters"
// to one parameter without a test at each level.
const ns::Dictionary* dictionaryAt(const ns::Dictionary* d, const std::string& key) {
    const ns::Value* v = d ? ns::find(*d, key) : nullptr;
    return v ? v->asDictionary() : nullptr;
}

std::string stringAt(const ns::Dictionary* d, const char* key) {
    const ns::Value* v = d ? ns::find(*d, key) : nullptr;
    return v && v->asString() ? *v->asString() : std::string();
}

// Table numbers are 32-bit floats.
double numberAt(const ns::Dictionary* d, const char* key, double fallback) {
    const ns::Value* v = d ? ns::find(*d, key) : nullptr;
    // An entry that is not a number gives the fallback. Narrowing to float changes the last
    // digits: 0.1 comes back as about 0.1000000015.
    return v && (v->asReal() || v->asInteger()) ? double(float(v->doubleValue())) : fallback;
}

}  // namespace

const ns::Dictionary& VXCor2017EffectsMap::map() {
    // Initialized once, even with several threads calling. An empty table after a failed read is
    // kept as well, and the file is not tried again.
    static const ns::Dictionary table = [] {
        const std::string path = ns::Bundle::mainBundle().pathForResource("Cor2017EffectsMap", "plist");
        const auto v = path.empty() ? std::nullopt : ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
        return v && v->asDictionary() ? *v->asDictionary() : ns::Dictionary();
    }();
    return table;
}

void VXCor2017EffectsMap::applyCor2017Preset(const VXCor2017Preset& preset, const std::shared_ptr<VXIPLayer>& layer) {
    enumerateLayer(layer, [&](const std::shared_ptr<VXIPEffect>& effect, const std::shared_ptr<VXIPParameter>& parameter) {
        updateEffect(*effect, *parameter, preset);
    });
}

void VXCor2017EffectsMap::enumerateLayer(const std::shared_ptr<VXIPLayer>& layer, const Visitor& completion) {
    // Also covers null sub-layers, which the recursion below passes on unchecked.
    if (!layer) return;
    if (const auto& effects = layer->effects())
        for (const auto& effect : *effects) {
            if (!effect || !effect->parameters()) continue;
            for (const auto& parameter : *effect->parameters())
                if (parameter) completion(effect, parameter);
        }
    for (const auto& sub : layer->subLayers()) enumerateLayer(sub, completion);
}

void VXCor2017EffectsMap::updateEffect(const VXIPEffect& effect, VXIPParameter& parameter, const VXCor2017Preset& preset,
                                       const ns::Dictionary& table) {
    const ns::Dictionary* e = dictionaryAt(&table, effect.identifier());
    const ns::Dictionary* p = dictionaryAt(dictionaryAt(e, "parameters"), parameter.identifier().value_or(""));
    // A missing table entry becomes empty identifiers here rather than an early return, so the
    // fallbacks below still apply.
    const auto old = preset.parameter(stringAt(e, "cor2017EffectID"), stringAt(p, "cor2017ParamID"));
    if (const auto curve = old ? old->floatArrayOptionalData() : std::nullopt) {
        ns::Array list;
        for (double x : *curve) list.push_back(x);
        parameter.setOptionalData(std::make_shared<const ns::Value>(std::move(list)), VXParameterOptionalDataNumbers);
        // A curve has no range to map, so the parameter's plain value stays untouched.
        return;
    }
    // When the preset lacks the parameter, the table's old default and range stand in, so the
    // parameter is still set. Without table numbers either, the parameter's own default is mapped
    // from its own range onto the same range.
    const double value = old ? old->value() : numberAt(p, "c17Def", parameter.defaultValue());
    const double oldMin = old ? old->minValue() : numberAt(p, "c17Min", parameter.minValue());
    const double oldMax = old ? old->maxValue() : numberAt(p, "c17Max", parameter.maxValue());
    // The new range comes from the table or the parameter, never from the preset.
    const double newMin = numberAt(p, "newMin", parameter.minValue());
    const double newMax = numberAt(p, "newMax", parameter.maxValue());
    // A damaged preset may give an old range of no width or numbers that are not finite.
    if (oldMax == oldMin || !std::isfinite(value) || !std::isfinite(oldMin) || !std::isfinite(oldMax) ||
        !std::isfinite(newMin) || !std::isfinite(newMax))
        return;
    parameter.setValue(KLCommon::mappedValue(value, oldMin, oldMax, newMin, newMax));
}
