/*
 * Keeps a parameter's value and data consistent with its changed flag, and finds parameters by
 * name. Both setters recompute the flag from value and data together, while their return value
 * compares only with what was stored before.
 */
#include <vexa/effects/Parameter.h>

#include <algorithm>

namespace vexa {

Parameter::Parameter(const std::string& n, float minV, float maxV, float defaultV, bool isHidden, Transform t)
    : transform(std::move(t)), name(n), minValue(minV), maxValue(maxV), defaultValue(defaultV), value(defaultV),
      hidden(isHidden) {}

Parameter::Parameter(const std::string& n, float minV, float maxV, float defaultV,
                     const ParameterOptionalData& defData, const ParameterOptionalData& curData, bool isHidden,
                     Transform t)
    : transform(std::move(t)), name(n), minValue(minV), maxValue(maxV), defaultValue(defaultV), value(defaultV),
      hidden(isHidden), currentData(curData), defaultData(defData) {}

Parameter::Transform Parameter::identityTransform() {
    return [](float x) { return x; };
}

bool Parameter::setValue(float v) {
    // std::max returns its first argument when either is NaN: a NaN request lands on the minimum.
    const float clamped = std::min(std::max(minValue, v), maxValue);
    // With range 0 to 1 and default 0.5, a request of 3 stores 1 and returns true. Repeating it
    // returns false, yet changed stays true because 1 still differs from the default.
    changed = clamped != defaultValue || !(currentData == defaultData);
    const bool differs = clamped != value;
    value = clamped;
    return differs;
}

void Parameter::setToDefault() {
    changed = false;
    value = defaultValue;
    currentData = defaultData;
}

// The current value, current data, hidden flag and transform are left out, so an edited parameter
// still matches its untouched counterpart.
bool Parameter::isSameType(const Parameter& other) const {
    return name == other.name && minValue == other.minValue && maxValue == other.maxValue &&
           defaultValue == other.defaultValue && defaultData == other.defaultData;
}

bool Parameter::setOptionalData(const ParameterOptionalData& data) {
    const ParameterOptionalData old = currentData;
    // Default data alone does not clear the flag: a value away from its default keeps changed
    // true.
    if (data == defaultData && value == defaultValue) {
        changed = false;
        currentData = defaultData;
    } else {
        changed = true;
        currentData = data;
    }
    return !(old == currentData);
}

const Parameter* findParameterByName(const std::vector<Parameter>& parameters, const std::string& name) {
    const auto it = std::find_if(parameters.begin(), parameters.end(), [&](const Parameter& p) { return p.name == name; });
    return it == parameters.end() ? nullptr : &*it;
}

Parameter* findParameterByName(std::vector<Parameter>& parameters, const std::string& name) {
    // std::as_const selects the const overload; without it this function would call itself
    // forever. Casting the const away is sound because the caller's vector is not const.
    return const_cast<Parameter*>(findParameterByName(std::as_const(parameters), name));
}

}  // namespace vexa
