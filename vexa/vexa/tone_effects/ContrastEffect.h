#pragma once

#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// An S-curve about mid-grey on each of red, green and blue. The curve is kept for the last
// value, so renders at one slider position sample it once.
class ContrastEffect : public DescribedEffect<ContrastEffect> {
public:
    static const EffectDescription& description();
    ContrastEffect();
    ~ContrastEffect() override;

    bool processImage(EffectCallContext& ctx) override;

private:
    std::unique_ptr<CacheCurve> curveCache;
};

// The contrast curve for c in [-1, 1] sampled over [0, 1]: 0, 0.5 and 1 stay where they are,
// and the slope at mid-grey is 1 + c for c > 0, 1 / (1 - c) otherwise. Beyond 1 it stays at 1.
std::shared_ptr<const zaze::curve_t> makeContrastCurve(float c);

}  // namespace vexa
