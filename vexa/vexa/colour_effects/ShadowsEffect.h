#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Brightens or darkens the dark parts: exposure changed by how dark a pixel's blurred
// neighbourhood is, the local detail of that result strongly amplified against an
// edge-preserving smoothing of it, blended in through a soft mask of the shadows.
class ShadowsEffect : public DescribedEffect<ShadowsEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    // The blur radius for an input width and processing scale.
    static int blurRadius(int width, float scale);
};

}  // namespace vexa
