#include "HelperProjects/VXPSPluginLauncher/VXPSFilterLauncher.h"

#include <mutex>

namespace {
std::mutex gMutex;
std::shared_ptr<VXPSFilterLauncher>& current() {
    static auto* launcher = new std::shared_ptr<VXPSFilterLauncher>(std::make_shared<VXPSFilterLauncher>());
    return *launcher;
}
}  // namespace

std::shared_ptr<VXPSFilterLauncher> VXPSFilterLauncher::sharedLauncher() {
    std::lock_guard<std::mutex> lock(gMutex);
    return current();
}

std::shared_ptr<VXPSFilterLauncher> VXPSFilterLauncher::setSharedLauncher(std::shared_ptr<VXPSFilterLauncher> launcher) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto previous = current();
    current() = launcher ? std::move(launcher) : std::make_shared<VXPSFilterLauncher>();
    return previous;
}

imageio::ImageRef VXPSFilterLauncher::filterImage(const imageio::ImageRef&, const std::string&, const std::string&) {
    return nullptr;
}
