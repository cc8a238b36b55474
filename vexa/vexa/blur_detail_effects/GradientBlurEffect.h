#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Keeps a straight band through a chosen point at a chosen angle sharp and blurs outward from
// it, with darkening of the blurred areas, a lift of their highlights and position markers.
class GradientBlurEffect : public DescribedEffect<GradientBlurEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
