/*
 * Delivers notifications to registered handlers on the posting thread. The center and each
 * Observation share an Entry; post() copies the entry list, then marks its thread in an entry
 * while calling the handler, and remove() uses those marks to wait for calls on other threads. The
 * center's mutex guards the list and each entry's mutex guards its removal flag and callers;
 * neither is held while a handler runs.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace ns {

struct NotificationCenter::Impl {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observation::Entry>> entries;
};

struct Observation::Entry {
    std::string name;
    const void* object = nullptr;
    NotificationCenter::Handler handler;
    // Weak, so an Observation may outlive its center; remove() then has no list to clean.
    std::weak_ptr<NotificationCenter::Impl> center;

    std::mutex mutex;
    std::condition_variable idle;
    bool removed = false;
    // A thread is listed once per nested call, as when a handler posts a notification that reaches
    // itself.
    std::vector<std::thread::id> callers;  // threads inside the handler now
};

Observation& Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        // Whatever this object observed before is unregistered first.
        remove();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void Observation::remove() {
    std::shared_ptr<Entry> e = std::move(entry_);
    entry_.reset();
    if (!e) return;
    if (auto center = e->center.lock()) {
        std::lock_guard<std::mutex> lock(center->mutex);
        auto& v = center->entries;
        v.erase(std::remove(v.begin(), v.end(), e), v.end());
    }
    std::unique_lock<std::mutex> lock(e->mutex);
    e->removed = true;
    const auto self = std::this_thread::get_id();
    e->idle.wait(lock, [&] {
        // The calling thread's own entries are ignored, because a handler that removes itself
        // would otherwise wait for its own return.
        return std::all_of(e->callers.begin(), e->callers.end(), [&](std::thread::id t) { return t == self; });
    });
    // The handler may own what removed it; it is released outside every lock of ours.
    NotificationCenter::Handler handler;
    // If callers remain, the handler is still executing further up this stack, so it stays in the
    // entry, which the snapshot in post() keeps alive.
    if (e->callers.empty()) handler = std::move(e->handler);
    lock.unlock();
}

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed, so it can still be used while other static objects are torn down.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationCenter::NotificationCenter() : impl_(std::make_shared<Impl>()) {}
NotificationCenter::~NotificationCenter() = default;

Observation NotificationCenter::addObserver(const std::string& name, const void* object, Handler handler) {
    auto e = std::make_shared<Observation::Entry>();
    e->name = name;
    e->object = object;
    e->handler = std::move(handler);
    e->center = impl_;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->entries.push_back(e);
    return Observation(e);
}

void NotificationCenter::post(const Notification& n) {
    std::vector<std::shared_ptr<Observation::Entry>> snapshot;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Handlers may add or remove observers because they run on this copy without the lock. One
        // added during a post misses that notification.
        snapshot = impl_->entries;
    }
    const auto self = std::this_thread::get_id();
    for (const auto& e : snapshot) {
        if (!e->name.empty() && e->name != n.name) continue;
        if (e->object && e->object != n.object) continue;
        NotificationCenter::Handler* handler = nullptr;
        {
            std::lock_guard<std::mutex> lock(e->mutex);
            // Catches observers removed after the copy was made. Checking and joining `callers`
            // under one lock means remove() either prevents the call or sees it.
            if (e->removed || !e->handler) continue;
            e->callers.push_back(self);
            handler = &e->handler;
        }
        (*handler)(n);
        {
            std::lock_guard<std::mutex> lock(e->mutex);
            auto it = std::find(e->callers.begin(), e->callers.end(), self);
            if (it != e->callers.end()) e->callers.erase(it);
            if (e->callers.empty() && e->removed) e->idle.notify_all();
        }
    }
}

void NotificationCenter::post(const std::string& name, const void* object, const Dictionary& userInfo) {
    post(Notification{name, object, userInfo});
}

}  // namespace ns
