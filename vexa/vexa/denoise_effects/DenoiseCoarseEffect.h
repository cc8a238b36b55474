#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Denoises the luma of the detail layer left by a heavy guided and box smoothing, keeping its
// chroma, then adds the smooth base back. Parameter "Coarse" (0..100) sets the strength.
class DenoiseCoarseEffect : public DescribedEffect<DenoiseCoarseEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
