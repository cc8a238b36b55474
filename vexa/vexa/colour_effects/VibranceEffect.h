#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <vexa/color/lut/BakedColourTable.h>
#include <vexa/effects/EffectDescription.h>
#include <vexa/gpu/PerPixelOCL.h>

namespace vexa {

// Saturates weak colours more than strong ones and red-dominant (skin) colours less, keeping
// each colour's linear luminance; the per-colour work is baked into a 33-point table.
class VibranceEffect : public DescribedEffect<VibranceEffect> {
public:
    VibranceEffect();

    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();

    // The colour function at strength v, for tests and the benchmark's per-pixel reference.
    static PixelRGB<float> vibrance(const PixelRGB<float>& c, float v);
    size_t tableRefills() const { return table.refillCount(); }

    bool usesOpenCL() const { return ocl != nullptr; }
    // The OpenCL tables, for tests: null without the OpenCL road.
    const VibranceOCL* openCLOperator() const { return ocl.get(); }

private:
    BakedColourTable table{33, 1};
    // Made at construction when OpenCL contexts exist and "OpenCLprocessing.enable" is on.
    std::unique_ptr<VibranceOCL> ocl;
    std::mutex oclMutex;
};

}  // namespace vexa
