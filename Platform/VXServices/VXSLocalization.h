#pragma once

#include <string>

class VXSLocalization {
public:
    // The text for an English key; with no translations installed, the key itself.
    static std::string localizedStringForKey(const std::string& key, const std::string& comment = {});
};
