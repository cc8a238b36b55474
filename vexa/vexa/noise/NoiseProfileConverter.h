#pragma once

#include <string>

#include <vexa/noise/NoiseProfile.h>

// Prints (through zaze::cout) the source text of the built-in noise-profile table from a
// noise-profile JSON file. An empty path prints the empty table; a file that cannot be read
// as JSON is reported on standard error and also gives the empty table. Missing members,
// numbers that do not parse, coefficient lists of fewer than three values and values that
// are not finite throw.
void devReadNoiseprofile(const std::string& path);

namespace vexa {

// The working table of a noise-profile file; throws what devReadNoiseprofile lets through,
// and boost::property_tree::json_parser_error when the file cannot be read as JSON.
noiseprofile_table_t readNoiseProfiles(const std::string& path);
// The table as C++ source text initialising `noiseprofiles`.
std::string noiseProfileTableSource(const noiseprofile_table_t& table);

}  // namespace vexa
