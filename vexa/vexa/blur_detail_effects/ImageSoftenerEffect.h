#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// One pass of the self-guided filter, its radius a fraction of the region's short side and its
// epsilon the user's, mixed over the input by "Amount".
class ImageSoftenerEffect : public Effect {
public:
    ImageSoftenerEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;

    // The filter radius for the mapped Radius rr on a region whose short side is shortSide.
    static int filterRadius(float rr, int shortSide);
};

}  // namespace vexa
