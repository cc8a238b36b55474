#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

// The message that tells the console which mode the application is in.
class VXPluginModeProtocol {
public:
    virtual ~VXPluginModeProtocol() = default;
    virtual std::optional<ns::Data> jsonData() const = 0;
    virtual std::optional<std::string> json() const = 0;
    virtual const std::string& modeName() const = 0;
    virtual uint64_t modeType() const = 0;
};
