#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Flattens large uniform areas (a sky, a wall) and leaves texture alone: a softened copy is
// mixed over the input through a feathered mask of the groups of similar luminance of at
// least 2000 pixels. Sizes and radii are in pixels of the region processed.
class SmoothAreaEffect : public DescribedEffect<SmoothAreaEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
