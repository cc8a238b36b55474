#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Denoises the luma of the detail layer left by a heavy guided and box smoothing, keeping its
// chroma, then adds the smooth base back. Parameter "Coarse" (0..100) sets the strength.
class DenoiseCoarseEffect : public Effect {
public:
    DenoiseCoarseEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
