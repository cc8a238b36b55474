#include <vexa/image/UpdateObserver.h>

#include <mutex>
#include <vector>

namespace vexa {

namespace {
// One mutex for every observer: it also orders additions to different observers.
std::mutex& observerMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

void UpdateObserver::addListener(Listener listener) {
    std::lock_guard<std::mutex> lock(observerMutex());
    listeners_.push_back(std::move(listener));
}

void UpdateObserver::notifyAll() {
    std::vector<std::function<void()>> actions;
    {
        // Adding while notifying is not part of the contract; the lock just makes it harmless.
        std::lock_guard<std::mutex> lock(observerMutex());
        for (const Listener& listener : listeners_) {
            const std::shared_ptr<ListenerCallback> callback = listener.lock();
            if (!callback) continue;
            std::function<void()> action = (*callback)();
            if (action) actions.push_back(std::move(action));
        }
    }
    for (const std::function<void()>& action : actions) {
        std::function<void()> run = action;
        run();
    }
}

}  // namespace vexa
