#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Removes a strong colour cast: white-balances towards 6500 K when the reference (or the
// input) measures outside 5000-9000 K, mixed with the input by "Opacity".
class AutoCTEffect : public DescribedEffect<AutoCTEffect> {
public:
    static const EffectDescription& description();
    AutoCTEffect();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
