#include <vexa/effects/EffectDescription.h>

namespace vexa {

std::vector<Parameter> EffectDescription::defaultParameters(ApplicationContext host) const {
    std::vector<Parameter> list;
    list.reserve(sliders.size());
    for (const SliderRow& row : sliders)
        list.emplace_back(row.name, row.minValue, row.maxValue, row.defaultIn(host), row.data, row.data, row.hidden);
    return list;
}

std::vector<SliderRow> joinedRows(std::initializer_list<const EffectDescription*> parts) {
    std::vector<SliderRow> rows;
    for (const EffectDescription* d : parts) rows.insert(rows.end(), d->sliders.begin(), d->sliders.end());
    return rows;
}

}  // namespace vexa
