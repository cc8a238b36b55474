#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Structure on the input alone: blends towards a guided-filter smoothing (negative Amount) or
// overlays the red channel's high-pass on every channel (positive Amount). Filters every call.
class StructureHDREffect : public DescribedEffect<StructureHDREffect> {
public:
    static const EffectDescription& description();
    ~StructureHDREffect() override;

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
