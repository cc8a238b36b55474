#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Flattens ("Amount" below 50) or strengthens (above 50) the coarse structure a large
// self-guided filter removes, per channel; the result is limited to [0, 1].
class DenoiseStructureEffect : public Effect {
public:
    DenoiseStructureEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
