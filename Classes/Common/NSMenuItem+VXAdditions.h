#pragma once

#include <optional>
#include <string>

#include "Platform/AppKit/MenuItem.h"

// Key equivalents that follow the German keyboard, and titles and keys set from the
// user-interface validator.
namespace VXMenuItemAdditions {

// The language code of the user's locale ("de" for de_DE.UTF-8); "en" when none is set.
std::string currentLanguageCode();

// The key equivalent to use on the user's keyboard: on a German one ";", "]" and "[" move to
// the keys that sit where they are on an English one.
std::string localizedKeyEquivalent(const ns::MenuItem& item, const std::string& keyEquivalent);
std::string localizedKeyEquivalent(const ns::MenuItem& item, const std::string& keyEquivalent,
                                   const std::string& languageCode);
std::string semicolonEquivalentDE(const ns::MenuItem& item);
std::string rightBracketEquivalentDE(const ns::MenuItem& item);
std::string leftBracketEquivalentDE(const ns::MenuItem& item);

// Nothing leaves the item as it is.
void updateTitle(ns::MenuItem& item, const std::optional<std::string>& title);
void updateKeyEquivalent(ns::MenuItem& item, const std::optional<std::string>& keyEquivalent);

}  // namespace VXMenuItemAdditions
