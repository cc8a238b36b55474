#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

namespace ns {

// File operations and the user's folders. Platform folders map to XDG: Application Support to
// $XDG_DATA_HOME (~/.local/share), caches to $XDG_CACHE_HOME (~/.cache), preferences to
// $XDG_CONFIG_HOME (~/.config), temporary files to $TMPDIR (/tmp), an application-group
// container to a folder of that name under the data folder. Errors carry the POSIX code.
class FileManager {
public:
    struct Attributes {
        uint64_t size = 0;
        Date modificationDate;
        bool isDirectory = false;
    };

    static FileManager& defaultManager();

    bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr) const;
    bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories, Error* error = nullptr);
    // Removes a file or a whole folder.
    bool removeItemAtPath(const std::string& path, Error* error = nullptr);
    // Fails when the destination exists.
    bool moveItemAtPath(const std::string& from, const std::string& to, Error* error = nullptr);
    bool copyItemAtPath(const std::string& from, const std::string& to, Error* error = nullptr);
    // Entry names, sorted.
    std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path,
                                                                      Error* error = nullptr) const;
    // Reads regular files only (a FIFO or a device would block or never end), of at most
    // maxBytes; anything else is an error.
    std::optional<Data> contentsAtPath(const std::string& path, Error* error = nullptr,
                                       uint64_t maxBytes = UINT64_MAX) const;
    // Atomically: written in full to a file beside the target and renamed over it, so a failed
    // write leaves the old file as it was and a reader never sees half a file.
    bool writeData(const Data& data, const std::string& path, bool atomically, Error* error = nullptr);
    std::optional<Attributes> attributesOfItemAtPath(const std::string& path, Error* error = nullptr) const;
    // Writes what `make` returns, atomically, on a global queue (nothing when it returns none or
    // throws), for bytes that take long to make. Until the write has ended, every call here on
    // that path or on a folder holding it waits for it, so no one sees the file missing. `done`
    // gets the outcome on that queue.
    void writeDataInBackground(std::function<std::optional<Data>()> make, const std::string& path,
                               std::function<void(bool written)> done = {});
    // The same for a file written as it is made, so that its bytes are never all held: `write`
    // fills the file at the path it is given (beside `path`, and put in its place once complete
    // and on the disk); false or a throw leaves `path` as it was.
    void writeFileInBackground(std::function<bool(const std::string& temporary)> write, const std::string& path,
                               std::function<void(bool written)> done = {});
    // Waits for the background writes to the path and to anything under it.
    void waitForBackgroundWrites(const std::string& path) const;

    // Puts the complete file or folder `built` (beside `path`, in the same folder) at `path` in
    // one step: an item already there is swapped out by the same rename (RENAME_EXCHANGE) and
    // removed afterwards, so that a kill at any moment leaves the old or the new item under the
    // name, never neither. The folder is synced after the swap; syncing what `built` holds is
    // the caller's (syncItemAtPath). On a file system that cannot exchange, the old item steps
    // aside as ".NAME.old.PID.N" first. False (with the POSIX code) leaves `path` as it was and
    // `built` where it is.
    static bool replaceItemAtomically(const std::string& path, const std::string& built, Error* error = nullptr);
    // Syncs a file, or a folder with everything under it, to the disk.
    static bool syncItemAtPath(const std::string& path, Error* error = nullptr);
    // When nothing has the name `path`, brings back an item that a process which has since
    // ended set aside as ".NAME.old.PID.N" and never replaced.
    static void recoverItemSetAside(const std::string& path);
    // For tests: runs just before an atomic replacement's swap (a test may end the process
    // there); `forceTwoRenames` takes the road of file systems that cannot exchange.
    static void setReplaceHookForTesting(std::function<void()> beforeSwap, bool forceTwoRenames = false);

    static std::string homeDirectory();
    static std::string applicationSupportDirectory();
    static std::string cachesDirectory();
    static std::string preferencesDirectory();
    static std::string temporaryDirectory();
    // A folder of the temporary folder that only this user may enter (mode 0700), made on first
    // use per process (again when it has gone) and removed with its contents when the process
    // ends; empty when it cannot be made.
    static std::string privateTemporaryDirectory();
    // Makes the file new and empty: never opens one that exists, nor follows a link there.
    static bool createFileExclusively(const std::string& path, Error* error = nullptr);
    std::string containerPathForSecurityApplicationGroupIdentifier(const std::string& groupIdentifier) const;
};

}  // namespace ns
