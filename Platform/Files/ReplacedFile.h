#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

// Replacing a file the user has (an export over an older one, the host's picture, a document
// package) is a new item built beside it and renamed over it. The new item is made private
// (mkstemp) or with the usual permissions, so before the rename it takes what the old one had:
// a 600 file or a 700 package stays as private as its owner made it. Header-only, so that every
// floor, the stand-ins below the library among them, uses the one helper.
namespace files {

// The process's umask, read without changing it: umask() can only be read by setting it, and
// setting it to 0 for a moment would let another thread's new file be made world-writable.
// Linux gives it in /proc/self/status since 4.7; without that line, the usual 022.
inline mode_t currentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return mode_t(mask & 0777);
    }
    return 022;
}

// Gives `replacement` the permission bits of the item at `path` and, where this process may set
// them, its owner and group (anyone may give a file a group of their own; only root an owner).
// With no item at `path`, a regular file gets the usual permissions of a new file (0666 less the
// umask) and a folder keeps those mkdir gave it. False when the permissions cannot be set.
inline bool takePermissionsOfReplaced(const std::string& path, const std::string& replacement) {
    struct stat old {};
    if (::stat(path.c_str(), &old) != 0) {
        struct stat made {};
        if (::stat(replacement.c_str(), &made) != 0) return false;
        if (S_ISDIR(made.st_mode)) return true;
        return ::chmod(replacement.c_str(), 0666 & ~currentUmask()) == 0;
    }
    if (::chown(replacement.c_str(), old.st_uid, old.st_gid) != 0) (void)!::chown(replacement.c_str(), uid_t(-1), old.st_gid);
    // After the owner: a change of owner clears the set-id bits.
    return ::chmod(replacement.c_str(), old.st_mode & 07777) == 0;
}

// Moves the finished `replacement` over `path` with the old item's permissions (above).
inline bool moveOverKeepingPermissions(const std::string& replacement, const std::string& path) {
    return takePermissionsOfReplaced(path, replacement) && ::rename(replacement.c_str(), path.c_str()) == 0;
}

}  // namespace files
