#include "Platform/VXClasses/NSString+VXAdditions.h"

#include <utility>

#include <Platform/Text/Text.h>

#include "Platform/Foundation/Digest.h"

namespace VXStringAdditions {

std::string stringWithUUID() { return ns::uuidString(); }
std::string uuidString() { return ns::uuidString(); }

bool isEmpty(const std::optional<std::string>& s) { return !s || s->empty(); }
bool isEmpty(const std::string* s) { return !s || s->empty(); }

std::string trim(const std::string& s) {
    static const char* space = " \t\n\r\f\v";
    const auto b = s.find_first_not_of(space);
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(space);
    return s.substr(b, e - b + 1);
}

bool isWinPath(const std::string& s) { return s.find('\\') != std::string::npos; }

std::string lastWinPathComponent(const std::string& s) {
    std::string t = s;
    while (!t.empty() && t.back() == '\\') t.pop_back();
    const auto k = t.rfind('\\');
    return k == std::string::npos ? t : t.substr(k + 1);
}

uint16_t unicode(const std::string& s) {
    if (s.empty()) return 0;
    const auto b = [&](std::size_t i) { return i < s.size() ? uint8_t(s[i]) : uint8_t(0); };
    const uint8_t c = b(0);
    uint32_t cp = 0;
    std::size_t n = 0;
    if (c < 0x80) return c;
    if ((c & 0xE0) == 0xC0) cp = c & 0x1F, n = 1;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, n = 2;
    else if ((c & 0xF8) == 0xF0) cp = c & 0x07, n = 3;
    else return 0;
    for (std::size_t i = 1; i <= n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    // Beyond the first plane the first UTF-16 unit is the high surrogate.
    return cp < 0x10000 ? uint16_t(cp) : uint16_t(0xD800 + ((cp - 0x10000) >> 10));
}

std::string replacingAll(std::string s, std::string_view from, std::string_view to) {
    if (from.empty()) return s;
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

std::string lowercased(std::string s) { return text::lowerCase(std::move(s)); }

}  // namespace VXStringAdditions
