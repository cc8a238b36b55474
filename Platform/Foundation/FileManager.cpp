/*
 * Reads, writes, lists, moves and replaces files, and reports failure as a false or empty result
 * with an optional POSIX-domain Error. A background write enters a process-wide table before its
 * job is queued; calls such as contentsAtPath, writeData and moveItemAtPath first wait for the
 * entries at or under their path, so they meet the finished file. A larger item is built under
 * another name, can be flushed with syncItemAtPath, and takes its place through
 * replaceItemAtomically. If a process ends halfway through the two-rename form of that swap,
 * recoverItemSetAside brings the old item back.
 */
#include "Platform/Foundation/FileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Path.h"

#include <Platform/Files/InputFile.h>
#include <Platform/Files/ReplacedFile.h>
#include <vexa/utils/Files/SafeWrite.h>

namespace fs = std::filesystem;

namespace ns {

namespace {

// Returns false in every case, so a caller can report and leave in one statement; callers that
// return an optional ignore the result.
bool fail(Error* error, int code, const std::string& what) {
    setError(error, POSIXErrorDomain, code, what + ": " + std::strerror(code));
    return false;
}

bool failEc(Error* error, const std::error_code& ec, const std::string& what) {
    // A failure without a code becomes EIO, since the text for code 0 would read as success.
    return fail(error, ec.value() ? ec.value() : EIO, what);
}

// An unset, empty or relative variable gives the fallback under the home folder: with HOME=/home/u
// and XDG_CACHE_HOME=cache the result is /home/u/.cache.
std::string xdgFolder(const char* variable, const char* fallback) {
    const char* v = std::getenv(variable);
    // The XDG rules ignore a relative path.
    if (v && *v == '/') return path::standardize(v);
    return path::appendingPathComponent(FileManager::homeDirectory(), fallback);
}

// The writes still under way. A multimap, because several may target one path at once; `count`
// follows its size so that a call with nothing to wait for can skip the lock.
struct BackgroundWrites {
    std::mutex lock;
    std::multimap<std::string, std::shared_future<bool>> byPath;
    std::atomic<long> count{0};
};

BackgroundWrites& backgroundWrites() {
    // Deliberately not destroyed: a pool thread may still be finishing a write while the process
    // runs its static destructors.
    static auto* writes = new BackgroundWrites();
    return *writes;
}

// Compares text, so both paths must be spelt the same way. With folder "/a/b", "/a/b" and "/a/b/c"
// match but "/a/bc" does not, as the character after the prefix is 'c'. The last test covers a
// folder ending in a slash, such as "/". The folder must not be empty, because back() needs a
// character.
bool isAtOrUnder(const std::string& path, const std::string& folder) {
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/' || folder.back() == '/');
}

// Does not wait for background writes, because the background job itself calls it: its own entry
// is still in the table then, and waiting on it would never end. Without `atomically` the target
// is truncated first, so a failure can leave it empty or partly written.
bool writeNow(const Data& data, const std::string& path, bool atomically, Error* error) {
    if (path.empty()) return fail(error, ENOENT, "Cannot write a file without a path");
    if (!atomically) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return fail(error, errno, "Cannot write " + path);
        const bool ok = vexa::writeAll(fd, data.data(), data.size());
        // Kept before close, which may overwrite errno. A failed close also fails the write, as
        // some file systems report a write error only there.
        const int e = errno;
        if (::close(fd) != 0 || !ok) return fail(error, ok ? errno : e, "Cannot write " + path);
        return true;
    }
    // The library's safe write: a complete temporary beside the target, renamed over it.
    errno = 0;
    std::string why;
    if (!vexa::writeFileSafely(path, data.data(), data.size(), why)) {
        // errno was cleared before the call, so zero here means the failure set no code, and EIO
        // stands in for it.
        const int e = errno ? errno : EIO;
        setError(error, POSIXErrorDomain, e, "Cannot write " + path + ": " + why);
        return false;
    }
    return true;
}

}  // namespace

// Waits for the writes at `path` and, when it is a folder, for those below it. The outcome is not
// passed on: a failed write is reported to its own `done`, and the caller here simply finds what
// is on the disk.
void FileManager::waitForBackgroundWrites(const std::string& path) const {
    BackgroundWrites& writes = backgroundWrites();
    if (path.empty() || writes.count.load(std::memory_order_acquire) == 0) return;
    // The futures are copied under the lock and waited on after it is released: a finishing job
    // needs the same lock to remove its entry before it sets the promise, so waiting with the lock
    // held would deadlock.
    std::vector<std::shared_future<bool>> pending;
    {
        std::lock_guard guard(writes.lock);
        for (const auto& [target, written] : writes.byPath)
            if (isAtOrUnder(target, path)) pending.push_back(written);
    }
    for (const auto& written : pending) written.wait();
}

namespace {

// Runs `job` on a global queue; until it has ended every call on `path` or a folder holding it
// waits for it.
void startBackgroundWrite(std::function<bool()> job, const std::string& path, std::function<void(bool written)> done) {
    BackgroundWrites& writes = backgroundWrites();
    // Shared, because std::function needs a copyable callable and a promise can only be moved.
    auto promise = std::make_shared<std::promise<bool>>();
    std::multimap<std::string, std::shared_future<bool>>::iterator entry;
    {
        std::lock_guard guard(writes.lock);
        // Registered before the job is queued, so a call made right after this function returns
        // already finds the entry. The iterator stays valid while other entries come and go, which
        // lets the job erase exactly its own.
        entry = writes.byPath.emplace(path, promise->get_future().share());
        writes.count.fetch_add(1, std::memory_order_release);
    }
    DispatchQueue::global().async([job = std::move(job), done = std::move(done), promise, entry] {
        bool written = false;
        try {
            written = job();
        } catch (...) {
            // A waiter must never be left waiting: the failure is the outcome.
        }
        BackgroundWrites& writes = backgroundWrites();
        {
            // The entry goes first, then the waiters wake, then `done` runs. So `done` can use the
            // manager on the same path without waiting for the write it is being told about.
            std::lock_guard guard(writes.lock);
            writes.byPath.erase(entry);
            writes.count.fetch_sub(1, std::memory_order_release);
        }
        promise->set_value(written);
        if (done) done(written);
    });
}

}  // namespace

// `make` runs on a pool thread, so what it captures must live until then and be usable there. An
// empty result writes nothing and reports false; `done` learns whether the write succeeded, not
// the reason.
void FileManager::writeDataInBackground(std::function<std::optional<Data>()> make, const std::string& path,
                                        std::function<void(bool written)> done) {
    startBackgroundWrite(
        [make = std::move(make), path] {
            const std::optional<Data> bytes = make();
            return bytes && writeNow(*bytes, path, true, nullptr);
        },
        path, std::move(done));
}

// For content that a callback writes to a file by itself: it gets the temporary's path, and its
// false or a throw fails the write. With an empty path it is not called at all and the outcome is
// false.
void FileManager::writeFileInBackground(std::function<bool(const std::string& temporary)> write, const std::string& path,
                                        std::function<void(bool written)> done) {
    startBackgroundWrite(
        [write = std::move(write), path] {
            std::string why;
            // A throw is a failed write like any other: the half-made file beside the target goes.
            const auto guarded = [&write](const std::string& temporary) {
                try {
                    return write(temporary);
                } catch (...) {
                    return false;
                }
            };
            return !path.empty() && vexa::writeFileSafely(path, guarded, why);
        },
        path, std::move(done));
}

FileManager& FileManager::defaultManager() {
    static FileManager* m = new FileManager();
    return *m;
}

bool FileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
    waitForBackgroundWrites(path);
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as absent. `isDirectory` is left
    // untouched when the answer is false.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool FileManager::createDirectoryAtPath(const std::string& path, bool withIntermediates, Error* error) {
    std::error_code ec;
    if (withIntermediates) {
        fs::create_directories(path, ec);
        if (ec) return failEc(error, ec, "Cannot create the folder " + path);
        // create_directories reports no error for a folder that already exists, which is a success
        // here; this check makes sure that what stands at the path is a folder.
        if (!fs::is_directory(path, ec)) return fail(error, ENOTDIR, "Cannot create the folder " + path);
        return true;
    }
    // Without intermediates an existing folder is a failure. create_directory then returns false
    // with no error code, so file_exists is supplied.
    if (!fs::create_directory(path, ec) || ec) return failEc(error, ec ? ec : std::make_error_code(std::errc::file_exists),
                                                          "Cannot create the folder " + path);
    return true;
}

bool FileManager::removeItemAtPath(const std::string& path, Error* error) {
    waitForBackgroundWrites(path);
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link can be removed too; remove_all
    // deletes a link, not its target.
    if (!fs::exists(fs::symlink_status(path, ec))) return fail(error, ENOENT, "Cannot remove " + path);
    fs::remove_all(path, ec);
    if (ec) return failEc(error, ec, "Cannot remove " + path);
    return true;
}

bool FileManager::moveItemAtPath(const std::string& from, const std::string& to, Error* error) {
    waitForBackgroundWrites(from);
    waitForBackgroundWrites(to);
    std::error_code ec;
    // An existing destination is refused, even a dangling link, because rename would silently
    // replace a file there.
    if (fs::exists(fs::symlink_status(to, ec))) return fail(error, EEXIST, "Cannot move " + from + " to " + to);
    // A move between file systems fails with rename's error; no copy is tried instead.
    fs::rename(from, to, ec);
    if (ec) return failEc(error, ec, "Cannot move " + from + " to " + to);
    return true;
}

bool FileManager::copyItemAtPath(const std::string& from, const std::string& to, Error* error) {
    waitForBackgroundWrites(from);
    waitForBackgroundWrites(to);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return fail(error, EEXIST, "Cannot copy " + from + " to " + to);
    // Links are copied as links, not as what they point to. An error partway can leave part of the
    // copy at `to`.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) return failEc(error, ec, "Cannot copy " + from + " to " + to);
    return true;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectoryAtPath(const std::string& path,
                                                                               Error* error) const {
    waitForBackgroundWrites(path);
    std::error_code ec;
    std::vector<std::string> names;
    // increment sets `ec` on failure and ends the loop, so the check after it is what tells a
    // broken listing from a complete one; names gathered so far are dropped.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec) {
        failEc(error, ec, "Cannot list the folder " + path);
        return std::nullopt;
    }
    // The file system returns entries in no set order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// The size limit is tested twice, on the size fstat reports and on the running total. With a limit
// of 100000 and a file of 80000, reads of 65536 and then 40000 bytes, after the file grew, reach
// 105536 and are refused.
std::optional<Data> FileManager::contentsAtPath(const std::string& path, Error* error, uint64_t maxBytes) const {
    waitForBackgroundWrites(path);
    const int fd = files::openRegularFile(path);
    if (fd < 0) {
        const int e = errno;
        fail(error, e, "Cannot read " + path + (e == EINVAL ? ", which is not a regular file" : ""));
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        fail(error, e, "Cannot read " + path);
        return std::nullopt;
    }
    const auto tooLarge = [&] {
        ::close(fd);
        fail(error, EFBIG, "Cannot read " + path + ", larger than " + std::to_string(maxBytes) + " bytes");
        return std::nullopt;
    };
    if (uint64_t(st.st_size) > maxBytes) return tooLarge();
    Data out;
    // The reported size is just a hint for the allocation: the loop reads to the end of the file,
    // so one that shrinks or grows meanwhile is still read correctly within the limit.
    out.reserve(size_t(st.st_size));
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any byte arrived, so it is tried again.
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            fail(error, e, "Cannot read " + path);
            return std::nullopt;
        }
        if (n == 0) break;
        // The file may grow while it is read.
        if (uint64_t(out.size()) + uint64_t(n) > maxBytes) return tooLarge();
        out.insert(out.end(), buffer, buffer + n);
    }
    ::close(fd);
    return out;
}

bool FileManager::writeData(const Data& data, const std::string& path, bool atomically, Error* error) {
    // An earlier background write to this path must land first, or it could replace the newer data
    // afterwards.
    waitForBackgroundWrites(path);
    return writeNow(data, path, atomically, error);
}

std::optional<FileManager::Attributes> FileManager::attributesOfItemAtPath(const std::string& path,
                                                                           Error* error) const {
    waitForBackgroundWrites(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        fail(error, errno, "Cannot read the attributes of " + path);
        return std::nullopt;
    }
    Attributes a;
    // For a folder this is the size of its own directory record, not of what it holds.
    a.size = uint64_t(st.st_size);
    // A double near 1.7e9 seconds has steps of about 0.24 microseconds, so the nanoseconds are
    // rounded.
    a.modificationDate = Date(double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) * 1e-9);
    a.isDirectory = S_ISDIR(st.st_mode);
    return a;
}

std::string FileManager::homeDirectory() {
    const char* h = std::getenv("HOME");
    return h && *h ? path::standardize(h) : std::string("/");
}

std::string FileManager::applicationSupportDirectory() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string FileManager::cachesDirectory() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }
std::string FileManager::preferencesDirectory() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string FileManager::temporaryDirectory() {
    const char* t = std::getenv("TMPDIR");
    return t && *t == '/' ? path::standardize(t) : std::string("/tmp");
}

namespace {

// The private folders made by this process; removed when it ends.
struct PrivateFolders {
    std::mutex mutex;
    // Keyed by the parent folder, so a changed TMPDIR gets a private folder of its own while the
    // earlier one stays listed for removal.
    std::map<std::string, std::string> byParent;
    ~PrivateFolders() {
        std::error_code ec;
        for (const auto& [parent, folder] : byParent) std::filesystem::remove_all(folder, ec);
    }
};

PrivateFolders& privateFolders() {
    // A plain static, unlike the tables above that are not destroyed, because its destructor has
    // to run at normal exit to delete the folders.
    static PrivateFolders folders;
    return folders;
}

}  // namespace

// Returns the same folder on each call while it still passes the checks, or an empty string when
// none can be made.
std::string FileManager::privateTemporaryDirectory() {
    const std::string parent = temporaryDirectory();
    auto& folders = privateFolders();
    std::lock_guard<std::mutex> lock(folders.mutex);
    if (auto it = folders.byParent.find(parent); it != folders.byParent.end()) {
        struct stat st {};
        // lstat, so a link put in the folder's place is not accepted. The mode test wants no group
        // or other bits: 0700 & 077 is 0, while 0750 & 077 is 050 and leads to a new folder.
        if (::lstat(it->second.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 077) == 0)
            return it->second;
        folders.byParent.erase(it);
    }
    std::string pattern = path::appendingPathComponent(parent, "corvanehdr-XXXXXX");
    // mkdtemp makes the folder with mode 0700 under a name no one else holds.
    if (!::mkdtemp(pattern.data())) return {};
    folders.byParent[parent] = pattern;
    return pattern;
}

bool FileManager::createFileExclusively(const std::string& path, Error* error) {
    // O_EXCL makes the open fail when the name is taken, even by a dangling link, so success means
    // this call created the file. Its mode gives access to the owner alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int code = errno;
        setError(error, POSIXErrorDomain, code, "Cannot create " + path + ": " + std::strerror(code));
        return false;
    }
    ::close(fd);
    return true;
}

std::string FileManager::containerPathForSecurityApplicationGroupIdentifier(const std::string& groupIdentifier) const {
    // The identifier names one folder; anything that would lead elsewhere is refused.
    if (!path::isPlainFileName(groupIdentifier)) return {};
    // Builds the path without creating the folder.
    return path::appendingPathComponent(applicationSupportDirectory(), groupIdentifier);
}

namespace {

struct ReplaceHook {
    std::mutex lock;
    std::function<void()> beforeSwap;
    bool forceTwoRenames = false;
};

ReplaceHook& replaceHook() {
    static auto* hook = new ReplaceHook();
    return *hook;
}

// Flushes one file, or one folder when `flags` has O_DIRECTORY. errno is carried past close,
// because callers report it after a false result.
bool syncDescriptorOf(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    const int e = errno;
    ::close(fd);
    errno = e;
    return ok;
}

std::string folderOf(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string();
    // A bare name such as "a.txt" has no parent part; "." keeps the result usable for opening and
    // listing.
    return folder.empty() ? "." : folder;
}

// ".NAME.old.PID." for the item at `path` set aside by the process `pid`.
std::string setAsidePrefix(const std::string& path) { return "." + fs::path(path).filename().string() + ".old."; }

// Signal 0 sends nothing and just tests for the process. ESRCH alone means it is gone; EPERM means
// it runs under another user. Zero and negative numbers address process groups, so they are ruled
// out first.
bool processHasEnded(long pid) { return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

}  // namespace

// Works from the bottom up: a folder's contents are flushed before the folder itself, whose own
// fsync covers the names in it. Links and special files have no data to flush here and count as
// done.
bool FileManager::syncItemAtPath(const std::string& path, Error* error) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec) return failEc(error, ec, "Cannot sync " + path);
    if (fs::is_directory(status)) {
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            if (!fs::is_symlink(it->symlink_status(ec)) && !syncItemAtPath(it->path().string(), error)) return false;
        if (ec) return failEc(error, ec, "Cannot sync " + path);
        if (!syncDescriptorOf(path, O_DIRECTORY)) return fail(error, errno, "Cannot sync " + path);
        return true;
    }
    if (!fs::is_regular_file(status)) return true;
    if (!syncDescriptorOf(path, 0)) return fail(error, errno, "Cannot sync " + path);
    return true;
}

// Puts `built` at `path`, in one of three ways: a plain rename when nothing is there, an exchange
// of the two names, or two renames where exchange is unsupported or the hook forces it. Both must
// lie on one file system, since rename cannot cross to another.
bool FileManager::replaceItemAtomically(const std::string& path, const std::string& built, Error* error) {
    std::function<void()> beforeSwap;
    bool twoRenames = false;
    {
        ReplaceHook& hook = replaceHook();
        std::lock_guard guard(hook.lock);
        // Copied so that the hook runs without the lock and may itself call
        // setReplaceHookForTesting.
        beforeSwap = hook.beforeSwap;
        twoRenames = hook.forceTwoRenames;
    }
    const std::string folder = folderOf(path);
    std::error_code ec;
    const bool exists = fs::exists(fs::symlink_status(path, ec));
    const auto synced = [&] {
        // The new name on the disk, so a power cut cannot bring the old item back.
        syncDescriptorOf(folder, O_DIRECTORY);
        return true;
    };
    // The new item is as private as the old one was (a 700 package stays 700).
    if (exists && !files::takePermissionsOfReplaced(path, built))
        return fail(error, errno, "Cannot give " + built + " the permissions of " + path);
    // When two renames are forced on an existing item, the hook waits for the gap between them
    // instead.
    if (beforeSwap && (!exists || !twoRenames)) beforeSwap();
    if (!exists) {
        // NOREPLACE fails if an item appeared at `path` since the check above. EINVAL or ENOSYS
        // means the flag is not supported, and a plain rename follows.
        if (::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0 ||
            ((errno == EINVAL || errno == ENOSYS) && ::rename(built.c_str(), path.c_str()) == 0))
            return synced();
        return fail(error, errno, "Cannot put " + built + " at " + path);
    }
    if (!twoRenames) {
        // The exchange is one step, so `path` names either the old item or the new one at every
        // moment.
        if (::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
            synced();
            // `built` now names the old item.
            fs::remove_all(built, ec);
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS) return fail(error, errno, "Cannot put " + built + " at " + path);
    }
    // No exchange here: the old item steps aside under a name the next open or save brings back
    // should the process end before the new one is in place.
    std::string old;
    for (int attempt = 0; attempt < 100 && old.empty(); ++attempt) {
        // For "/d/doc" and process 4321 this gives a name like "/d/.doc.old.4321.987". The process
        // number lets recoverItemSetAside tell an abandoned item from a swap still running.
        const std::string candidate = (fs::path(folder) / (setAsidePrefix(path) + std::to_string(::getpid()) + "." +
                                                            std::to_string(std::rand())))
                                          .string();
        if (!fs::exists(fs::symlink_status(candidate, ec))) old = candidate;
    }
    if (old.empty()) return fail(error, EEXIST, "Cannot set " + path + " aside");
    // From here until the next rename succeeds, nothing stands at `path`.
    if (::rename(path.c_str(), old.c_str()) != 0) return fail(error, errno, "Cannot set " + path + " aside");
    if (beforeSwap) beforeSwap();
    if (::rename(built.c_str(), path.c_str()) != 0) {
        // Saved first, because the rename that puts the old item back may change errno.
        const int e = errno;
        ::rename(old.c_str(), path.c_str());
        return fail(error, e, "Cannot put " + built + " at " + path);
    }
    // The folder is flushed before the old item is deleted, so the new name is sent to the disk
    // while the old copy still exists.
    synced();
    fs::remove_all(old, ec);
    return true;
}

void FileManager::recoverItemSetAside(const std::string& path) {
    std::error_code ec;
    // An item at `path` means that the swap finished or was undone, so nothing is brought back.
    if (path.empty() || fs::exists(fs::symlink_status(path, ec))) return;
    const std::string prefix = setAsidePrefix(path);
    std::vector<fs::path> candidates;
    for (fs::directory_iterator it(folderOf(path), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // strtol stops at the dot: ".doc.old.4321.987" gives 4321. While that process lives it may
        // be between its two renames, so its item is left alone.
        if (name.starts_with(prefix) && processHasEnded(std::strtol(name.c_str() + prefix.size(), nullptr, 10)))
            candidates.push_back(it->path());
    }
    if (candidates.empty()) return;
    // Of several, the one set aside last was the newest document.
    std::sort(candidates.begin(), candidates.end(), [](const fs::path& a, const fs::path& b) {
        // If the time cannot be read, the call returns the smallest time, so that candidate sorts
        // first and is chosen last.
        std::error_code e;
        return fs::last_write_time(a, e) < fs::last_write_time(b, e);
    });
    // NOREPLACE keeps an item that another process has put at `path` in the meantime. Older
    // candidates stay in the folder.
    if (::renameat2(AT_FDCWD, candidates.back().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        syncDescriptorOf(folderOf(path), O_DIRECTORY);
}

// Sets both values together; an empty function and false restore normal behaviour. A replacement
// that has already copied the hook goes on with the earlier one.
void FileManager::setReplaceHookForTesting(std::function<void()> beforeSwap, bool forceTwoRenames) {
    ReplaceHook& hook = replaceHook();
    std::lock_guard guard(hook.lock);
    hook.beforeSwap = std::move(beforeSwap);
    hook.forceTwoRenames = forceTwoRenames;
}

}  // namespace ns
