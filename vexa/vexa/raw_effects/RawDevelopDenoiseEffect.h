#pragma once

#include <memory>
#include <vector>

#include <vexa/effects/EffectDescription.h>
#include <vexa/raw_effects/RawDevelopEffect.h>

namespace vexa {

// The raw develop effect's denoise step alone: a Laplacian denoise of the gamma-encoded
// picture, cached per region, working size and strengths. Not in the factory. Calls of every
// instance run one at a time.
class RawDevelopDenoiseEffect : public DescribedEffect<RawDevelopDenoiseEffect> {
public:
    RawDevelopDenoiseEffect();
    ~RawDevelopDenoiseEffect() override;

    void clearCache() override;
    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();

    size_t denoiseCacheSize() const { return denoiseCache->size(); }

private:
    std::unique_ptr<RawDenoiseCache> denoiseCache;
};

}  // namespace vexa
