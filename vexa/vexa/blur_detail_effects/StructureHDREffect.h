#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Structure on the input alone: blends towards a guided-filter smoothing (negative Amount) or
// overlays the red channel's high-pass on every channel (positive Amount). Filters every call.
class StructureHDREffect : public Effect {
public:
    StructureHDREffect();
    ~StructureHDREffect() override;

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
