#pragma once

#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Multiplicative luminance sharpening against a Gaussian blur, bent by a dehalo curve and
// weighted by an edge mask of the layer input. The mask depends only on the region, so it is
// kept per region; a slider move re-runs the blur and one pass.
class SharpenEffect : public DescribedEffect<SharpenEffect> {
public:
    using MaskCache = Cache<std::shared_ptr<const ImageDataF>, ImageCacheKey, 5>;

    static const EffectDescription& description();
    SharpenEffect();
    ~SharpenEffect() override;

    void clearCache() override;
    bool processImage(EffectCallContext& ctx) override;

    const MaskCache& cache() const { return *maskCache; }
    // How many edge masks this effect has built; for tests and benchmarks.
    int maskBuilds() const { return builds->load(); }
    // The blur radius the last call used.
    float lastRadius() const { return radius; }

private:
    std::unique_ptr<MaskCache> maskCache;
    std::shared_ptr<std::atomic<int>> builds = std::make_shared<std::atomic<int>>(0);
    float radius = 0.0f;
};

}  // namespace vexa
