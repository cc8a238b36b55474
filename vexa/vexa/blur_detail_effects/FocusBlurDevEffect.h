#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Keeps an elliptical focus area sharp and blurs the rest progressively: the disc or Gaussian
// kernel's radius grows from 0 at the inner edge of the area to "Amount" at the outer one.
class FocusBlurDevEffect : public Effect {
public:
    FocusBlurDevEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
