/*
 * Turns an effect's slider rows into parameters, and for composites joins several effects' rows
 * and combines their output limits.
 */
#include <vexa/effects/EffectDescription.h>

#include <algorithm>

namespace vexa {

std::vector<Parameter> EffectDescription::defaultParameters(ApplicationContext host) const {
    std::vector<Parameter> list;
    list.reserve(sliders.size());
    // The row's data serves as both default and current data, so a new parameter starts
    // unmodified.
    for (const SliderRow& row : sliders)
        list.emplace_back(row.name, row.minValue, row.maxValue, row.defaultIn(host), row.data, row.data, row.hidden);
    return list;
}

OutputBound chainedBound(LightAboveOne light, std::initializer_list<const EffectDescription*> parts) {
    OutputBound bound{light, 1.0f, 0.0f, 0.0f};
    for (const EffectDescription* part : parts) {
        // Each headroom is relative to that step's own input, so steps of 1.5 and 2 together allow
        // 3.
        bound.headroom *= part->output.headroom;
        bound.undershoot = std::max(bound.undershoot, part->output.undershoot);
        bound.specks = std::max(bound.specks, part->output.specks);
    }
    return bound;
}

std::vector<SliderRow> joinedRows(std::initializer_list<const EffectDescription*> parts) {
    std::vector<SliderRow> rows;
    for (const EffectDescription* d : parts) rows.insert(rows.end(), d->sliders.begin(), d->sliders.end());
    return rows;
}

}  // namespace vexa
