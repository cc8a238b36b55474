#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// A graduated neutral-density filter: a line at an adjustable pivot and angle splits the canvas
// (the layer's image, or its crop) into a top and a bottom side, each with its own exposure
// factor, blended linearly across a band around the line. Geometry is measured on the canvas,
// so the line stays put whatever region or scale is rendered.
class ToolGraduatedNaturalDensityEffect : public DescribedEffect<ToolGraduatedNaturalDensityEffect> {
public:
    static const EffectDescription& description();
    ~ToolGraduatedNaturalDensityEffect() override = default;

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
