#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Blends towards a colour given in percent ("Red", "Green", "Blue") by "Amount".
class FillWithColorEffect : public DescribedEffect<FillWithColorEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
