#pragma once

#include "Platform/VXServices/VXSIntegerFormatter.h"

// An integer with the percent sign after it.
class VXPercentFormatter : public VXSIntegerFormatter {
public:
    std::optional<std::string> stringForObjectValue(const ns::Value& value) const override {
        auto text = VXSIntegerFormatter::stringForObjectValue(value);
        if (!text) return std::nullopt;
        return *text + percentSymbol();
    }
};
