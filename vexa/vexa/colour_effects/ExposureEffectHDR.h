#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Exposure of a freshly merged HDR picture through the response tables; the part above 1 is
// carried over untouched.
class ExposureEffectHDR : public Effect {
public:
    ExposureEffectHDR();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
