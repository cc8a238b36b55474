/*
 * Keeps a URL as one text and works out its parts on demand. File URLs are built from plain paths
 * by standardizing and percent-encoding them, and path() goes the other way. The methods that
 * change a path decode it, let the path functions edit it, and build a new file URL from the
 * result. Text that cannot be taken as a URL gives an empty one, not an error.
 */
#include "Platform/Foundation/URL.h"

#include <cctype>
#include <Platform/Text/Text.h>

#include "Platform/Foundation/Path.h"

namespace ns {

std::string URL::percentEncodePath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes above 127 give valid indexes into `hex`. Encoding goes byte by byte:
    // the UTF-8 bytes C3 A9 become "%C3%A9". A "%" itself becomes "%25", which lets percentDecode
    // restore the path.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~' || c == '!' || c == '$' ||
            c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == ';' ||
            c == '=' || c == ':' || c == '@') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string URL::percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it is kept as it stands, as in "100%". Decoded
        // characters are not looked at again, so "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit((unsigned char)text[i + 1]) &&
            std::isxdigit((unsigned char)text[i + 2])) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

URL URL::fileURLWithPath(const std::string& p) {
    URL u;
    if (p.empty()) return u;
    u.text_ = "file://" + percentEncodePath(path::standardize(p));
    return u;
}

URL URL::URLWithString(const std::string& text) {
    URL u;
    const auto k = text.find(':');
    if (k == std::string::npos || k == 0) return u;
    for (std::size_t i = 0; i < k; ++i) {
        const unsigned char c = (unsigned char)text[i];
        // A character that cannot belong to a scheme means the colon is just part of the text:
        // "a/b:c" gives an empty URL.
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) return u;
    }
    u.text_ = text;
    return u;
}

std::string URL::scheme() const {
    const auto k = text_.find(':');
    if (k == std::string::npos) return {};
    return text::lowerCase(text_.substr(0, k));
}

std::string URL::path() const {
    const auto k = text_.find(':');
    if (k == std::string::npos) return {};
    std::string rest = text_.substr(k + 1);
    if (rest.rfind("//", 0) == 0) {
        // Drops the host, which ends at the next slash: "//localhost/a" becomes "/a", and a host
        // alone leaves an empty path.
        const auto slash = rest.find('/', 2);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    // Must happen before decoding, because a "?" or "#" that belongs to a file name is still "%3F"
    // or "%23" here. "/a%20b/?x" is cut to "/a%20b/", decoded to "/a b/", and loses its last slash
    // below; a lone "/" is kept.
    const auto q = rest.find_first_of("?#");
    if (q != std::string::npos) rest = rest.substr(0, q);
    std::string p = percentDecode(rest);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string URL::lastPathComponent() const { return path::lastPathComponent(path()); }
std::string URL::pathExtension() const { return path::pathExtension(path()); }

URL URL::URLByAppendingPathComponent(const std::string& component) const {
    // Starting from path() means that a host, query or fragment in a file URL is not carried over.
    // Other URLs come back unchanged.
    return isFileURL() ? fileURLWithPath(path::appendingPathComponent(path(), component)) : *this;
}
URL URL::URLByDeletingLastPathComponent() const {
    return isFileURL() ? fileURLWithPath(path::deletingLastPathComponent(path())) : *this;
}
URL URL::URLByAppendingPathExtension(const std::string& extension) const {
    return isFileURL() ? fileURLWithPath(path::appendingPathExtension(path(), extension)) : *this;
}
URL URL::URLByDeletingPathExtension() const {
    return isFileURL() ? fileURLWithPath(path::deletingPathExtension(path())) : *this;
}

}  // namespace ns
