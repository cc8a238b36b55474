#pragma once

#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/Effect.h>

namespace vexa {

// The contrast S-curve on CIE L* alone: a* and b* stay, so hue and chroma do not shift.
class ContrastLumaEffect : public Effect {
public:
    ContrastLumaEffect();
    ~ContrastLumaEffect() override;

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;

private:
    std::unique_ptr<CacheCurve> curveCache;
};

}  // namespace vexa
