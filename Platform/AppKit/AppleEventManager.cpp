/*
 * Keeps one process-wide table of handlers under "class/identifier" keys, guarded by a mutex, and
 * runs the one set for an event.
 */
#include "Platform/AppKit/AppleEventManager.h"

#include <map>
#include <mutex>

namespace ns {

namespace {
std::mutex gMutex;
std::map<std::string, AppleEventManager::Handler>& handlers() {
    // Never freed, so calls made during static destruction still find the table.
    static auto* h = new std::map<std::string, AppleEventManager::Handler>;
    return *h;
}
std::string key(const std::string& c, const std::string& i) { return c + "/" + i; }
}  // namespace

AppleEventManager& AppleEventManager::sharedAppleEventManager() {
    static AppleEventManager m;
    return m;
}

void AppleEventManager::setEventHandler(const std::string& c, const std::string& i, Handler handler) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (handler)
        handlers()[key(c, i)] = std::move(handler);
    else
        handlers().erase(key(c, i));
}

bool AppleEventManager::dispatch(const std::string& c, const std::string& i) {
    Handler h;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        const auto it = handlers().find(key(c, i));
        if (it == handlers().end()) return false;
        h = it->second;
    }
    // Runs a copy with the lock released, so a handler may itself set or remove handlers; under
    // the lock it would block on gMutex.
    h();
    return true;
}

bool AppleEventManager::hasHandler(const std::string& c, const std::string& i) const {
    std::lock_guard<std::mutex> lock(gMutex);
    return handlers().count(key(c, i)) != 0;
}

}  // namespace ns
