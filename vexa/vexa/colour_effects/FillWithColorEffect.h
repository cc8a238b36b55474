#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Blends towards a colour given in percent ("Red", "Green", "Blue") by "Amount".
class FillWithColorEffect : public Effect {
public:
    FillWithColorEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
