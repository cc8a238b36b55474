#include "Classes/Application/Document/VXUIValidator/VXUIValidatorKeyEquivalent.h"

#include "Classes/Common/NSMenuItem+VXAdditions.h"

std::optional<std::string> VXUIValidatorKeyEquivalent::keyEquivalentMark(int64_t mark, uint64_t mode) {
    if (VXMenuItemAdditions::currentLanguageCode() == "de") return DEkeyEquivalentMark(mark, mode);
    switch (mark) {
        case 167: return std::string(1, '\b');  // VXUIIdMaskClear: backspace
        case 168: return "i";                   // VXUIIdMaskInvert
        default: return std::nullopt;
    }
}

std::optional<std::string> VXUIValidatorKeyEquivalent::DEkeyEquivalentMark(int64_t mark, uint64_t) {
    switch (mark) {
        case 175:
        case 177: return "+";
        case 176:
        case 178: return "ü";
        default: return std::nullopt;
    }
}
