#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// One clone step as an effect: renders the layer's full-size source shifted by the vector from
// the clone point to the stamp point (all in percent of the picture), replacing every output
// pixel. Where the shift would read outside the picture the unshifted source shows. Earlier
// effects of the layer do not reach the cloned pixels.
class CloneAndStampEffect : public DescribedEffect<CloneAndStampEffect> {
public:
    static const EffectDescription& description();
    ~CloneAndStampEffect() override = default;

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
