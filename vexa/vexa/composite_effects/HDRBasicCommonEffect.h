#pragma once

#include <vexa/effects/EffectDescription.h>
#include <vexa/effects/EffectsArray.h>

namespace vexa {

// The adjustments of a freshly merged HDR picture as one effect: exposure, contrast, smart
// tone, highlights and shadows, black and white points, then white balance.
class HDRBasicCommonEffect : public DescribedEffect<HDRBasicCommonEffect, EffectsArray<6>> {
public:
    HDRBasicCommonEffect();
    // The children's rows, in chain order.
    static const EffectDescription& description();
};

}  // namespace vexa
