#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Keeps a disc around a chosen point sharp and blurs increasingly with the distance from it,
// with the fade, highlight lift and markers of the gradient blur.
class FocusBlurFastEffect : public DescribedEffect<FocusBlurFastEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
