#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Stretches the luma between the robust black and white points of the picture (or of the
// call's reference); chroma passes unchanged.
class ContrastAutoEffect : public DescribedEffect<ContrastAutoEffect> {
public:
    static const EffectDescription& description();
    ContrastAutoEffect();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
