#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Brightens or darkens in the exposure domain of the library's response tables rather than by
// scaling values, so that highlights roll off like film instead of clipping.
class ExposureEffect : public DescribedEffect<ExposureEffect> {
public:
    static const EffectDescription& description();
    ExposureEffect();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
