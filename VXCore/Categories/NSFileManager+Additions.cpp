/*
 * Wraps the shared file manager for creating folders, deleting items and listing files
 * recursively. The listing walks depth first and appends matches to a single output vector passed
 * down the recursion.
 */
#include "VXCore/Categories/NSFileManager+Additions.h"

#include <algorithm>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"

namespace NSFileManagerAdditions {

bool createDirectoryAtPath(const std::string& path) {
    return ns::FileManager::defaultManager().createDirectoryAtPath(path, true);
}

bool removeIfExistsAtPath(const std::string& path) {
    ns::FileManager& fm = ns::FileManager::defaultManager();
    // The existence test runs first, so a missing item returns false without a removal being
    // attempted.
    return fm.fileExistsAtPath(path) && fm.removeItemAtPath(path);
}

namespace {

// Symbolic links are followed by the listing; a loop of them ends at the depth limit rather than
// exhausting the stack.
void collect(const std::string& path, const std::vector<std::string>& allowed, int depth,
             std::vector<std::string>& out) {
    const auto entries = ns::FileManager::defaultManager().contentsOfDirectoryAtPath(path);
    if (!entries || entries->empty()) {
        // Only leaves are matched by extension, so a folder that has entries is never listed
        // itself, whatever its name.
        if (std::find(allowed.begin(), allowed.end(), ns::path::pathExtension(path)) != allowed.end())
            out.push_back(path);
        return;
    }
    // The starting path is depth 0. At depth 64 a leaf is still matched above, but a folder with
    // entries is not entered.
    if (depth >= 64) return;
    for (const std::string& entry : *entries)
        collect(ns::path::appendingPathComponent(path, entry), allowed, depth + 1, out);
}

}  // namespace

std::vector<std::string> filePathsInDirectory(const std::string& path,
                                              const std::vector<std::string>& allowedFileTypes) {
    std::vector<std::string> out;
    collect(path, allowedFileTypes, 0, out);
    return out;
}

}  // namespace NSFileManagerAdditions
