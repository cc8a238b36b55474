#pragma once

#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Local contrast: each channel overlaid with the layer input's high-pass luminance, weighted by
// a smooth map of where that high-pass is moderate, so strong edges keep no halo. Both planes
// are kept per region and size.
class ClarityEffect : public DescribedEffect<ClarityEffect> {
public:
    struct cached_t {
        std::shared_ptr<const ImageDataF> highPass;
        std::shared_ptr<const ImageDataF> weight;
    };
    using PlaneCache = Cache<cached_t, ImageCacheKey, 5>;

    static const EffectDescription& description();
    ClarityEffect();
    ~ClarityEffect() override;

    void clearCache() override;
    bool processImage(EffectCallContext& ctx) override;

    const PlaneCache& cache() const { return *planeCache; }

private:
    std::unique_ptr<PlaneCache> planeCache;
};

}  // namespace vexa
