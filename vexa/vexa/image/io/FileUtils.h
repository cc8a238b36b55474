#pragma once

#include <string>

namespace vexa {

// True when a file or a folder exists at the path.
bool fileExists(const std::string& path);

// The extension without its dot, lower-cased ("JPG" gives "jpg"); empty when there is none.
std::string getFileExtension(const std::string& path);

// Paths are UTF-8 throughout; kept so that callers read like the other platforms' code.
inline std::string s2ws(const std::string& s) { return s; }

}  // namespace vexa
