#pragma once

#include <map>
#include <memory>
#include <string>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

class VXCor2017Parameter;

// The root key of a previous-version preset archive.
inline constexpr const char* VXPresetParametersKey = "VXPresetParametersKey";

extern const char* const kVXCor2017PresetPathExtension;  // "map"

// One effect of a previous-version preset: its parameters by their previous-version keys.
class VXCor2017Effect {
public:
    using Parameters = std::map<std::string, std::shared_ptr<VXCor2017Parameter>>;

    // The archived dictionary of parameter key → archived parameter object; entries that are no
    // parameter objects are left out.
    static std::shared_ptr<VXCor2017Effect> initWithIdentifier(const std::string& identifier,
                                                               const ns::Dictionary& parametersInfo);
    static Parameters parametersFromDictionary(const ns::Dictionary& parametersInfo);
    // The tone-curve cell's curves that differ from the straight line, by channel name
    // ("RGB", "R", "G", "B"); the cell's own object is archived under "VXToneCurveCell_ToneCurve".
    static Parameters toneCurveParametersFromParameter(const ns::Value& cellParameter);

    const std::string& identifier() const { return identifier_; }
    const Parameters& parameters() const { return parameters_; }

private:
    std::string identifier_;
    Parameters parameters_;
};

// A preset file of the previous version (extension "map"): a keyed archive whose root
// dictionary holds, under VXPresetParametersKey, each effect's archived parameters.
class VXCor2017Preset {
public:
    using Effects = std::map<std::string, std::shared_ptr<VXCor2017Effect>>;

    // Nothing, with the reason, for a file that is missing, too large, no keyed archive or holds
    // objects of other classes; an archive without that dictionary gives a preset of no effects.
    static std::shared_ptr<VXCor2017Preset> initWithPath(const std::string& path, ns::Error* error = nullptr);
    // The same over the file's bytes, named as given.
    static std::shared_ptr<VXCor2017Preset> initWithData(const std::string& name, const ns::Data& data,
                                                         ns::Error* error = nullptr);

    const std::string& name() const { return name_; }
    const Effects& effects() const { return effects_; }
    // The parameter under the previous-version keys; nothing when either is missing.
    std::shared_ptr<VXCor2017Parameter> parameter(const std::string& effect, const std::string& key) const;

private:
    std::string name_;
    Effects effects_;
};
