/*
 * Splits, joins and normalizes slash-separated paths as plain text without consulting the file
 * system; the one outside input is the HOME environment variable. Lookups and edits of the last
 * component first cut trailing slashes, so "/a/b/" and "/a/b" behave alike. Standardizing expands
 * the tilde, splits the result into components and rebuilds the path from those that survive.
 */
#include "Platform/Foundation/Path.h"

#include <cstdlib>

namespace ns::path {

namespace {
// The size test spares one character, so "///" becomes "/" and the root never turns into an empty
// path.
std::string trimmed(const std::string& p) {
    std::string s = p;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}
}  // namespace

std::string lastPathComponent(const std::string& path) {
    const std::string s = trimmed(path);
    if (s == "/") return s;
    const auto k = s.rfind('/');
    return k == std::string::npos ? s : s.substr(k + 1);
}

std::string deletingLastPathComponent(const std::string& path) {
    const std::string s = trimmed(path);
    if (s == "/") return s;
    const auto k = s.rfind('/');
    // A lone name has no parent: "a" gives an empty string, while "/a" gives "/".
    if (k == std::string::npos) return {};
    if (k == 0) return "/";
    // The cut can leave slashes at the end: "a//b" is first cut to "a/", then trimmed to "a".
    return trimmed(s.substr(0, k));
}

std::string appendingPathComponent(const std::string& path, const std::string& component) {
    // With nothing to join to, the component keeps its leading slash, so "/a" stays absolute.
    if (path.empty()) return trimmed(component);
    std::string c = component;
    while (!c.empty() && c.front() == '/') c.erase(c.begin());
    if (c.empty()) return trimmed(path);
    const std::string base = trimmed(path);
    return trimmed(base == "/" ? "/" + c : base + "/" + c);
}

std::string pathExtension(const std::string& path) {
    const std::string last = lastPathComponent(path);
    const auto k = last.rfind('.');
    if (k == std::string::npos || k == 0) return {};
    return last.substr(k + 1);
}

std::string deletingPathExtension(const std::string& path) {
    const std::string ext = pathExtension(path);
    const std::string s = trimmed(path);
    if (ext.empty()) return s;
    // The extra 1 is the dot: "/a/b.txt" has 8 characters, and 8 - 3 - 1 = 4 leaves "/a/b".
    return s.substr(0, s.size() - ext.size() - 1);
}

std::string appendingPathExtension(const std::string& path, const std::string& extension) {
    if (extension.empty() || extension.find('/') != std::string::npos) return path;
    const std::string s = trimmed(path);
    if (s.empty() || s == "/") return path;
    return s + "." + extension;
}

std::vector<std::string> pathComponents(const std::string& path) {
    std::vector<std::string> out;
    if (!path.empty() && path.front() == '/') out.emplace_back("/");
    std::string cur;
    for (char c : path) {
        if (c == '/') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

std::string expandingTilde(const std::string& path) {
    // Only "~" alone or before a slash is expanded; "~name/x" comes back unchanged.
    if (path.empty() || path.front() != '~' || (path.size() > 1 && path[1] != '/')) return path;
    const char* h = std::getenv("HOME");
    std::string home = h && *h ? h : "/";
    return trimmed(home + path.substr(1));
}

std::string standardize(const std::string& path) {
    const std::string p = expandingTilde(path);
    // Tested after the expansion, because "~/x" starts with a slash only then.
    const bool absolute = isAbsolute(p);
    std::vector<std::string> parts;
    for (const auto& c : pathComponents(p)) {
        if (c == "/" || c == ".") continue;
        if (c == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
            continue;
        }
        // Nothing lies above the root, so "/../x" becomes "/x"; a relative "../../x" keeps both
        // steps up.
        if (c == ".." && absolute) continue;
        parts.push_back(c);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    // A relative path whose parts cancel out, such as "a/..", becomes "." rather than empty.
    return out.empty() ? (absolute ? "/" : ".") : out;
}

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace ns::path
