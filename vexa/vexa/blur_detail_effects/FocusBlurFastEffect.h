#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Keeps a disc around a chosen point sharp and blurs increasingly with the distance from it,
// with the fade, highlight lift and markers of the gradient blur.
class FocusBlurFastEffect : public Effect {
public:
    FocusBlurFastEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
