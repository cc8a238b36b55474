#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Darkens or lightens toward the corners by an exposure change weighted by a power of the
// distance from the picture's centre. Uses no lens data and no view transform.
class LensVignetteEffect : public Effect {
public:
    LensVignetteEffect();
    ~LensVignetteEffect() override = default;

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
