#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Re-balances a developed raw from the white its parameters start from (the as-shot white
// balance of the parameters context's image, else 6500 K and tint 0) to the chosen one, by a
// von Kries scaling of the CAT02 cone responses. Works on any RGB float picture.
class RawWhiteBalanceEffect : public Effect {
public:
    RawWhiteBalanceEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
