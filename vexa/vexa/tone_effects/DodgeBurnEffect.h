#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Carries the dodge-and-burn stroke settings and reports them; the picture passes through.
class DodgeBurnEffect : public Effect {
public:
    DodgeBurnEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
