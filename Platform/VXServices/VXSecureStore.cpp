#include "Platform/VXServices/VXSecureStore.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXSLogger.h"

#include <vexa/utils/Files/SafeWrite.h>

namespace {

std::mutex& storeMutex() {
    static std::mutex m;
    return m;
}

std::string folderName(const std::string& suite) {
    // A suite name that is not one plain file name falls back to the application's folder.
    return ns::path::isPlainFileName(suite) ? suite : "CorvaneHDR";
}

ns::Dictionary readStore(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    struct stat st {};
    ns::Data data;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size < (1 << 20)) {
        // A file whose mode was widened by hand is narrowed again before anything is read.
        if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
        data.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        data.resize(got);
    }
    ::close(fd);
    if (data.empty()) return {};
    const auto plist = ns::PropertyListSerialization::propertyListWithData(data);
    const ns::Dictionary* d = plist ? plist->asDictionary() : nullptr;
    if (!d) {
        VXSLOG("the secure store %s is not readable; it is taken as empty", path.c_str());
        return {};
    }
    return *d;
}

bool writeStore(const std::string& path, const ns::Dictionary& values) {
    const std::filesystem::path file(path);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    ::chmod(file.parent_path().c_str(), 0700);
    const auto data = ns::PropertyListSerialization::dataWithPropertyList(ns::Value(values));
    if (!data) return false;
    // The safe writer puts the values beside the store, flushed, and renames them over it; the
    // new file is made 0600 before a byte goes in, inside a folder only we may enter, so the
    // values never sit where others may read.
    std::string why;
    const bool ok = vexa::writeFileSafely(
        path,
        [&](const std::string& temporary) {
            const int fd = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) return false;
            const bool written = ::fchmod(fd, 0600) == 0 && vexa::writeAll(fd, data->data(), data->size());
            return ::close(fd) == 0 && written;
        },
        why);
    if (!ok) {
        VXSLOG("the secure store could not be written in %s: %s", file.parent_path().c_str(), why.c_str());
        return false;
    }
    return true;
}

}  // namespace

VXSecureStore::VXSecureStore(ns::UserDefaults& target)
    : target_(target),
      path_(ns::path::appendingPathComponent(
          ns::path::appendingPathComponent(ns::FileManager::preferencesDirectory(), folderName(target.suiteName())),
          "SecureStore.plist")) {}

std::optional<ns::Value> VXSecureStore::secureObjectForKey(const std::string& key) {
    std::lock_guard lock(storeMutex());
    ns::Dictionary values = readStore(path_);
    if (auto it = values.find(key); it != values.end()) return it->second;
    // A plain copy left by an older build: moved in, then removed from the plain settings.
    auto plain = target_.objectForKey(key);
    if (!plain) return std::nullopt;
    values[key] = *plain;
    if (writeStore(path_, values)) target_.removeObjectForKey(key);
    return plain;
}

std::string VXSecureStore::secureStringForKey(const std::string& key) {
    const auto v = secureObjectForKey(key);
    const std::string* s = v ? v->asString() : nullptr;
    return s ? *s : std::string();
}

bool VXSecureStore::secureSetObject(const std::optional<ns::Value>& value, const std::string& key) {
    std::lock_guard lock(storeMutex());
    ns::Dictionary values = readStore(path_);
    if (value)
        values[key] = *value;
    else
        values.erase(key);
    const bool ok = writeStore(path_, values);
    // The plain settings never keep a copy beside the secure one.
    if (ok && target_.objectForKey(key)) target_.removeObjectForKey(key);
    return ok;
}
