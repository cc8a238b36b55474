#pragma once

#include <string>

#include <boost/property_tree/ptree.hpp>

namespace vexa {

// The library's tuning tree: the JSON file named by the environment variable
// "VEXA_SETTINGS_FILE", loaded once at the first call (empty when the variable is unset).
// Diagnostics switches, table sizes and per-effect sections keyed by effect identifier.
// Read-only after loading; whoever writes through settings_mutable() must keep readers away.
boost::property_tree::ptree& settings_mutable();
const boost::property_tree::ptree& settings();

// "verbose_level" of the tree as an integer, fixed at the first call; 0 when absent or not a number.
int verbose_level();

// The JSON file at path, or an empty tree (with one line on standard error when it cannot be
// read or parsed). An empty path gives an empty tree without touching the file system.
boost::property_tree::ptree read_property_tree(const std::string& path);

}  // namespace vexa
