#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Block-matching denoise of the red, green and blue planes, matched on the luma of a
// guided-filtered copy. Parameter "Fine" (0..100) sets the strength.
class DenoiseEffect : public Effect {
public:
    DenoiseEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
