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

// True for a name that stays inside the folder it is joined to: not empty, not "." or "..",
// without a "/" and without a NUL (which would cut the path short at the system call).
inline bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace vexa
