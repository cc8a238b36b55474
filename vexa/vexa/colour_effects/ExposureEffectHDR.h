#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Exposure of a freshly merged HDR picture through the response tables; the part above 1 is
// carried over untouched.
class ExposureEffectHDR : public DescribedEffect<ExposureEffectHDR> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
