#pragma once

#include <string>
#include <vector>

namespace NSFileManagerAdditions {

// Creates the folder with any missing parents.
bool createDirectoryAtPath(const std::string& path);
// Removes what is at the path; false when nothing was there or the removal failed.
bool removeIfExistsAtPath(const std::string& path);
// Files below the path whose extension is one of `allowedFileTypes` (exact case), in listing
// order; a path without entries (a file, an empty or unreadable folder) stands for itself.
std::vector<std::string> filePathsInDirectory(const std::string& path,
                                              const std::vector<std::string>& allowedFileTypes);

}  // namespace NSFileManagerAdditions
