#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Stretches the luma between the robust black and white points of the picture (or of the
// call's reference); chroma passes unchanged.
class ContrastAutoEffect : public Effect {
public:
    ContrastAutoEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
