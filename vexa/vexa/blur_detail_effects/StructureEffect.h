#pragma once

#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Adds a signed multiple of the layer input's detail (the layer input minus its guided-filter
// smoothing) to the input, scaled by how the two luminances compare. The smoothing is kept per
// region, size, Softness and Boost, so an Amount change costs one pass.
class StructureEffect : public DescribedEffect<StructureEffect> {
public:
    using SmoothingCache = Cache<ImageDataPtrConst, ImageCacheKey, 5>;

    static const EffectDescription& description();
    StructureEffect();
    ~StructureEffect() override;

    void clearCache() override;
    bool processImage(EffectCallContext& ctx) override;

    const SmoothingCache& cache() const { return *smoothingCache; }

private:
    std::unique_ptr<SmoothingCache> smoothingCache;
};

}  // namespace vexa
