#include "Platform/VXClasses/VXBaseInjectorService.h"

#include <map>
#include <mutex>

namespace {

std::mutex gMutex;
std::map<VXProtocol, std::string>& bindings() {
    static auto* b = new std::map<VXProtocol, std::string>;
    return *b;
}

}  // namespace

std::optional<std::string> VXBaseInjectorService::resolveImplementationClassForProtocol(const VXProtocol& protocol) {
    std::lock_guard<std::mutex> lock(gMutex);
    const auto it = bindings().find(protocol);
    if (it == bindings().end()) return std::nullopt;
    return it->second;
}

void VXBaseInjectorService::bindImplementationClass(const VXProtocol& protocol, const std::string& className) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (className.empty())
        bindings().erase(protocol);
    else
        bindings()[protocol] = className;
}

std::shared_ptr<VXObject> VXBaseInjectorService::makeInstanceByProtocol(const VXProtocol& protocol) {
    const auto name = resolveImplementationClassForProtocol(protocol);
    return name ? VXClassRegistry::makeInstance(*name) : nullptr;
}
