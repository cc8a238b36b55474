#pragma once

#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Smart tone: lifts the dark regions (positive values) or pulls down the bright ones
// (negative values). The working picture of a region is toned once at full strength each way
// and kept as two luma ratio maps; a slider move only blends towards them.
class DynBrightnessEffect : public DescribedEffect<DynBrightnessEffect> {
public:
    struct cached_t {
        std::shared_ptr<const _ImageData<float>> positiveMap;
        std::shared_ptr<const _ImageData<float>> negativeMap;
    };

    static const EffectDescription& description();
    DynBrightnessEffect();
    ~DynBrightnessEffect() override;

    void clearCache() override;
    bool processImage(EffectCallContext& ctx) override;

private:
    std::unique_ptr<Cache<cached_t, ImageCacheKey, 5>> cache;
};

}  // namespace vexa
