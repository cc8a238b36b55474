#pragma once

#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Small, medium and large detail of the layer input's luminance scaled separately, drawn
// towards neutral in highlights and limited by an edge mask; the luminance ratio recolours
// the input below 1. The decomposition is kept per region and size.
class DetailsEffect : public DescribedEffect<DetailsEffect> {
public:
    struct cached_t {
        std::shared_ptr<const ImageDataF> levels[4];
        std::shared_ptr<const ImageDataF> edgeMask;
    };
    using LevelsCache = Cache<cached_t, ImageCacheKey, 5>;

    static const EffectDescription& description();
    DetailsEffect();
    ~DetailsEffect() override;

    void clearCache() override;
    bool processImage(EffectCallContext& ctx) override;

    const LevelsCache& cache() const { return *levelsCache; }

private:
    std::unique_ptr<LevelsCache> levelsCache;
};

}  // namespace vexa
