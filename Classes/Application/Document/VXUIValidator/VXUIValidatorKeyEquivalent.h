#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Key equivalents that the validator sets on menu items; nothing keeps the item's own.
class VXUIValidatorKeyEquivalent {
public:
    static std::optional<std::string> keyEquivalentMark(int64_t mark, uint64_t mode);
    // Under German the brush steps show the German keys and nothing else gets one.
    static std::optional<std::string> DEkeyEquivalentMark(int64_t mark, uint64_t mode);
};
