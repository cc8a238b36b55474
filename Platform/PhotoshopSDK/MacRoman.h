#pragma once

// Mac OS Roman text, as hosts and PiPL resources carry titles, through iconv.

#include <iconv.h>

#include <optional>
#include <string>

namespace pisdk {

inline std::optional<std::string> iconvConvert(const std::string& text, const char* to, const char* from) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == iconv_t(-1)) return std::nullopt;
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* o = out.data();
    size_t outLeft = out.size();
    const size_t rc = ::iconv(cd, &in, &inLeft, &o, &outLeft);
    ::iconv_close(cd);
    if (rc == size_t(-1) || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// Nothing when the text has a character Mac OS Roman lacks.
inline std::optional<std::string> utf8ToMacRoman(const std::string& text) { return iconvConvert(text, "MACINTOSH", "UTF-8"); }
// Every byte has a character, so this fails only when iconv lacks the encoding.
inline std::string macRomanToUTF8(const std::string& bytes) {
    return iconvConvert(bytes, "UTF-8", "MACINTOSH").value_or(std::string());
}

}  // namespace pisdk
