/*
 * Models a tree of files and folders, reads it from disk, writes it back and converts it to and
 * from a property list. Reading a tree notes only paths and checks sizes; the bytes come later,
 * through regularFileContents or as a streamed copy in writeInto. writeToPath clears away what
 * ended writers left, builds the whole tree under a hidden name beside the target, syncs it and
 * only then has it put in place. A failure while building therefore does not touch the item at the
 * target.
 */
#include "Platform/AppKit/FileWrapper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/Path.h"
#include <Platform/Files/InputFile.h>
#include <vexa/utils/Files/SafeWrite.h>

namespace fs = std::filesystem;

namespace ns {

namespace {

// Bounds the recursion of readTree and fromPlist. The root has depth 0, so 64 levels below it
// still pass and the next gives nullptr.
constexpr int kMaxDepth = 64;

bool failed(Error* error, int code, const std::string& what) {
    setError(error, POSIXErrorDomain, code, what + ": " + std::strerror(code));
    // Set last, since building the message may change errno. The result is false in every case, so
    // callers can return it directly.
    errno = code;
    return false;
}

// A new file with the bytes, on the disk before it is closed.
bool writeFile(const fs::path& path, const Data& data, Error* error) {
    // O_EXCL refuses a name that exists, even as a symbolic link, so no other file is overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return failed(error, errno, "Cannot write " + path.string());
    const bool ok = vexa::writeAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    // Saved before close, which may change errno; close's own error is reported only if writing
    // and syncing went well.
    const int e = errno;
    if (::close(fd) != 0 || !ok) return failed(error, ok ? errno : e, "Cannot write " + path.string());
    return true;
}

// The same, streamed from the file at `source`.
bool copyFile(const std::string& source, const fs::path& path, Error* error) {
    const int in = files::openRegularFile(source);
    if (in < 0) return failed(error, errno, "Cannot read " + source);
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return failed(error, e, "Cannot write " + path.string());
    }
    std::vector<uint8_t> buffer(1 << 20);
    bool ok = true;
    int e = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        // 0 is the end of the file and a negative count an error. The errno saved at the end of
        // the file is not used, as ok is then true.
        if (n <= 0) {
            ok = n == 0;
            e = errno;
            break;
        }
        if (!vexa::writeAll(out, buffer.data(), size_t(n))) {
            ok = false;
            e = errno;
            break;
        }
    }
    // The first error wins: the later steps set e only while ok still holds.
    if (ok && ::fsync(out) != 0) ok = false, e = errno;
    ::close(in);
    if (::close(out) != 0 && ok) ok = false, e = errno;
    return ok || failed(error, e ? e : EIO, "Cannot copy " + source + " to " + path.string());
}

// Syncing a file need not write its entry in the folder, so the folder is synced as well.
bool syncFolder(const fs::path& path, Error* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failed(error, errno, "Cannot sync " + path.string());
    const bool ok = ::fsync(fd) == 0;
    const int e = errno;
    ::close(fd);
    return ok || failed(error, e, "Cannot sync " + path.string());
}

// Shared by reference through the whole recursion, so the limit holds for the sum of the files and
// not for each one.
struct Budget {
    uint64_t left;
};

// One unreadable part makes the whole tree nullptr. Symbolic links inside a folder are skipped,
// but one given as the root, or a special file such as a socket, fails.
std::shared_ptr<FileWrapper> readTree(const fs::path& path, int depth, Budget& budget) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || depth > kMaxDepth) return nullptr;
    if (fs::is_regular_file(status)) {
        // Only the size now: the bytes are read when asked for, or copied when written.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return nullptr;
        const uint64_t size = uint64_t(st.st_size);
        // Compared before the subtraction, because left is unsigned and would wrap: 10 bytes left
        // and a file of 11.
        if (size > budget.left || (path.filename() == "Info.plist" && size > FileWrapper::kMaxInfoPlistBytes)) {
            errno = EFBIG;
            return nullptr;
        }
        budget.left -= size;
        auto wrapper = FileWrapper::regularFileAtPath(path.string());
        wrapper->setPreferredFilename(path.filename().string());
        return wrapper;
    }
    if (!fs::is_directory(status)) return nullptr;
    auto wrapper = FileWrapper::directory();
    wrapper->setPreferredFilename(path.filename().string());
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        if (fs::is_symlink(it->symlink_status(ec))) continue;
        auto child = readTree(it->path(), depth + 1, budget);
        if (!child) return nullptr;
        wrapper->addFileWrapper(child);
    }
    // A failed step also ends the loop, so ec tells a complete listing from one broken off.
    return ec ? nullptr : wrapper;
}

// A fresh name beside `path` for building it.
std::string siblingName(const std::string& path, const char* tag) {
    const fs::path p(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "Report" with the tag "new" in process 4321 this gives ".Report.new.4321.17"; the
        // process number later tells removeStaleBuilds whether the writer still runs.
        const std::string name =
            "." + p.filename().string() + "." + tag + "." + std::to_string(getpid()) + "." + std::to_string(std::rand());
        const fs::path candidate = p.parent_path() / name;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate.string();
    }
    return {};
}

// The name and the writer's process of a leftover of a package write, ".NAME.TAG.PID.N" with TAG
// "new" (a copy being built) or "old" (an item set aside for the swap); false for any other name.
bool leftoverOf(const std::string& file, const std::string& tag, std::string& name, long& pid) {
    const auto digits = [&](size_t from, size_t to) {
        if (from >= to) return false;
        // isdigit must not get a negative value, which a plain char from a non-ASCII name can be.
        for (size_t i = from; i < to; ++i)
            if (!std::isdigit(static_cast<unsigned char>(file[i]))) return false;
        return true;
    };
    if (file.size() < 2 || file[0] != '.') return false;
    // Read from the right, since NAME may hold dots itself: ".a.b.new.4321.17" with the tag "new"
    // gives the name "a.b" and the process 4321.
    const size_t last = file.rfind('.');
    if (last == std::string::npos || last == 0 || !digits(last + 1, file.size())) return false;
    const size_t pidDot = file.rfind('.', last - 1);
    if (pidDot == std::string::npos || !digits(pidDot + 1, last)) return false;
    const std::string marker = "." + tag;
    if (pidDot < marker.size() + 1 || file.compare(pidDot - marker.size(), marker.size(), marker) != 0) return false;
    name = file.substr(1, pidDot - marker.size() - 1);
    pid = std::strtol(file.c_str() + pidDot + 1, nullptr, 10);
    // Process 0 would make the later kill() ask about the caller's own process group.
    return !name.empty() && pid > 0;
}

// What killed writers left in the folder ("kill -9" during a write), whatever name they were
// writing: a first save killed half-way leaves a hidden copy that no later save of that name
// need ever come to remove. Those of a process still running may be in use and stay.
void removeStaleBuilds(const std::string& path) {
    const fs::path p(path);
    // A bare file name has an empty parent path, which cannot be listed; "." stands for the same
    // folder.
    const fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    // First an old item a killed save set aside while nothing has the name.
    FileManager::recoverItemSetAside(path);
    // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH counts as ended;
    // EPERM means it runs under another user, so its files stay.
    const auto ended = [](long pid) { return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; };
    // Collected first and removed after the scan, so that the folder does not change under the
    // iterator. setAside holds the names the items had, not their hidden ones.
    std::vector<fs::path> building, setAside;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        std::string name;
        long pid = 0;
        if (leftoverOf(file, "new", name, pid) && ended(pid))
            building.push_back(it->path());
        else if (leftoverOf(file, "old", name, pid) && ended(pid))
            setAside.push_back(folder / name);
    }
    std::error_code removeError;
    for (const fs::path& copy : building) fs::remove_all(copy, removeError);
    for (const fs::path& named : setAside) {
        // An old item set aside goes only once its name has an item again; until then it is
        // brought back.
        FileManager::recoverItemSetAside(named.string());
        if (!fs::exists(fs::symlink_status(named, removeError))) continue;
        const std::string prefix = "." + named.filename().string() + ".old.";
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string file = it->path().filename().string();
            std::string name;
            long pid = 0;
            if (file.starts_with(prefix) && leftoverOf(file, "old", name, pid) && ended(pid))
                fs::remove_all(it->path(), removeError);
        }
    }
}

}  // namespace

std::shared_ptr<FileWrapper> FileWrapper::directory() {
    auto wrapper = std::make_shared<FileWrapper>();
    wrapper->kind_ = Kind::Directory;
    return wrapper;
}

std::shared_ptr<FileWrapper> FileWrapper::regularFile(Data contents) {
    auto wrapper = std::make_shared<FileWrapper>();
    wrapper->kind_ = Kind::Regular;
    wrapper->contents_ = std::move(contents);
    return wrapper;
}

std::shared_ptr<FileWrapper> FileWrapper::regularFileAtPath(const std::string& path) {
    auto wrapper = regularFile({});
    // A source_ that is not empty means that the contents have not been read yet.
    wrapper->source_ = path;
    return wrapper;
}

std::shared_ptr<FileWrapper> FileWrapper::withPath(const std::string& path, uint64_t maxBytes) {
    FileManager::recoverItemSetAside(path);
    Budget budget{maxBytes};
    return readTree(path, 0, budget);
}

// The first call reads the file and clears source_; later calls answer from memory. The file must
// still be at its path by then, as a failed read gives empty data and is not tried again. No lock
// guards this change inside a const method, so threads must not make the first call together.
const Data& FileWrapper::regularFileContents() const {
    if (!source_.empty()) {
        auto data = FileManager::defaultManager().contentsAtPath(source_, nullptr, kMaxPackageBytes);
        contents_ = data ? std::move(*data) : Data();
        source_.clear();
    }
    return contents_;
}

std::shared_ptr<FileWrapper> FileWrapper::child(const std::string& name) const {
    auto it = children_.find(name);
    return it == children_.end() ? nullptr : it->second;
}

bool FileWrapper::addFileWrapper(const std::shared_ptr<FileWrapper>& wrapper) {
    // The name becomes a path component when the tree is written, hence the check. A child already
    // under that name is replaced.
    if (!isDirectory() || !wrapper || !path::isPlainFileName(wrapper->preferredFilename())) return false;
    children_[wrapper->preferredFilename()] = wrapper;
    return true;
}

bool FileWrapper::addRegularFile(Data contents, const std::string& name) {
    auto file = regularFile(std::move(contents));
    file->setPreferredFilename(name);
    return addFileWrapper(file);
}

// Needs a path where nothing exists yet, as both mkdir and the O_EXCL files refuse an existing
// item. It stops at the first failure and leaves what it has written, which writeToPath removes.
bool FileWrapper::writeInto(const std::string& path, Error* error) const {
    if (isRegularFile()) return source_.empty() ? writeFile(path, contents_, error) : copyFile(source_, path, error);
    if (::mkdir(path.c_str(), 0777) != 0) return failed(error, errno, "Cannot make the folder " + path);
    for (const auto& [name, wrapper] : children_) {
        if (!path::isPlainFileName(name)) return failed(error, EINVAL, "Cannot write \"" + name + "\" into " + path);
        if (!wrapper->writeInto((fs::path(path) / name).string(), error)) return false;
    }
    // The names of what it holds reach the disk with it.
    return syncFolder(path, error);
}

bool FileWrapper::writeToPath(const std::string& path, Error* error) const {
    removeStaleBuilds(path);
    const std::string building = siblingName(path, "new");
    if (building.empty()) return failed(error, EEXIST, "Cannot find a free name beside " + path);
    std::error_code ec;
    // A local error, because the caller's may be null and the code is needed for errno below.
    Error why;
    if (!writeInto(building, &why) || !FileManager::replaceItemAtomically(path, building, &why)) {
        fs::remove_all(building, ec);
        if (error) *error = why;
        // Set after remove_all, which may have changed errno.
        errno = why.code ? int(why.code) : EIO;
        return false;
    }
    return true;
}

// Items in the folder under other names are left alone. Each child is written whole by itself, but
// the merge is not one step: after a failure the remaining children are still written and the
// result is false.
bool FileWrapper::mergeToDirrectory(const std::string& path) const {
    if (!isDirectory()) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    if (!fs::is_directory(path, ec)) return false;
    bool ok = true;
    for (const auto& [name, wrapper] : children_) {
        if (!path::isPlainFileName(name)) {
            ok = false;
            continue;
        }
        const std::string target = (fs::path(path) / name).string();
        // symlink_status does not follow links, so a link to a folder is not merged into but
        // handed to writeToPath.
        if (wrapper->isDirectory() && fs::is_directory(fs::symlink_status(target, ec)))
            ok = wrapper->mergeToDirrectory(target) && ok;
        else
            ok = wrapper->writeToPath(target) && ok;
    }
    return ok;
}

// "contents" marks a file and "children" a folder, which is how fromPlist tells them apart. File
// bytes not yet read are loaded here, so the whole tree ends up in memory.
Value FileWrapper::plist() const {
    Dictionary d;
    d["name"] = preferredFilename_;
    if (isRegularFile()) {
        d["contents"] = regularFileContents();
    } else {
        Array children;
        for (const auto& [name, wrapper] : children_) children.push_back(wrapper->plist());
        d["children"] = children;
    }
    return d;
}

// One bad entry makes the whole result nullptr. A name that is missing or no string becomes empty,
// and for a child addFileWrapper then decides.
std::shared_ptr<FileWrapper> FileWrapper::fromPlist(const Value& value, int depth) {
    const Dictionary* d = value.asDictionary();
    if (!d || depth > kMaxDepth) return nullptr;
    auto name = d->find("name");
    const std::string filename = name != d->end() && name->second.asString() ? *name->second.asString() : std::string();
    std::shared_ptr<FileWrapper> wrapper;
    if (auto contents = d->find("contents"); contents != d->end()) {
        if (!contents->second.asData()) return nullptr;
        wrapper = regularFile(*contents->second.asData());
    } else if (auto children = d->find("children"); children != d->end() && children->second.asArray()) {
        wrapper = directory();
        for (const Value& child : *children->second.asArray()) {
            auto c = fromPlist(child, depth + 1);
            if (!c || !wrapper->addFileWrapper(c)) return nullptr;
        }
    } else {
        return nullptr;
    }
    // Set before returning, because the caller's addFileWrapper files the child under this name.
    wrapper->setPreferredFilename(filename);
    return wrapper;
}

Data FileWrapper::serializedRepresentation() const {
    // A failed serialization shows only as empty data.
    return PropertyListSerialization::binaryDataWithPropertyList(plist()).value_or(Data());
}

std::shared_ptr<FileWrapper> FileWrapper::withSerializedRepresentation(const Data& data) {
    auto value = PropertyListSerialization::propertyListWithData(data);
    // Data that cannot be parsed and a tree that fromPlist refuses both give nullptr.
    return value ? fromPlist(*value, 0) : nullptr;
}

}  // namespace ns
