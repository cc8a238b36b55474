#include "Platform/AppKit/RunningApplication.h"

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

#include <vexa/utils/Text/Text.h>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"

namespace ns {

namespace {
std::mutex gMutex;
// Identifier → the descriptor that holds this process's lock (kept open for the process's life).
std::map<std::string, std::pair<std::string, int>>& registered() {
    static auto* m = new std::map<std::string, std::pair<std::string, int>>;
    return *m;
}

std::string lockFileIn(const std::string& folder, pid_t pid) {
    return path::appendingPathComponent(folder, std::to_string(pid) + ".lock");
}

// At exit, whatever the status, this process's files go with their locks: only an instance
// killed outright leaves one behind for the next listing to sweep. A child forked from here
// has a pid of its own, so it never takes its parent's file.
void removeOwnLockFiles() {
    std::lock_guard<std::mutex> lock(gMutex);
    for (const auto& [identifier, entry] : registered()) {
        ::unlink(lockFileIn(entry.first, ::getpid()).c_str());
        ::close(entry.second);
    }
    registered().clear();
}
}  // namespace

std::string RunningApplication::instancesFolder(const std::string& bundleIdentifier) {
    return path::appendingPathComponent(
        path::appendingPathComponent(FileManager::cachesDirectory(), vexa::isPlainFileName(bundleIdentifier) ? bundleIdentifier : "_"),
        "instances");
}

bool RunningApplication::registerCurrentApplication(const std::string& bundleIdentifier) {
    std::lock_guard<std::mutex> lock(gMutex);
    const std::string folder = instancesFolder(bundleIdentifier);
    if (auto it = registered().find(bundleIdentifier); it != registered().end()) {
        // Still ours when the folder was not swept away (tests move the cache folder).
        if (it->second.first == folder) return true;
        ::close(it->second.second);
        registered().erase(it);
    }
    if (!FileManager::defaultManager().createDirectoryAtPath(folder, true)) return false;
    const std::string file = lockFileIn(folder, ::getpid());
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    static const bool removedAtExit = std::atexit(removeOwnLockFiles) == 0;
    (void)removedAtExit;
    registered()[bundleIdentifier] = {folder, fd};
    return true;
}

std::vector<int> RunningApplication::runningApplicationsWithBundleIdentifier(const std::string& bundleIdentifier) {
    std::lock_guard<std::mutex> lock(gMutex);
    const std::string folder = instancesFolder(bundleIdentifier);
    std::vector<int> pids;
    const auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(folder);
    if (!names) return pids;
    const auto mine = registered().find(bundleIdentifier);
    for (const auto& name : *names) {
        if (path::pathExtension(name) != "lock") continue;
        const std::string stem = path::deletingPathExtension(name);
        if (stem.empty() || stem.size() > 9 || stem.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::stoi(stem);
        if (pid == ::getpid() && mine != registered().end() && mine->second.first == folder) {
            pids.push_back(pid);
            continue;
        }
        const std::string file = path::appendingPathComponent(folder, name);
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: an instance that ended without taking its file away.
            ::unlink(file.c_str());
            ::flock(fd, LOCK_UN);
        } else {
            pids.push_back(pid);
        }
        ::close(fd);
    }
    return pids;
}

}  // namespace ns
