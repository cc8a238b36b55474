#include <vexa/utils/Files/SafeWrite.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace vexa {

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string failure(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// A new file beside `path` that no one else has opened: the old file's permissions, or the
// usual ones of a new file (the process's umask applies to 0666). -1 when none could be made.
int createBeside(const std::string& path, std::string& temporary) {
    struct stat st;
    const bool existing = ::stat(path.c_str(), &st) == 0;
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folderOf(path) + "/." + nameOf(path) + ".";
        for (int i = 0; i < 8; ++i) temporary += kLetters[random() % (sizeof kLetters - 1)];
        const mode_t mode = existing ? st.st_mode & 07777 : 0666;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (existing) ::fchmod(fd, st.st_mode & 07777);  // the umask may have narrowed them
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// The file a symbolic link leads to is the one replaced; the link stays.
std::string finalTarget(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

}  // namespace

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool writeFileSafely(const std::string& path, const std::function<bool(const std::string& temporary)>& write,
                     std::string& error) {
    error.clear();
    if (path.empty() || nameOf(path).empty()) {
        error = "no file name in \"" + path + "\"";
        return false;
    }
    const std::string target = finalTarget(path);
    std::string temporary;
    const int fd = createBeside(target, temporary);
    if (fd < 0) {
        error = failure("cannot create a file beside", path);
        return false;
    }
    ::close(fd);

    auto discard = [&](std::string why) {
        ::unlink(temporary.c_str());
        error = std::move(why);
        return false;
    };
    if (!write(temporary)) return discard(error.empty() ? "cannot write " + path : error);
    // What the writer closed may still sit in the page cache: it reaches the disk before the
    // rename makes it the file.
    const int check = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (check < 0) return discard(failure("cannot reopen the new content of", path));
    const bool synced = ::fsync(check) == 0;
    const std::string syncError = synced ? std::string() : failure("cannot flush", path);
    if (::close(check) != 0 && synced) return discard(failure("cannot flush", path));
    if (!synced) return discard(syncError);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return discard(failure("cannot replace", path));
    // The new name reaches the disk too, or a power cut could bring the old file back.
    const std::string folder = std::filesystem::path(target).parent_path().string();
    if (const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool writeFileSafely(const std::string& path, const void* data, size_t size, std::string& error) {
    return writeFileSafely(
        path,
        [&](const std::string& temporary) {
            const int fd = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) {
                error = failure("cannot write", path);
                return false;
            }
            const bool written = writeAll(fd, data, size);
            if (!written) error = failure("cannot write", path);
            if (::close(fd) != 0 && written) {
                error = failure("cannot write", path);
                return false;
            }
            return written;
        },
        error);
}

}  // namespace vexa
