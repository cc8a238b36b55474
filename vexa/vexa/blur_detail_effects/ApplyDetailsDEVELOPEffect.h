#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// A plain unsharp mask on luminance, weighted by an edge mask of the input itself; nothing is
// clamped and nothing is kept between calls.
class ApplyDetailsDEVELOPEffect : public Effect {
public:
    ApplyDetailsDEVELOPEffect();
    ~ApplyDetailsDEVELOPEffect() override;

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
