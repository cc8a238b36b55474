#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// The colour presets of the fill: sRGB colours, converted to the working space when a preset
// is chosen. None is the transparent fill the factory makes.
enum FillColorEffectDefaultParameters : int32_t {
    FillColorEffectDefaultParametersBlack = 0,
    FillColorEffectDefaultParametersWhite = 1,
    FillColorEffectDefaultParametersRed = 2,
    FillColorEffectDefaultParametersGreen = 3,
    FillColorEffectDefaultParametersBlue = 4,
    FillColorEffectDefaultParametersNone = 5,
};

// Fills with a working-space colour "R", "G", "B" at opacity "A" (read by position, unmapped).
class FillColorEffect : public Effect {
public:
    // Transparent: the preset "none", unconverted.
    FillColorEffect();
    // A preset outside the six warns and gives "none".
    explicit FillColorEffect(FillColorEffectDefaultParameters preset);
    // R, G, B and A at positions 0 to 3.
    explicit FillColorEffect(std::vector<Parameter> parameters);

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;

private:
    std::vector<Parameter> defaultParameters;
};

}  // namespace vexa
