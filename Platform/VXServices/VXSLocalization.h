#pragma once

#include <string>

class VXSLocalization {
public:
    // The text for an English key; with no translations installed, the key itself.
    static std::string localizedStringForKey(const std::string& key, const std::string& comment = {});
};

// The short form every caller uses for the text of a key (a QString: VXSLocalizationQt.h).
inline std::string vxLocalized(const std::string& key) { return VXSLocalization::localizedStringForKey(key); }
