#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace vexa {

// `s` with its letters lower-cased byte by byte in the C locale (names, extensions and camera
// makers are ASCII; other bytes stay as they are).
inline std::string lowerCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace vexa
