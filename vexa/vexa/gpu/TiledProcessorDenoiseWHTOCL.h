#pragma once

#include <memory>
#include <vector>

#include <vexa/gpu/ITiledProcessorDenoise.h>
#include <vexa/gpu/TiledProcessorCL.h>

namespace riri {

// The OpenCL processor of the denoise filters: the CPU processor's method with the 8 x 8
// Walsh-Hadamard transform in place of the cosine transform and weight 1 for every estimate.
// The fast variant searches even displacements only and groups 8 blocks instead of 16. Device
// buffers, sized for the largest tile, live from the start to the end of a run.
class TiledProcessorDenoiseWHTOCL : public TiledProcessorCL, public ITiledProcessorDenoise {
public:
    TiledProcessorDenoiseWHTOCL(std::shared_ptr<vexa::CLContext> context, bool fast);
    explicit TiledProcessorDenoiseWHTOCL(std::shared_ptr<vexa::CLContext> context)
        : TiledProcessorDenoiseWHTOCL(std::move(context), false) {}

    void onBeginProcess(vexa::ImageProcessingStatus* s) override;
    std::vector<tile_t> getTiles(int width, int rowBegin, int rowEnd) override;
    void onEndProcess() override;
    void initDataCL() override;
    void releaseDataCL() override;
    void blocksMatch(float unused) override;
    void applyDenoise(float thresholdFactor, float sigma) override;

    // The buffer side of a 2048-pixel tile with its border.
    static constexpr int kLargestBufferSide = 2116;

    bool fast = false;
    vexa::CLContext::mem_t offsetsBuffer;
    vexa::CLContext::mem_t accumulatorBuffer;
    std::shared_ptr<vexa::CLKernel> zeroKernel, matchKernel, stackKernel, aggregateKernel;
};

class TiledProcessorDenoiseWHTFastOCL : public TiledProcessorDenoiseWHTOCL {
public:
    explicit TiledProcessorDenoiseWHTFastOCL(std::shared_ptr<vexa::CLContext> context);
};

}  // namespace riri
