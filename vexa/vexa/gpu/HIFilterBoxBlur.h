#pragma once

#include <string>

#include <vexa/gpu/HIFilter.h>
#include <vexa/gpu/TiledProcessorCL.h>
#include <vexa/gpu/TiledProcessor.h>

namespace riri {

// Box mean of a float plane over (2 radius + 1)^2 squares, edges mirrored. Not among the
// start-up filters: a user registers it (registerFilter) and runs it. Tiles join without seams
// because the border defaults to the radius.
class HIFilterBoxBlur : public HIFilter {
public:
    class IBaseProcessor {
    public:
        virtual ~IBaseProcessor() = default;
        // Blur the current tile buffer in place.
        virtual void applyBoxBlur(int radius) = 0;
    };

    class CPU : public TiledProcessor, public IBaseProcessor {
    public:
        CPU() { name = "BoxBlurCPU"; }
        void applyBoxBlur(int radius) override;
    };

    // The CPU variant's mean on the device; the radius goes to the kernel as an argument, and
    // the device buffers live from the start to the end of a run.
    class OCL : public TiledProcessorCL, public IBaseProcessor {
    public:
        explicit OCL(std::shared_ptr<vexa::CLContext> context);
        void onBeginProcess(vexa::ImageProcessingStatus* s) override;
        void onEndProcess() override;
        void initDataCL() override;
        void releaseDataCL() override;
        void applyBoxBlur(int radius) override;

        std::shared_ptr<vexa::CLKernel> kernel;
        vexa::CLContext::mem_t outputBuffer;
    };

    HIFilterBoxBlur(const float* src, float* dst, int width, int height, int radius);

    std::string name() const override { return "HIFilterBoxBlur"; }
    void processTile(TiledProcessor::tile_t& tile, TiledProcessor* processor) override;

    // One OpenCL processor per context and the CPU processor under the filter's name; both
    // kinds share the rows of a run.
    static void registerFilter();

    const float* src;
    float* dst;
    int radius;
};

}  // namespace riri
