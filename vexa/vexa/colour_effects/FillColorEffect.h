#pragma once

#include <optional>
#include <vector>

#include <vexa/effects/EffectDescription.h>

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
class FillColorEffect : public DescribedEffect<FillColorEffect> {
public:
    // Transparent: the preset "none", unconverted (the description's defaults).
    FillColorEffect() = default;
    // A preset outside the six warns and gives "none".
    explicit FillColorEffect(FillColorEffectDefaultParameters preset);
    // R, G, B and A at positions 0 to 3.
    explicit FillColorEffect(std::vector<Parameter> parameters);

    static const EffectDescription& description();
    bool processImage(EffectCallContext& ctx) override;
    // A preset's or a given list's defaults, else the description's.
    std::vector<Parameter> getDefaultParameters() const override;

private:
    std::optional<std::vector<Parameter>> ownDefaults;
};

}  // namespace vexa
