#pragma once

#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// The contrast S-curve on CIE L* alone: a* and b* stay, so hue and chroma do not shift.
class ContrastLumaEffect : public DescribedEffect<ContrastLumaEffect> {
public:
    static const EffectDescription& description();
    ContrastLumaEffect();
    ~ContrastLumaEffect() override;

    bool processImage(EffectCallContext& ctx) override;

private:
    std::unique_ptr<CacheCurve> curveCache;
};

}  // namespace vexa
