/*
 * Lower-cases a camera name in its own buffer, then erases the separators, so the string can only
 * shrink.
 */
#include "vexa/raw/profiles/CamerasProfiles.h"

#include <algorithm>
#include <locale>

namespace vexa {

void CamerasProfiles::canonizeName(std::string& name) {
    // A default-constructed locale copies the global one, which is the classic locale until
    // something replaces it.
    const std::locale locale;
    const auto& ctype = std::use_facet<std::ctype<char>>(locale);
    ctype.tolower(name.data(), name.data() + name.size());
    std::erase_if(name, [](char c) { return c == ' ' || c == '"' || c == '/'; });
}

}  // namespace vexa
