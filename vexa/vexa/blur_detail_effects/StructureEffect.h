#pragma once

#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/Effect.h>

namespace vexa {

// Adds a signed multiple of the layer input's detail (the layer input minus its guided-filter
// smoothing) to the input, scaled by how the two luminances compare. The smoothing is kept per
// region, size, Softness and Boost, so an Amount change costs one pass.
class StructureEffect : public Effect {
public:
    using SmoothingCache = Cache<ImageDataPtrConst, ImageCacheKey, 5>;

    StructureEffect();
    ~StructureEffect() override;

    void clearCache() override;
    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;

    const SmoothingCache& cache() const { return *smoothingCache; }

private:
    std::unique_ptr<SmoothingCache> smoothingCache;
};

}  // namespace vexa
