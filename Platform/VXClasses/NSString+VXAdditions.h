#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace VXStringAdditions {

// A new UUID text (both names answer the same).
std::string stringWithUUID();
std::string uuidString();
// True for nothing or a zero-length string.
bool isEmpty(const std::optional<std::string>& s);
bool isEmpty(const std::string* s);
// Without surrounding white space and line breaks.
std::string trim(const std::string& s);
// A path written with backslashes ("C:\\Users\\x" or "\\\\server\\share").
bool isWinPath(const std::string& s);
std::string lastWinPathComponent(const std::string& s);
// The first character as a 16-bit value (the first UTF-16 unit); 0 for an empty or broken string.
uint16_t unicode(const std::string& s);
// `s` with every occurrence of `from` replaced by `to`, left to right, never looking into what
// was put in; an empty `from` changes nothing.
std::string replacingAll(std::string s, std::string_view from, std::string_view to);
// `s` lower-cased byte by byte in the C locale, the library's one rule (extensions, names and
// camera makers are ASCII; other bytes stay as they are).
std::string lowercased(std::string s);

}  // namespace VXStringAdditions
