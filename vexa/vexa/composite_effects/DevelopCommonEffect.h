#pragma once

#include <vexa/effects/EffectDescription.h>
#include <vexa/effects/EffectsArray.h>

namespace vexa {

// The basic develop adjustments as one effect: white balance, exposure, highlights and
// shadows, smart tone and contrast, in that order.
class DevelopCommonEffect : public DescribedEffect<DevelopCommonEffect, EffectsArray<5>> {
public:
    DevelopCommonEffect();
    // The children's rows, in chain order.
    static const EffectDescription& description();
};

}  // namespace vexa
