/*
 * Provides the OpenCL processors' default device buffer and their kernel lookup with a work-group
 * size check.
 */
#include <vexa/gpu/TiledProcessorCL.h>

#include <stdexcept>

namespace riri {

void TiledProcessorCL::initDataCL() {
    maxTileWidth = maxTileHeight = 2048;
    // One float per pixel of the largest tile, 16 MiB in all, so the tile limits must match it.
    tileBuffer = vexa::CLContext::mem_t(context.get(), size_t(2048) * 2048 * sizeof(float), CL_MEM_READ_WRITE);
}

std::shared_ptr<vexa::CLKernel> TiledProcessorCL::createKernel(const kernel_info_t& info) {
    std::shared_ptr<vexa::CLKernel> k = context->cachedKernelFromSource(info.source, "process");
    if (context->workGroupSizeForKernel(k.get()) < size_t(info.localWidth) * size_t(info.localHeight))
        throw std::runtime_error("Cannot init OpenCL device");
    return k;
}

}  // namespace riri
