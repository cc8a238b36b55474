#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Block-matching denoise of the red, green and blue planes, matched on the luma of a
// guided-filtered copy. Parameter "Fine" (0..100) sets the strength.
class DenoiseEffect : public DescribedEffect<DenoiseEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
