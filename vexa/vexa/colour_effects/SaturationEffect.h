#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Moves every channel away from (or towards) the pixel's grey value by one common factor.
class SaturationEffect : public Effect {
public:
    SaturationEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
