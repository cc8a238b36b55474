#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Brightens or darkens every channel through the power curve 1 - (1 - x)^k, sampled off the
// calling thread and kept for the last value asked for; the part above 1 passes through.
class PhotoshopBrightnessEffect : public DescribedEffect<PhotoshopBrightnessEffect> {
public:
    static const EffectDescription& description();
    PhotoshopBrightnessEffect();
    ~PhotoshopBrightnessEffect() override;

    bool processImage(EffectCallContext& ctx) override;

    // The curve for a mapped brightness b in [-1, 1].
    static float curveValue(float b, float x);

    int curveBuilds() const { return builds->load(); }

private:
    std::unique_ptr<CacheCurve> curveCache;
    std::shared_ptr<std::atomic<int>> builds = std::make_shared<std::atomic<int>>(0);
};

}  // namespace vexa
