#include <vexa/core/StartupRegistry.h>

#include <array>
#include <mutex>

namespace vexa {

namespace {
struct Registry {
    std::mutex mutex;
    std::array<std::function<void()>, 6> actions;
};

// Built on first use: registrars run during library load, in no defined order.
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

void registerStartupStep(StartupStep step, std::function<void()> action) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.actions.at(static_cast<std::size_t>(step)) = std::move(action);
}

bool runStartupStep(StartupStep step) {
    std::function<void()> action;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        action = r.actions.at(static_cast<std::size_t>(step));
    }
    if (!action) return false;
    action();
    return true;
}

}  // namespace vexa
