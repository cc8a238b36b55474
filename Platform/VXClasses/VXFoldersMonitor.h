#pragma once

#include <memory>
#include <string>
#include <vector>

class VXFoldersMonitor;

struct VXFolderChange {
    enum Kind { Created, Modified, Deleted };
    std::string path;
    Kind kind = Modified;
    bool operator==(const VXFolderChange&) const = default;
};

class VXFoldersMonitorObservingProtocol {
public:
    virtual ~VXFoldersMonitorObservingProtocol() = default;
    // On the main thread, with the changes collected over one latency interval.
    virtual void foldersMonitor(VXFoldersMonitor& monitor, const std::vector<VXFolderChange>& changes) = 0;
};

// Watches folders and their sub-folders (inotify) and tells its observers, on the main thread,
// about changed entries whose extension is one of the available ones (any entry when none are
// set). Changes are collected for the latency (on ns::clock()) after the first of a batch.
class VXFoldersMonitor : public std::enable_shared_from_this<VXFoldersMonitor> {
public:
    static std::shared_ptr<VXFoldersMonitor> create();
    ~VXFoldersMonitor();
    VXFoldersMonitor(const VXFoldersMonitor&) = delete;
    VXFoldersMonitor& operator=(const VXFoldersMonitor&) = delete;

    // Compared without regard to case, without the dot.
    void setAvailableFileExtensions(const std::vector<std::string>& extensions);
    void setLatency(double seconds);
    // Takes effect at the next startObserving.
    void observePaths(const std::vector<std::string>& paths);
    void addObserver(const std::shared_ptr<VXFoldersMonitorObservingProtocol>& observer);
    void removeObserver(const VXFoldersMonitorObservingProtocol* observer);
    // False when watching could not start (nothing to watch, or inotify refused).
    bool startObserving();
    void stopObserving();
    bool isObserving() const;
    // Changes seen and waiting for their batch to go out.
    std::size_t pendingChangeCount() const;

    struct Impl;

private:
    VXFoldersMonitor();
    std::shared_ptr<Impl> impl_;
};
