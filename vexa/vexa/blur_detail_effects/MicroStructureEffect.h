#pragma once

#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Fine texture: the input times a gain map built from the layer input's luminance (fine detail
// against an edge-preserving smoothing, amplified near black, mid-grey and white, held back at
// strong edges, fading out towards white). The map is kept per region, size and Softness.
class MicroStructureEffect : public DescribedEffect<MicroStructureEffect> {
public:
    using GainCache = Cache<std::shared_ptr<const ImageDataF>, ImageCacheKey, 5>;

    static const EffectDescription& description();
    MicroStructureEffect();
    ~MicroStructureEffect() override;

    void clearCache() override;
    bool processImage(EffectCallContext& ctx) override;

    const GainCache& cache() const { return *gainCache; }
    // The spatial sigma of the smoothing the last call asked for.
    float lastSigma() const { return sigma; }

private:
    std::unique_ptr<GainCache> gainCache;
    float sigma = 0.0f;
};

}  // namespace vexa
