#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Flattens large uniform areas (a sky, a wall) and leaves texture alone: a softened copy is
// mixed over the input through a feathered mask of the groups of similar luminance of at
// least 2000 pixels. Sizes and radii are in pixels of the region processed.
class SmoothAreaEffect : public Effect {
public:
    SmoothAreaEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
