#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// A plain unsharp mask on luminance, weighted by an edge mask of the input itself; nothing is
// clamped and nothing is kept between calls.
class ApplyDetailsDEVELOPEffect : public DescribedEffect<ApplyDetailsDEVELOPEffect> {
public:
    static const EffectDescription& description();
    ~ApplyDetailsDEVELOPEffect() override;

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
