#pragma once

#include <shared_mutex>
#include <string>

#include <boost/property_tree/ptree.hpp>

namespace vexa {

// The library's named tuning values: a JSON document held as a property tree, read with
// typed lookups that supply a default. Keys are dotted paths ("OpenCLprocessing.enable").
//
// A lookup of an absent key stores its default, so the tree ends up recording every key the
// library asked for (writeToFile/print show them). Because lookups may write, every access
// goes through one reader-writer lock; lookups of present keys share it.
class Settings {
public:
    Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Defined for bool, int, unsigned int, unsigned long, float, double and std::string.
    // Text that does not convert to T gives the default and stays as it is.
    template <typename T>
    T get(const std::string& key, const T& defaultValue);

    // With `create`, puts the value at the key (creating parents); without it, only replaces
    // the text of a node that already exists.
    void set(const std::string& key, const std::string& value, bool create);

    // Replaces the whole tree by the JSON file. A missing file is the normal first run and
    // changes nothing silently; an unreadable or malformed one is reported on standard error
    // and also leaves the tree as it was. The flag is accepted for callers and has no effect.
    // True when the file was loaded.
    bool setFromFile(const std::string& path, bool reserved);

    // Indented JSON. writeToFile throws boost::property_tree::json_parser_error when the
    // file cannot be created.
    void writeToFile(const std::string& path) const;
    void print() const;

    // True when a node (a value or an object) exists at the dotted key.
    bool isPathPresent(const std::string& key) const;

    // A copy of the whole tree.
    boost::property_tree::ptree tree() const;

private:
    mutable std::shared_mutex mutex_;
    boost::property_tree::ptree tree_;
};

extern template bool Settings::get<bool>(const std::string&, const bool&);
extern template int Settings::get<int>(const std::string&, const int&);
extern template unsigned int Settings::get<unsigned int>(const std::string&, const unsigned int&);
extern template unsigned long Settings::get<unsigned long>(const std::string&, const unsigned long&);
extern template float Settings::get<float>(const std::string&, const float&);
extern template double Settings::get<double>(const std::string&, const double&);
extern template std::string Settings::get<std::string>(const std::string&, const std::string&);

// The library-wide settings, created empty on first use; start-up fills it from
// "settings.json" in the host's data folder.
Settings* vexasettings();

}  // namespace vexa

// A copy of `base` with every leaf of `overlay` put at its dotted path: leaves of the overlay
// win, nodes it does not mention stay, and the own text of its inner nodes is not copied.
// Keys that contain dots are taken as paths, and the elements of an overlay array all land on
// the array's own node (the last one wins).
boost::property_tree::ptree mergePropertyTrees(const boost::property_tree::ptree& base,
                                               const boost::property_tree::ptree& overlay);
