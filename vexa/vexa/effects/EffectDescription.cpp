#include <vexa/effects/EffectDescription.h>

namespace vexa {

std::vector<Parameter> EffectDescription::defaultParameters() const {
    std::vector<Parameter> list;
    list.reserve(sliders.size());
    for (const SliderRow& row : sliders)
        list.emplace_back(row.name, row.minValue, row.maxValue, row.defaultValue, row.hidden);
    return list;
}

}  // namespace vexa
