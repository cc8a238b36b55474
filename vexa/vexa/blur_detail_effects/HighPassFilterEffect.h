#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Each channel minus its Gaussian blur, around mid-grey; the radius is a fraction of the
// working width.
class HighPassFilterEffect : public Effect {
public:
    HighPassFilterEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
