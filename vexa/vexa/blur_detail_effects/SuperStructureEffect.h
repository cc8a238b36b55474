#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// The local Laplacian filter of the input, mixed with the input by Amount.
class SuperStructureEffect : public Effect {
public:
    SuperStructureEffect();
    ~SuperStructureEffect() override;

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
