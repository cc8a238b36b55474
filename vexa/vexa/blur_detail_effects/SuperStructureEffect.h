#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// The local Laplacian filter of the input, mixed with the input by Amount.
class SuperStructureEffect : public DescribedEffect<SuperStructureEffect> {
public:
    static const EffectDescription& description();
    ~SuperStructureEffect() override;

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
