#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

// Structured data that may accompany a parameter value: point lists, a text, named groups of
// named values, or an image, in this index order; a default value holds an empty point list.
// Equality is the variant's: same alternative and equal contents, except that images compare
// by identity (two distinct buffers with equal pixels differ).
using ParameterOptionalData =
    std::variant<std::vector<float>,
                 std::string,
                 std::vector<std::pair<std::string, std::map<std::string, float>>>,
                 std::shared_ptr<const _ImageData<PixelRGB<float>>>>;

// One named, bounded number of an effect. `changed` says whether value or data differ from
// their defaults; it decides whether an effect has anything to do. The mutators report whether
// the stored state really changed, which composites use to find the first child to recompute.
// The description fields (name, bounds, default, hidden, default data, transform) are fixed at
// construction; read them directly, change the state only through the mutators.
class Parameter {
public:
    using Transform = std::function<float(float)>;

    Parameter(const std::string& name, float minValue, float maxValue, float defaultValue, bool hidden,
              Transform transform = identityTransform());
    // The default data comes first, the current data second; `changed` starts false either way.
    Parameter(const std::string& name, float minValue, float maxValue, float defaultValue,
              const ParameterOptionalData& defaultData, const ParameterOptionalData& currentData, bool hidden,
              Transform transform = identityTransform());

    // Clamps to [minValue, maxValue] (NaN gives minValue); true when the stored value changed.
    bool setValue(float v);
    void setToDefault();
    // Same slot of the same effect: name, bounds, default value and default data agree.
    bool isSameType(const Parameter& other) const;
    ParameterOptionalData optionalData() const { return currentData; }
    // True when the stored data changed.
    bool setOptionalData(const ParameterOptionalData& data);

    static Transform identityTransform();

    Transform transform;
    std::string name;
    float minValue;
    float maxValue;
    float defaultValue;
    float value;
    bool changed = false;
    bool hidden;
    ParameterOptionalData currentData;
    ParameterOptionalData defaultData;
};

// The first parameter named exactly `name`, or null.
const Parameter* findParameterByName(const std::vector<Parameter>& parameters, const std::string& name);
Parameter* findParameterByName(std::vector<Parameter>& parameters, const std::string& name);

}  // namespace vexa
