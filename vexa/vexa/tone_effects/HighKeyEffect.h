#pragma once

#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// The high-key look: blacks, contrast and saturation reshaped, dark regions lifted by a gain
// from a smoothed luma base, a fixed high-key tone curve and a soft glow, blended by "Amount".
// Each of its five tone curves depends on one value and is rebuilt only when that value changes.
class HighKeyEffect : public DescribedEffect<HighKeyEffect> {
public:
    HighKeyEffect();
    ~HighKeyEffect() override;

    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();

    // How many curves were built so far; for checking that unchanged values reuse theirs.
    int curveBuilds() const { return builds_->load(); }

private:
    std::unique_ptr<CacheCurve> standardCurveCache;
    std::unique_ptr<CacheCurve> gainCurveCache;
    std::unique_ptr<CacheCurve> contrastCurveCache;
    std::unique_ptr<CacheCurve> glowContrastCurveCache;
    std::unique_ptr<CacheCurve> blacksCurveCache;
    std::shared_ptr<std::atomic<int>> builds_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace vexa
