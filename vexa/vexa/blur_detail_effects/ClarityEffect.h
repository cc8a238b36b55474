#pragma once

#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/Effect.h>

namespace vexa {

// Local contrast: each channel overlaid with the layer input's high-pass luminance, weighted by
// a smooth map of where that high-pass is moderate, so strong edges keep no halo. Both planes
// are kept per region and size.
class ClarityEffect : public Effect {
public:
    struct cached_t {
        std::shared_ptr<const ImageDataF> highPass;
        std::shared_ptr<const ImageDataF> weight;
    };
    using PlaneCache = Cache<cached_t, ImageCacheKey, 5>;

    ClarityEffect();
    ~ClarityEffect() override;

    void clearCache() override;
    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;

    const PlaneCache& cache() const { return *planeCache; }

private:
    std::unique_ptr<PlaneCache> planeCache;
};

}  // namespace vexa
