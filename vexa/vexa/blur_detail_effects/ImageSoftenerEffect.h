#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// One pass of the self-guided filter, its radius a fraction of the region's short side and its
// epsilon the user's, mixed over the input by "Amount".
class ImageSoftenerEffect : public DescribedEffect<ImageSoftenerEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    // The filter radius for the mapped Radius rr on a region whose short side is shortSide.
    static int filterRadius(float rr, int shortSide);
};

}  // namespace vexa
