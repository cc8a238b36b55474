#pragma once

#include <cmath>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

// The services framework's integer number formatter: a number (or a text that reads as one)
// shown as a whole decimal number, rounded half away from zero.
class VXSIntegerFormatter {
public:
    virtual ~VXSIntegerFormatter() = default;
    virtual std::optional<std::string> stringForObjectValue(const ns::Value& value) const {
        double d = 0;
        if (value.isNumber()) {
            d = value.doubleValue();
        } else if (const std::string* s = value.asString()) {
            char* end = nullptr;
            d = std::strtod(s->c_str(), &end);
            if (s->empty() || end != s->c_str() + s->size()) return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) return std::nullopt;
        return std::to_string(std::llround(d));
    }
    std::string percentSymbol() const { return "%"; }
};
