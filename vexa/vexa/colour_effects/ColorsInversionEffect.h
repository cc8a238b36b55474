#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// One switch: up gives the colour negative, down turns every hue by half a turn keeping the
// HSL lightness, the middle leaves the picture alone.
class ColorsInversionEffect : public Effect {
public:
    ColorsInversionEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;

    static PixelRGB<float> invertHue(const PixelRGB<float>& c);
};

}  // namespace vexa
