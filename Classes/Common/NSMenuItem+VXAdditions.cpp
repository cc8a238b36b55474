/*
 * Adapts menu key equivalents to a German keyboard and writes titles and keys into menu items. The
 * language comes from the environment unless the caller passes one. Only "de" changes a key: its
 * character then picks one of three functions, two of which also look at the item's action.
 */
#include "Classes/Common/NSMenuItem+VXAdditions.h"

#include <cstdlib>

#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLocalization.h"

namespace VXMenuItemAdditions {

std::string currentLanguageCode() {
    // The first variable that is set and not empty decides, so LC_ALL=de_DE.UTF-8 gives "de" even
    // when LANG is en_US.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s(v);
        if (s == "C" || s == "POSIX") return "en";
        return s.substr(0, s.find_first_of("_.@"));
    }
    return "en";
}

std::string localizedKeyEquivalent(const ns::MenuItem& item, const std::string& key) {
    return localizedKeyEquivalent(item, key, currentLanguageCode());
}

std::string localizedKeyEquivalent(const ns::MenuItem& item, const std::string& key, const std::string& language) {
    if (language != "de" || key.empty()) return key;
    switch (VXStringAdditions::unicode(key)) {
        case ';': return semicolonEquivalentDE(item);
        case ']': return rightBracketEquivalentDE(item);
        case '[': return leftBracketEquivalentDE(item);
        default: return key;
    }
}

std::string semicolonEquivalentDE(const ns::MenuItem&) { return "ö"; }
// Rotating right gets "." and rotating left, below, gets ",", so the pair sits on neighbouring
// keys; other items take "+" and "ü".
std::string rightBracketEquivalentDE(const ns::MenuItem& item) { return item.action() == "onRotateRight:" ? "." : "+"; }
std::string leftBracketEquivalentDE(const ns::MenuItem& item) { return item.action() == "onRotateLeft:" ? "," : "ü"; }

void updateTitle(ns::MenuItem& item, const std::optional<std::string>& title) {
    if (title) item.setTitle(VXSLocalization::localizedStringForKey(*title, {}));
}

void updateKeyEquivalent(ns::MenuItem& item, const std::optional<std::string>& keyEquivalent) {
    if (keyEquivalent) item.setKeyEquivalent(*keyEquivalent);
}

}  // namespace VXMenuItemAdditions
