#pragma once

#include <array>
#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Smooths flat areas and keeps edges: the self-guided filter twice at fine radii ("Smooth")
// and once at a coarse one ("Boost"), the radii fractions of the picture's width, mixed over
// the input by "Amount".
class SmartBlurEffect : public DescribedEffect<SmartBlurEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    // The three filter radii for an input inputWidth wide showing 1 / scale of the picture's width.
    static std::array<float, 3> radii(float inputWidth, float scale);
};

}  // namespace vexa
