#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Keeps a straight band through a chosen point at a chosen angle sharp and blurs outward from
// it, with darkening of the blurred areas, a lift of their highlights and position markers.
class GradientBlurEffect : public Effect {
public:
    GradientBlurEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
