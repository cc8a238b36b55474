#include <vexa/utils/Files/SafeWrite.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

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

std::string failure(const char* what, const std::string& path) { return std::string(what) + " " + path + ": " + std::strerror(errno); }

mode_t modeFor(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes everything, resuming after interruptions and short writes.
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

}  // namespace

bool writeFileSafely(const std::string& path, const std::function<bool(const std::string& temporary)>& write,
                     std::string& error) {
    error.clear();
    if (path.empty() || nameOf(path).empty()) {
        error = "no file name in \"" + path + "\"";
        return false;
    }
    std::string pattern = folderOf(path) + "/." + nameOf(path) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = failure("cannot create a file beside", path);
        return false;
    }
    const std::string temporary(name.data());
    ::fchmod(fd, modeFor(path));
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
    if (::rename(temporary.c_str(), path.c_str()) != 0) return discard(failure("cannot replace", path));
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
