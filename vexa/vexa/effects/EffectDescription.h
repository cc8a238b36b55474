#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <vexa/effects/Effect.h>
#include <vexa/effects/Parameter.h>

namespace vexa {

// How an effect turns a slider into a strength: Effect::Parameters::_mapParameter with these
// values at the slider's minimum, maximum and centre.
struct SliderMapping {
    float atMin;
    float atMax;
    float atCentre;
};

// One slider of an effect: the parameter's name, range and default, whether the interface hides
// it, and the mapping the effect reads it through when it reads it mapped.
struct SliderRow {
    const char* name;
    float minValue;
    float maxValue;
    float defaultValue;
    bool hidden = false;
    std::optional<SliderMapping> mapping = std::nullopt;
};

// What an effect is, declared once: the factory's identifier, the version of its parameter list
// and one row per slider, in the order of the parameter list. The effect's constructor, its
// defaults, the parameter check, the factory and the framework's parameter nodes all read it.
struct EffectDescription {
    const char* identifier;
    int version;
    std::vector<SliderRow> sliders;

    // The rows as parameters at their defaults.
    std::vector<Parameter> defaultParameters() const;
};

// The base of an effect that has a description: Self::description() returns it (a static
// object). The identifier and the defaults come from it; the list of defaults is built once.
template <typename Self>
class DescribedEffect : public Effect {
public:
    DescribedEffect() : Effect(Self::description().identifier) { setParametersDefault(); }

    std::vector<Parameter> getDefaultParameters() const override { return defaults(); }

    static const std::vector<Parameter>& defaults() {
        static const std::vector<Parameter> list = Self::description().defaultParameters();
        return list;
    }

protected:
    // The slider of row `row` of the description, through the row's mapping (its centre when
    // the list has no such slider).
    float mappedSlider(size_t row) const {
        const SliderRow& r = Self::description().sliders[row];
        const SliderMapping& m = *r.mapping;
        return Parameters::_mapParameter(Parameters::get(parameters, r.name), m.atMin, m.atMax, m.atCentre);
    }
};

}  // namespace vexa
