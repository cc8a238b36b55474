#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Darkens or lightens the picture outside a soft-edged ellipse or rounded rectangle around a
// movable centre, optionally brightening its inside. The shape follows the crop, or in crop
// mode the uncropped picture, a straightened crop included.
class VignetteEffect : public Effect {
public:
    VignetteEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
