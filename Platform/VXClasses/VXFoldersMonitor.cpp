#include "Platform/VXClasses/VXFoldersMonitor.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"


struct VXFoldersMonitor::Impl {
    std::mutex mutex;
    std::vector<std::string> extensions;
    double latency = 0.0;
    std::vector<std::string> paths;
    std::vector<std::weak_ptr<VXFoldersMonitorObservingProtocol>> observers;
    std::vector<VXFolderChange> pending;
    bool scheduled = false;
    std::weak_ptr<VXFoldersMonitor> owner;
    std::weak_ptr<Impl> self;

    int fd = -1;
    int stopPipe[2] = {-1, -1};
    std::thread thread;
    std::map<int, std::string> watches;  // reader thread only, after start

    bool wanted(const std::string& path, bool isDirectory) const {
        if (extensions.empty()) return true;
        if (isDirectory) return false;
        const std::string ext = VXStringAdditions::lowercased(ns::path::pathExtension(path));
        return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
    }

    void addWatchTree(const std::string& root) {
        addWatch(root);
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(root, std::filesystem::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            std::error_code e2;
            if (it->is_directory(e2) && !it->is_symlink(e2)) addWatch(it->path().string());
        }
    }
    void addWatch(const std::string& dir) {
        const int wd = inotify_add_watch(fd, dir.c_str(),
                                         IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                             IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR);
        if (wd >= 0) watches[wd] = dir;
    }

    void record(VXFolderChange change) {
        std::lock_guard<std::mutex> lock(mutex);
        if (std::find(pending.begin(), pending.end(), change) == pending.end()) pending.push_back(std::move(change));
        if (scheduled) return;
        scheduled = true;
        // Scheduled before the change is visible as pending, so the batch's due date is measured
        // from no later than that moment.
        std::weak_ptr<Impl> weak = self;
        ns::RunLoop::main().perform([weak] {
            if (auto s = weak.lock()) s->deliver();
        }, latency, {ns::RunLoopCommonModes});
    }

    void deliver() {
        std::vector<VXFolderChange> changes;
        std::vector<std::shared_ptr<VXFoldersMonitorObservingProtocol>> targets;
        std::shared_ptr<VXFoldersMonitor> monitor;
        {
            std::lock_guard<std::mutex> lock(mutex);
            changes.swap(pending);
            scheduled = false;
            for (const auto& w : observers)
                if (auto o = w.lock()) targets.push_back(std::move(o));
            monitor = owner.lock();
        }
        if (!monitor || changes.empty()) return;
        for (const auto& t : targets) t->foldersMonitor(*monitor, changes);
    }

    void readLoop() {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                return;
            }
            for (ssize_t off = 0; off < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buffer + off);
                off += ssize_t(sizeof(inotify_event) + ev->len);
                auto w = watches.find(ev->wd);
                if (w == watches.end() || ev->len == 0) continue;
                const std::string path = ns::path::appendingPathComponent(w->second, ev->name);
                const bool isDir = ev->mask & IN_ISDIR;
                if (isDir && (ev->mask & (IN_CREATE | IN_MOVED_TO))) addWatchTree(path);
                VXFolderChange::Kind kind = VXFolderChange::Modified;
                if (ev->mask & (IN_CREATE | IN_MOVED_TO)) kind = VXFolderChange::Created;
                else if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) kind = VXFolderChange::Deleted;
                bool want;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    want = wanted(path, isDir);
                }
                if (want) record({path, kind});
            }
        }
    }

    void stop() {
        if (!thread.joinable()) return;
        const char c = 0;
        (void)!::write(stopPipe[1], &c, 1);
        thread.join();
        ::close(fd);
        ::close(stopPipe[0]);
        ::close(stopPipe[1]);
        fd = stopPipe[0] = stopPipe[1] = -1;
        watches.clear();
    }
};

VXFoldersMonitor::VXFoldersMonitor() : impl_(std::make_shared<Impl>()) {}

std::shared_ptr<VXFoldersMonitor> VXFoldersMonitor::create() {
    std::shared_ptr<VXFoldersMonitor> m(new VXFoldersMonitor());
    m->impl_->owner = m;
    m->impl_->self = m->impl_;
    return m;
}

VXFoldersMonitor::~VXFoldersMonitor() { impl_->stop(); }

void VXFoldersMonitor::setAvailableFileExtensions(const std::vector<std::string>& extensions) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->extensions.clear();
    for (auto e : extensions) {
        if (!e.empty() && e.front() == '.') e.erase(e.begin());
        impl_->extensions.push_back(VXStringAdditions::lowercased(e));
    }
}

void VXFoldersMonitor::setLatency(double seconds) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->latency = seconds > 0 ? seconds : 0.0;
}

void VXFoldersMonitor::observePaths(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->paths = paths;
}

void VXFoldersMonitor::addObserver(const std::shared_ptr<VXFoldersMonitorObservingProtocol>& observer) {
    if (!observer) return;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->observers.push_back(observer);
}

void VXFoldersMonitor::removeObserver(const VXFoldersMonitorObservingProtocol* observer) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto& v = impl_->observers;
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const auto& w) {
                               auto o = w.lock();
                               return !o || o.get() == observer;
                           }),
            v.end());
}

bool VXFoldersMonitor::startObserving() {
    stopObserving();
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        paths = impl_->paths;
    }
    if (paths.empty()) return false;
    impl_->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl_->fd < 0) return false;
    if (::pipe2(impl_->stopPipe, O_CLOEXEC) != 0) {
        ::close(impl_->fd);
        impl_->fd = -1;
        return false;
    }
    for (const auto& p : paths) impl_->addWatchTree(p);
    impl_->thread = std::thread([i = impl_] { i->readLoop(); });
    return true;
}

void VXFoldersMonitor::stopObserving() { impl_->stop(); }

bool VXFoldersMonitor::isObserving() const { return impl_->thread.joinable(); }

std::size_t VXFoldersMonitor::pendingChangeCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->pending.size();
}
