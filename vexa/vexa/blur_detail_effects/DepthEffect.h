#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// The depth look: a blur of the region with its vividness, brightness and warmth changed, the
// sharp region laid over it, shadows brightened again by a smart-tone gain ("Shadows
// Repair"), mixed over the input by "Amount". The gain map and the overlay image it is
// measured against come from the layer input and are kept per region, size and blur radius.
class DepthEffect : public DescribedEffect<DepthEffect> {
public:
    struct cached_t {
        std::shared_ptr<ImageDataF> gainMap;
        std::shared_ptr<ImageData> overlayImage;
    };
    using MapsCache = Cache<cached_t, ImageCacheKey, 5>;

    DepthEffect();
    ~DepthEffect() override;

    void clearCache() override;
    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();
    Rect getInRectForOutRect(Rect rect) const override;
    Rect getOutRectForInRect(Rect rect) const override;

    const MapsCache& cache() const { return *mapsCache; }
    // How many times the maps have been computed since construction.
    int mapsComputed() const { return computed->load(); }

private:
    std::unique_ptr<MapsCache> mapsCache;
    // Shared with running tasks, which may outlive a call that threw.
    std::shared_ptr<std::atomic<int>> computed = std::make_shared<std::atomic<int>>(0);
};

}  // namespace vexa
