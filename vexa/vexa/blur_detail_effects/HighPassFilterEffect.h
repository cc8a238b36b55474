#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Each channel minus its Gaussian blur, around mid-grey; the radius is a fraction of the
// working width.
class HighPassFilterEffect : public DescribedEffect<HighPassFilterEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
