#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// One switch: up gives the colour negative, down turns every hue by half a turn keeping the
// HSL lightness, the middle leaves the picture alone.
class ColorsInversionEffect : public DescribedEffect<ColorsInversionEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    static PixelRGB<float> invertHue(const PixelRGB<float>& c);
};

}  // namespace vexa
