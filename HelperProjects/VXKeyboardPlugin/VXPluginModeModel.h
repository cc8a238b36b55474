#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "HelperProjects/VXKeyboardPlugin/VXPluginModeProtocol.h"
#include "Platform/Foundation/Value.h"

// {"mode": the console's name of an application mode}, the names from the mode table
// "KeyboardPluginModes" (application mode name → console name). The application gives the name
// of each of its mode numbers; until it does, no mode has a console name.
class VXPluginModeModel : public VXPluginModeProtocol {
public:
    // Nothing for mode 0 and for modes without a console name.
    static std::shared_ptr<VXPluginModeModel> pluginModeFromModeType(uint64_t modeType);

    std::optional<ns::Data> jsonData() const override;
    std::optional<std::string> json() const override;
    const std::string& modeName() const override { return modeName_; }
    uint64_t modeType() const override { return modeType_; }

    // Replaces the table for the rest of the process (tests); nothing stands for no resource.
    static void setModeTable(std::optional<ns::Dictionary> table);
    // The application's mode number → mode name, the table's keys.
    static void setModeNames(std::map<uint64_t, std::string> names);

    VXPluginModeModel(uint64_t modeType, std::string modeName);

private:
    std::string modeName_;
    uint64_t modeType_;
    ns::Dictionary mutableModel_;
};
