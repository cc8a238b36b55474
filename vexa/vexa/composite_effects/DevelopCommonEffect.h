#pragma once

#include <vexa/effects/EffectsArray.h>

namespace vexa {

// The basic develop adjustments as one effect: white balance, exposure, highlights and
// shadows, smart tone and contrast, in that order.
class DevelopCommonEffect : public EffectsArray<5> {
public:
    DevelopCommonEffect();
};

}  // namespace vexa
