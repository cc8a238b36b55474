#pragma once

#include <map>
#include <string>

#include <vexa/effects/Effect.h>

namespace vxtest {

// Sets the slider `name` of `effect` to `value` through the effect's parameter list; false when
// the effect has no such slider.
inline bool setValue(vexa::Effect& effect, const std::string& name, float value) {
    auto list = effect.getCurrentParameters();
    bool found = false;
    for (auto& p : list)
        if (p.name == name) found = true, p.setValue(value);
    effect.setParameters(list);
    return found;
}

// Sets every named slider the effect has; names it lacks are passed over.
inline void setValues(vexa::Effect& effect, const std::map<std::string, float>& values) {
    auto list = effect.getCurrentParameters();
    for (auto& p : list)
        if (const auto it = values.find(p.name); it != values.end()) p.setValue(it->second);
    effect.setParameters(list);
}

}  // namespace vxtest
