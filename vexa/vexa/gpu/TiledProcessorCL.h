#pragma once

#include <memory>
#include <string>

#include <vexa/gpu/CLContext.h>
#include <vexa/gpu/TiledProcessor.h>

namespace riri {

// Base of the OpenCL processors: the context it was made for and a device tile buffer.
class TiledProcessorCL : public TiledProcessor {
public:
    struct kernel_info_t {
        std::string source;
        int32_t localWidth = 0;
        int32_t localHeight = 0;
    };

    explicit TiledProcessorCL(std::shared_ptr<vexa::CLContext> c) : context(std::move(c)) {}

    // Default: 2048 x 2048 tiles and a read-write tile buffer of that many floats.
    virtual void initDataCL();
    virtual void releaseDataCL() { tileBuffer.release(); }

    // The context's cached kernel "process" of info.source; "Cannot init OpenCL device" when
    // the device cannot run it with the local size asked for.
    std::shared_ptr<vexa::CLKernel> createKernel(const kernel_info_t& info);

    std::shared_ptr<vexa::CLContext> context;
    vexa::CLContext::mem_t tileBuffer;
};

// n rounded up to a multiple of m.
inline size_t roundUp(size_t n, size_t m) { return (n + m - 1) / m * m; }

}  // namespace riri
