#include <vexa/utils/Settings/Settings.h>
#include <Platform/Files/InputFile.h>

#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <type_traits>
#include <utility>

#include <boost/property_tree/json_parser.hpp>

#include <vexa/core/Diagnostics.h>

namespace pt = boost::property_tree;

namespace vexa {

namespace {

// The JSON reader descends recursively; a settings file nested deeper than any real one
// could exhaust the stack, so it is refused before parsing. Sizes are bounded for the same
// reason: the file is read whole into memory.
constexpr std::size_t kMaxSettingsBytes = 64u << 20;
constexpr int kMaxNesting = 256;

bool nestingWithinLimit(const std::string& text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxNesting) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

pt::ptree::path_type dotted(const std::string& key) { return pt::ptree::path_type(key, '.'); }

// Puts the value at the dotted key, creating the nodes on the way. A key ending in a dot
// names its parent; the property tree asserts when asked to create such a path, so it is
// created without the trailing dots.
template <typename V>
pt::ptree& putAtKey(pt::ptree& tree, const std::string& key, const V& value) {
    if (auto node = tree.get_child_optional(dotted(key))) {
        node->put_value(value);
        return *node;
    }
    std::string creatable = key;
    while (!creatable.empty() && creatable.back() == '.') creatable.pop_back();
    return tree.put(dotted(creatable), value);
}

template <typename T>
T convert(const pt::ptree& node, const T& defaultValue) {
    if constexpr (std::is_same_v<T, std::string>) {
        return node.data();
    } else {
        if constexpr (std::is_unsigned_v<T> && !std::is_same_v<T, bool>) {
            // The stream translator reads "-1" as a huge unsigned value; a negative setting
            // for an unsigned key is malformed, not a wrapped number.
            for (const char c : node.data()) {
                if (std::isspace(static_cast<unsigned char>(c))) continue;
                if (c == '-') return defaultValue;
                break;
            }
        }
        return node.get_value_optional<T>().value_or(defaultValue);
    }
}

}  // namespace

template <typename T>
T Settings::get(const std::string& key, const T& defaultValue) {
    const auto path = dotted(key);
    {
        std::shared_lock lock(mutex_);
        if (auto node = tree_.get_child_optional(path)) return convert(*node, defaultValue);
    }
    std::unique_lock lock(mutex_);
    if (auto node = tree_.get_child_optional(path)) return convert(*node, defaultValue);
    return convert(putAtKey(tree_, key, defaultValue), defaultValue);
}

template bool Settings::get<bool>(const std::string&, const bool&);
template int Settings::get<int>(const std::string&, const int&);
template unsigned int Settings::get<unsigned int>(const std::string&, const unsigned int&);
template unsigned long Settings::get<unsigned long>(const std::string&, const unsigned long&);
template float Settings::get<float>(const std::string&, const float&);
template double Settings::get<double>(const std::string&, const double&);
template std::string Settings::get<std::string>(const std::string&, const std::string&);

void Settings::set(const std::string& key, const std::string& value, bool create) {
    std::unique_lock lock(mutex_);
    if (create) {
        putAtKey(tree_, key, value);
    } else if (auto node = tree_.get_child_optional(dotted(key))) {
        node->put_value(value);
    }
}

bool Settings::setFromFile(const std::string& path, bool /*reserved*/) {
    // VEXA_SETTINGS_FILE may name anything: a FIFO must not hold the start for ever.
    std::ifstream in;
    if (!files::openRegularFile(in, path)) {
        std::error_code ec;
        // Absent is the first run; anything else that refuses to open is worth a line.
        if (std::filesystem::exists(path, ec) || (ec && ec != std::errc::no_such_file_or_directory))
            writeDiagnostic("cannot read settings file '" + path + "'; keeping the current settings");
        return false;
    }
    std::string text;
    {
        std::ostringstream buffer;
        buffer << in.rdbuf();
        text = std::move(buffer).str();
    }
    if (in.bad()) {
        writeDiagnostic("cannot read settings file '" + path + "'; keeping the current settings");
        return false;
    }
    if (text.size() > kMaxSettingsBytes) {
        writeDiagnostic("settings file '" + path + "' is larger than 64 MiB; keeping the current settings");
        return false;
    }
    if (!nestingWithinLimit(text)) {
        writeDiagnostic("settings file '" + path + "' nests deeper than 256 levels; keeping the current settings");
        return false;
    }
    pt::ptree parsed;
    try {
        std::istringstream stream(text);
        pt::read_json(stream, parsed);
    } catch (const pt::json_parser_error& e) {
        writeDiagnostic("settings file '" + path + "' is not valid JSON (line " + std::to_string(e.line()) + ": " +
                        e.message() + "); keeping the current settings");
        return false;
    } catch (const std::exception& e) {
        writeDiagnostic("settings file '" + path + "' could not be parsed (" + e.what() + "); keeping the current settings");
        return false;
    }
    std::unique_lock lock(mutex_);
    tree_.swap(parsed);
    return true;
}

void Settings::writeToFile(const std::string& path) const {
    std::shared_lock lock(mutex_);
    pt::write_json(path, tree_, std::locale(), true);
}

void Settings::print() const {
    std::shared_lock lock(mutex_);
    pt::write_json(std::cout, tree_, true);  // stdout: print() is the developer's dump of the tree
}

bool Settings::isPathPresent(const std::string& key) const {
    std::shared_lock lock(mutex_);
    return bool(tree_.get_child_optional(dotted(key)));
}

pt::ptree Settings::tree() const {
    std::shared_lock lock(mutex_);
    return tree_;
}

Settings* vexasettings() {
    static Settings settings;
    return &settings;
}

}  // namespace vexa

pt::ptree mergePropertyTrees(const pt::ptree& base, const pt::ptree& overlay) {
    pt::ptree result = base;
    // Breadth first, each queued subtree paired with the dotted path it sits at.
    std::deque<std::pair<const pt::ptree*, std::string>> pending{{&overlay, std::string()}};
    while (!pending.empty()) {
        const auto [subtree, prefix] = pending.front();
        pending.pop_front();
        for (const auto& [key, child] : *subtree) {
            std::string path = prefix.empty() ? key : prefix + "." + key;
            if (!child.empty())
                pending.emplace_back(&child, std::move(path));
            else
                vexa::putAtKey(result, path, child.data());
        }
    }
    return result;
}
