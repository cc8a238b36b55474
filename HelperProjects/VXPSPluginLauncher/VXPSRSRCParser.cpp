#include "HelperProjects/VXPSPluginLauncher/VXPSRSRCParser.h"

#include <mutex>

namespace {
std::mutex gMutex;
std::function<std::shared_ptr<VXPSRSRCParser>()>& factory() {
    static auto* f = new std::function<std::shared_ptr<VXPSRSRCParser>()>();
    return *f;
}
}  // namespace

std::shared_ptr<VXPSRSRCParser> VXPSRSRCParser::make() {
    std::function<std::shared_ptr<VXPSRSRCParser>()> f;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        f = factory();
    }
    auto parser = f ? f() : nullptr;
    return parser ? parser : std::make_shared<VXPSRSRCParser>();
}

void VXPSRSRCParser::setFactory(std::function<std::shared_ptr<VXPSRSRCParser>()> f) {
    std::lock_guard<std::mutex> lock(gMutex);
    factory() = std::move(f);
}
