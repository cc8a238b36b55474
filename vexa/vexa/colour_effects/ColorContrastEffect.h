#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Raises the contrast of midtones and highlights around fixed pivots, blending three contrast
// curves by Gaussian weights of the pixel's mean level, and rebuilds each pixel from its own
// hue with the saturation and value of the contrasted colour.
class ColorContrastEffect : public DescribedEffect<ColorContrastEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    static PixelRGB<float> contrastColour(float k, const PixelRGB<float>& x);
};

}  // namespace vexa
