#pragma once

#include <memory>

#include <vexa/gpu/ITiledProcessorGrain.h>
#include <vexa/gpu/TiledProcessorCL.h>

namespace riri {

// OpenCL processor of the grain-generating filter; it holds no device memory between tiles.
class TiledProcessorGrainOCL : public TiledProcessorCL, public ITiledProcessorGrain {
public:
    explicit TiledProcessorGrainOCL(std::shared_ptr<vexa::CLContext> context);
    void generateGrain() override;

    std::shared_ptr<vexa::CLKernel> supersampleKernel;
    std::shared_ptr<vexa::CLKernel> pointKernel;
};

// OpenCL processor of the grain-applying filter. Unlike the CPU processor it blends the
// blurred grain without stretching it to the tile's range first. Device buffers live from the
// start to the end of a run, sized for the largest tile.
class TiledProcessorGrainApplyOCL : public TiledProcessorCL, public ITiledProcessorGrainApply {
public:
    explicit TiledProcessorGrainApplyOCL(std::shared_ptr<vexa::CLContext> context);
    void onBeginProcess(vexa::ImageProcessingStatus* s) override;
    void beginTile(tile_t* tile) override;
    void onEndProcess() override;
    void initDataCL() override;
    void releaseDataCL() override;
    void applyGrain() override;

    std::shared_ptr<vexa::CLKernel> gaussKernel, boxKernel, applyKernel;
    vexa::CLContext::mem_t imageMem, grainMem, blurredGrainMem, outputMem, nucleusMem;
    vexa::CLContext::event_list_t imageWriteEvents, grainWriteEvents, readEvents, blurEvents, applyEvents;
};

}  // namespace riri
