#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Darkens or lightens toward the corners by an exposure change weighted by a power of the
// distance from the picture's centre. Uses no lens data and no view transform.
class LensVignetteEffect : public DescribedEffect<LensVignetteEffect> {
public:
    static const EffectDescription& description();
    ~LensVignetteEffect() override = default;

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
