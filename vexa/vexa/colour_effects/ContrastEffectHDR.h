#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// An S-shaped power curve about mid-grey for HDR data: 0, 1/2 and 1 stay put and the part of
// a channel outside [0, 1] passes through.
class ContrastEffectHDR : public DescribedEffect<ContrastEffectHDR> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
