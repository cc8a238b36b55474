#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <new>
#include <string>
#include <vector>

// Opening a file that came from outside (a document, a preset, a photo, anything a user or
// another program named). A plain open of a FIFO waits for a writer, for ever and deaf to
// SIGTERM, and a device such as /dev/zero never ends; so every reader of such a path opens it
// through here: the open never blocks and anything but a regular file is refused. Header-only,
// so that every floor, the stand-ins below the library among them, uses the one helper.
namespace files {

// A close-on-exec, blocking descriptor of the regular file at the path; -1 with errno set
// otherwise (EINVAL for a FIFO, a device, a folder or a socket).
inline int openRegularFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    const int e = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (e) {
        ::close(fd);
        errno = e;
        return -1;
    }
    // Regular files ignore the flag, but whoever reads the descriptor expects plain reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// The stream opened on that file (on the descriptor's own file, so the path cannot be swapped
// for a FIFO in between); otherwise the stream is left failed, with errno set, and false.
inline bool openRegularFile(std::ifstream& in, const std::string& path, std::ios::openmode mode = std::ios::binary) {
    const int fd = openRegularFile(path);
    if (fd < 0) {
        in.setstate(std::ios::failbit);
        return false;
    }
    in.open("/proc/self/fd/" + std::to_string(fd), mode | std::ios::in);
    const int e = errno;
    ::close(fd);
    if (!in.is_open()) {
        errno = e ? e : EIO;
        in.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

// A C stream ("rb") on that file, for the C libraries that read one; null with errno set otherwise.
inline std::FILE* openRegularFileStream(const std::string& path) {
    const int fd = openRegularFile(path);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        const int e = errno;
        ::close(fd);
        errno = e;
    }
    return f;
}

// The whole regular file at the path, read through one open, when it holds at most `maxBytes`;
// false with errno set otherwise (EFBIG when it is larger, ENOMEM when there is no room for it,
// EIO when it changed size as it was read).
inline bool readRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const int fd = openRegularFile(path);
    if (fd < 0) return false;
    struct stat st {};
    int e = ::fstat(fd, &st) != 0 ? errno : 0;
    if (!e && uint64_t(st.st_size) > maxBytes) e = EFBIG;
    if (!e) {
        try {
            bytes.resize(size_t(st.st_size));
        } catch (const std::bad_alloc&) {
            e = ENOMEM;
        }
    }
    if (!e) {
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += size_t(r);
        }
        // A file cut short or grown while it was read is not the file that was looked at.
        char more = 0;
        if (got != bytes.size() || ::read(fd, &more, 1) != 0) e = EIO;
    }
    ::close(fd);
    if (e) {
        bytes.clear();
        errno = e;
        return false;
    }
    return true;
}

// For libraries that open the path themselves: true when it is a regular file that can be
// read now.
inline bool isReadableRegularFile(const std::string& path) {
    const int fd = openRegularFile(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace files
