#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Carries the dodge-and-burn stroke settings and reports them; the picture passes through.
class DodgeBurnEffect : public DescribedEffect<DodgeBurnEffect> {
public:
    static const EffectDescription& description();
    DodgeBurnEffect();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
