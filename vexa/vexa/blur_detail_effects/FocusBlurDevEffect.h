#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Keeps an elliptical focus area sharp and blurs the rest progressively: the disc or Gaussian
// kernel's radius grows from 0 at the inner edge of the area to "Amount" at the outer one.
class FocusBlurDevEffect : public DescribedEffect<FocusBlurDevEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
