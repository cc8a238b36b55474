#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Smooths ("Amount" below 0) or strengthens (above 0) fine luma detail inside an edge mask,
// applied as a ratio to all three channels so hue and saturation stay; "Protection" holds
// bright areas back.
class DenoiseDetailsEffect : public Effect {
public:
    DenoiseDetailsEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
