#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Raises the contrast of midtones and highlights around fixed pivots, blending three contrast
// curves by Gaussian weights of the pixel's mean level, and rebuilds each pixel from its own
// hue with the saturation and value of the contrasted colour.
class ColorContrastEffect : public Effect {
public:
    ColorContrastEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;

    static PixelRGB<float> contrastColour(float k, const PixelRGB<float>& x);
};

}  // namespace vexa
