#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Removes a strong colour cast: white-balances towards 6500 K when the reference (or the
// input) measures outside 5000-9000 K, mixed with the input by "Opacity".
class AutoCTEffect : public Effect {
public:
    AutoCTEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
