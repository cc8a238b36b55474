#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Smooths ("Amount" below 0) or strengthens (above 0) fine luma detail inside an edge mask,
// applied as a ratio to all three channels so hue and saturation stay; "Protection" holds
// bright areas back.
class DenoiseDetailsEffect : public DescribedEffect<DenoiseDetailsEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
