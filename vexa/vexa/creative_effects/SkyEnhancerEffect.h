#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>
#include <vexa/effects/EffectsArray.h>

namespace vexa {

// Deepens the sky with one slider: highlights, polarize, contrast and yellow saturation driven
// from "Amount", the contrast confined to where the highlights step changed most, the whole
// enhancement fading from the top third of the picture to none in the bottom third.
class SkyEnhancerEffect : public DescribedEffect<SkyEnhancerEffect, EffectsArray<4>> {
public:
    SkyEnhancerEffect();

    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();
    // Sets each child's driven parameter to its coefficient times Amount / 100; returns 0.
    int distributeParameters() override;
};

}  // namespace vexa
