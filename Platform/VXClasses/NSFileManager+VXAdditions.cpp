#include "Platform/VXClasses/NSFileManager+VXAdditions.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/RunLoop.h"

namespace fs = std::filesystem;

namespace VXFileManagerAdditions {

std::vector<std::string> filesSortedByModDateFromDir(const std::string& dir) {
    auto& fm = ns::FileManager::defaultManager();
    auto names = fm.contentsOfDirectoryAtPath(dir);
    if (!names) return {};
    std::vector<std::pair<double, std::string>> entries;
    for (const auto& n : *names) {
        const std::string p = ns::path::appendingPathComponent(dir, n);
        auto a = fm.attributesOfItemAtPath(p);
        entries.emplace_back(a ? a->modificationDate.timeIntervalSince1970() : 0.0, p);
    }
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> out;
    for (auto& e : entries) out.push_back(std::move(e.second));
    return out;
}

std::optional<uint64_t> sizeForContentsAtPath(const std::string& path, ns::Error* error) {
    std::error_code ec;
    const auto st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st)) {
        ns::setError(error, ns::POSIXErrorDomain, ENOENT, "No such file or folder: " + path);
        return std::nullopt;
    }
    if (!fs::is_directory(st)) {
        const auto n = fs::file_size(path, ec);
        return ec ? 0 : uint64_t(n);
    }
    uint64_t total = 0;
    for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (it->is_regular_file(e2) && !it->is_symlink(e2)) total += uint64_t(it->file_size(e2));
    }
    return total;
}

std::optional<std::string> findOrCreateDirectory(SearchPathDirectory directory, SearchPathDomain,
                                                 const std::string& appendPathComponent, ns::Error* error) {
    std::string base;
    switch (directory) {
        case SearchPathDirectory::ApplicationSupport: base = ns::FileManager::applicationSupportDirectory(); break;
        case SearchPathDirectory::Caches: base = ns::FileManager::cachesDirectory(); break;
        case SearchPathDirectory::Preferences: base = ns::FileManager::preferencesDirectory(); break;
    }
    // The appended part stays below the user's folder.
    for (const auto& c : ns::path::pathComponents(appendPathComponent)) {
        if (c == "..") {
            ns::setError(error, ns::CocoaErrorDomain, 4, "The folder name leaves the user's folder: " + appendPathComponent);
            return std::nullopt;
        }
    }
    const std::string p = ns::path::appendingPathComponent(base, appendPathComponent);
    if (!ns::FileManager::defaultManager().createDirectoryAtPath(p, true, error)) return std::nullopt;
    return p;
}

}  // namespace VXFileManagerAdditions

namespace VXOperationQueueAdditions {

void scheduleOperation(const std::weak_ptr<ns::OperationQueue>& queue, const std::shared_ptr<ns::Operation>& operation,
                       double afterDelay) {
    if (!operation) return;
    ns::RunLoop::main().perform(
        [queue, operation] {
            if (auto q = queue.lock()) q->addOperation(operation);
        },
        afterDelay, {ns::RunLoopCommonModes});
}

}  // namespace VXOperationQueueAdditions
