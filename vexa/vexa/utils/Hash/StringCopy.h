#pragma once

#include <string>

namespace vexa {

// Byte-for-byte copies: strings are UTF-8 throughout, so no conversion is needed.
inline std::string s2ws(const std::string& s) { return s; }
inline std::string ws2s(const std::string& s) { return s; }

}  // namespace vexa
