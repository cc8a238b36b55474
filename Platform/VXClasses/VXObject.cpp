/*
 * Keeps one process-wide map from class names to factories, guarded by a single mutex that each
 * registry function holds while it touches the map. Registration fills the map, and makeInstance
 * looks a factory up there and runs it once the lock is released.
 */
#include "Platform/VXClasses/VXObject.h"

#include <map>
#include <mutex>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, VXClassRegistry::Factory> classes;
};

// Built on first use, so registrations from other files' static initialisers find it.
Registry& registry() {
    // Never deleted, so the map and its mutex remain usable by code that runs during static
    // destruction.
    static Registry* r = new Registry;
    return *r;
}

}  // namespace

void VXClassRegistry::registerClass(const std::string& name, Factory factory) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().classes[name] = std::move(factory);
}

void VXClassRegistry::unregisterClass(const std::string& name) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().classes.erase(name);
}

bool VXClassRegistry::hasClass(const std::string& name) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    return registry().classes.count(name) != 0;
}

std::shared_ptr<VXObject> VXClassRegistry::makeInstance(const std::string& name) {
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        const auto it = registry().classes.find(name);
        if (it == registry().classes.end()) return nullptr;
        // Copied so that replacing or erasing the entry from another thread cannot destroy the
        // factory while it runs.
        factory = it->second;
    }
    // Outside the lock: a constructor may make further objects by name.
    return factory ? factory() : nullptr;
}

std::vector<std::string> VXClassRegistry::classNames() {
    std::lock_guard<std::mutex> lock(registry().mutex);
    std::vector<std::string> names;
    // The map is ordered, so the names come out sorted whatever the order of registration.
    for (const auto& [name, factory] : registry().classes) names.push_back(name);
    return names;
}
