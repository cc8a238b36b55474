#include "HelperProjects/VXKeyboardPlugin/VXKeyboardConfiguration.h"

#include <mutex>

#include "Platform/VXClasses/NSBundle+VXAdditions.h"

namespace {

std::mutex gMutex;

std::optional<ns::Dictionary>& storage() {
    static auto* configuration = new std::optional<ns::Dictionary>(
        VXBundleAdditions::dictionaryFromPlistNamed(VXBundleAdditions::appBundle(), "TCPKeyboardPluginConfiguration"));
    return *configuration;
}

std::optional<ns::Value> valueForKey(const char* key) {
    std::lock_guard<std::mutex> lock(gMutex);
    const auto& configuration = storage();
    if (!configuration) return std::nullopt;
    const ns::Value* value = ns::find(*configuration, key);
    if (!value) return std::nullopt;
    return *value;
}

}  // namespace

std::optional<std::string> VXKeyboardConfiguration::stringForKey(const char* key) {
    const auto value = valueForKey(key);
    if (!value || !value->asString()) return std::nullopt;
    return *value->asString();
}

std::string VXKeyboardConfiguration::serviceType() { return stringForKey("kServiceType").value_or(""); }
std::string VXKeyboardConfiguration::serviceName() { return stringForKey("kServiceName").value_or(""); }
std::string VXKeyboardConfiguration::serviceDomain() { return stringForKey("kServiceDomain").value_or(""); }

uint64_t VXKeyboardConfiguration::port() {
    const auto value = valueForKey("kServicePort");
    if (!value || !value->isNumber()) return 0;
    const int64_t port = value->integerValue();
    return port > 0 ? uint64_t(port) : 0;
}

bool VXKeyboardConfiguration::isPluginEnable() {
    // A port past the last one would otherwise be cut down to some other port on binding.
    const uint64_t p = port();
    return p > 0 && p <= 65535;
}

std::optional<std::string> VXKeyboardConfiguration::loupedeckLayoutAppName() {
    return stringForKey("kLoupedeckLayoutAppName");
}

void VXKeyboardConfiguration::setConfiguration(std::optional<ns::Dictionary> configuration) {
    std::lock_guard<std::mutex> lock(gMutex);
    storage() = std::move(configuration);
}
