#pragma once

#include <vexa/effects/EffectsArray.h>

namespace vexa {

// The adjustments of a freshly merged HDR picture as one effect: exposure, contrast, smart
// tone, highlights and shadows, black and white points, then white balance.
class HDRBasicCommonEffect : public EffectsArray<6> {
public:
    HDRBasicCommonEffect();
};

}  // namespace vexa
