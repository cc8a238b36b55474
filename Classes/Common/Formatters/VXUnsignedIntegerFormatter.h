#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

// The formatter of entry fields that take a whole number between bounds. What it shows is
// always the clamped number; while the user types it refuses what can never become one,
// with the keystroke beep (VXKeystrokeBeep).
class VXUnsignedIntegerFormatter {
public:
    int64_t minValue = 0;
    // 0 means 2147483647.
    int64_t maximumValue = 0;
    // Used for an empty text.
    int64_t defaultValue = 0;
    uint64_t maxLength = std::numeric_limits<uint64_t>::max();
    // Refuse a lone "0" while typing.
    bool excludeZero = false;

    // The number for the text; false (and the translated message) when it is none.
    bool getObjectValue(std::optional<int64_t>* object, const std::string& text, std::string* errorDescription) const;
    // A text, or anything with a text value (numbers); nothing otherwise or when it fails.
    std::optional<std::string> stringForObjectValue(const ns::Value& value) const;
    bool isPartialStringValid(const std::string& partial, std::string* newEditingString,
                              std::string* errorDescription) const;
};
