/*
 * Picks the key equivalent for a menu mark from two separate tables, one for German and one for
 * the other languages, and answers nothing for a mark the table lacks.
 */
#include "Classes/Application/Document/VXUIValidator/VXUIValidatorKeyEquivalent.h"

#include "Classes/Common/NSMenuItem+VXAdditions.h"
#include "Classes/Service/Services/VXUIConst.h"

std::optional<std::string> VXUIValidatorKeyEquivalent::keyEquivalentMark(int64_t mark, uint64_t mode) {
    if (VXMenuItemAdditions::currentLanguageCode() == "de") return DEkeyEquivalentMark(mark, mode);
    switch (mark) {
        case VXUIIdMaskClear: return std::string(1, '\b');  // backspace
        case VXUIIdMaskInvert: return "i";
        default: return std::nullopt;
    }
}

// Both size and softness steps share a key, so "+" stands for two marks.
std::optional<std::string> VXUIValidatorKeyEquivalent::DEkeyEquivalentMark(int64_t mark, uint64_t) {
    switch (mark) {
        case VXUIIdBrushSizeInc:
        case VXUIIdBrushSoftInc: return "+";
        case VXUIIdBrushSizeDec:
        case VXUIIdBrushSoftDec: return "ü";
        default: return std::nullopt;
    }
}
