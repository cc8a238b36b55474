#pragma once

#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/Effect.h>

namespace vexa {

// Smart tone: lifts the dark regions (positive values) or pulls down the bright ones
// (negative values). The working picture of a region is toned once at full strength each way
// and kept as two luma ratio maps; a slider move only blends towards them.
class DynBrightnessEffect : public Effect {
public:
    struct cached_t {
        std::shared_ptr<const _ImageData<float>> positiveMap;
        std::shared_ptr<const _ImageData<float>> negativeMap;
    };

    DynBrightnessEffect();
    ~DynBrightnessEffect() override;

    void clearCache() override;
    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;

private:
    std::unique_ptr<Cache<cached_t, ImageCacheKey, 5>> cache;
};

}  // namespace vexa
