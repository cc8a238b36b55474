#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vexa {

class CLContext;

// The OpenCL contexts of the process, one per listed device whose context could be made, in
// device-list order. Created on first use; emptied for good at tear-down.
class CLContextsManager {
public:
    static CLContextsManager& instance();

    int contextsCount() const { return int(contexts.size()); }
    // The contexts in turn (n calls with n contexts give each once); throws std::runtime_error
    // "CLContextsManager::getNextContext(): No context" when there is none.
    std::shared_ptr<CLContext> getNextContext();
    // The first context on a dedicated GPU, else the next in turn.
    std::shared_ptr<CLContext> getNextContextPreferbleOnDedicatedGPU();
    // Every context looks for kernel source files under `folder` first and forgets its builds.
    void reset(const std::string& folder);
    void destroy();

    std::atomic<int32_t> nextIndex{0};
    std::vector<std::shared_ptr<CLContext>> contexts;

private:
    CLContextsManager();
};

}  // namespace vexa

// The built-in text of a kernel source by its name ("zero_mem.cl_source"), its length in
// *length; null (and 0) for an unknown name, null for a null length.
const char* find_embedded_CLShaders(const char* name, size_t* length);
