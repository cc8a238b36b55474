#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

// Small text helpers every floor shares, the stand-ins below the library among them; header-only
// so that nothing has to link for them.
namespace text {

// `s` with its letters lower-cased byte by byte in the C locale (names, extensions, type
// identifiers and camera makers are ASCII; other bytes stay as they are).
inline std::string lowerCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// `s` with its letters upper-cased the same way.
inline std::string upperCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// Whether the two are equal once both are lower-cased that way.
inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace text
