#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <vexa/effects/EffectDescription.h>
#include <vexa/gpu/PerPixelOCL.h>

namespace vexa {

// Moves every channel away from (or towards) the pixel's grey value by one common factor.
class SaturationEffect : public DescribedEffect<SaturationEffect> {
public:
    SaturationEffect();

    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();
    bool usesOpenCL() const { return ocl != nullptr; }

private:
    // Made at construction when OpenCL contexts exist and "OpenCLprocessing.enable" is on; an
    // OpenCL error then ends the render, there is no CPU fallback.
    std::unique_ptr<SaturationPPOCL> ocl;
    std::mutex oclMutex;
};

}  // namespace vexa
