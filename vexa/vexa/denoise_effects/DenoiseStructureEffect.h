#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Flattens ("Amount" below 50) or strengthens (above 50) the coarse structure a large
// self-guided filter removes, per channel; the result is limited to [0, 1].
class DenoiseStructureEffect : public DescribedEffect<DenoiseStructureEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
