#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Tones with a top and a bottom colour by soft light along a straight, rotated gradient with a
// linear band between them. The gradient is placed in the layer's whole frame (from the
// transform settings), so previews of part of the picture or at reduced size match the render.
class BiColorEffect : public Effect {
public:
    BiColorEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
