#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Darkens or lightens the picture outside a soft-edged ellipse or rounded rectangle around a
// movable centre, optionally brightening its inside. The shape follows the crop, or in crop
// mode the uncropped picture, a straightened crop included.
class VignetteEffect : public DescribedEffect<VignetteEffect> {
public:
    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();
};

}  // namespace vexa
