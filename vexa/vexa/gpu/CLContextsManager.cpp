#include <vexa/gpu/CLContextsManager.h>

#include <stdexcept>

namespace vexa {

CLContextsManager& CLContextsManager::instance() {
    static CLContextsManager manager;
    return manager;
}

std::shared_ptr<CLContext> CLContextsManager::getNextContext() {
    throw std::runtime_error("No OpenCL context");
}

}  // namespace vexa
