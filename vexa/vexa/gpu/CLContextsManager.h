#pragma once

#include <memory>

namespace vexa {

class CLContext;

// The OpenCL contexts of the process, one per usable GPU device. This build has no OpenCL
// layer yet, so there are no contexts and every tiled filter runs on its CPU processor.
class CLContextsManager {
public:
    static CLContextsManager& instance();

    int contextsCount() const { return 0; }
    // The contexts in turn; throws std::runtime_error when there is none.
    std::shared_ptr<CLContext> getNextContext();

    static void reset() {}
    static void destroy() {}
};

}  // namespace vexa
