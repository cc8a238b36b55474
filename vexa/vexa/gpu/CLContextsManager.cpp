#include <vexa/gpu/CLContextsManager.h>

#include <stdexcept>

#include <vexa/core/Diagnostics.h>
#include <vexa/core/StartupRegistry.h>
#include <vexa/gpu/CLContext.h>

namespace vexa {

namespace {
const StartupStepRegistrar destroyAtTearDown(StartupStep::OpenCLContexts,
                                             [] { CLContextsManager::instance().destroy(); });
}

CLContextsManager& CLContextsManager::instance() {
    static CLContextsManager manager;
    return manager;
}

CLContextsManager::CLContextsManager() {
    const auto& devices = CLDevicesManager::instance().devices;
    for (size_t i = 0; i < devices.size(); ++i) {
        try {
            contexts.push_back(std::make_shared<CLContext>(devices[i], int(i)));
        } catch (const std::runtime_error& e) {
            writeDiagnostic(e.what());
        }
    }
    nextIndex = 0;
}

std::shared_ptr<CLContext> CLContextsManager::getNextContext() {
    if (contexts.empty()) throw std::runtime_error("CLContextsManager::getNextContext(): No context");
    const uint32_t k = uint32_t(nextIndex.fetch_add(1));
    return contexts[k % contexts.size()];
}

std::shared_ptr<CLContext> CLContextsManager::getNextContextPreferbleOnDedicatedGPU() {
    for (const auto& c : contexts)
        if (c->isDedicatedGPU()) return c;
    return getNextContext();
}

void CLContextsManager::reset(const std::string& folder) {
    for (const auto& c : contexts) c->reset(folder);
}

void CLContextsManager::destroy() { contexts.clear(); }

}  // namespace vexa
