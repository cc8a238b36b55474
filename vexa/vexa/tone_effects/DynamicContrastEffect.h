#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Local contrast by tile-wise equalisation of the HSL lightness: every grid cell of the whole
// picture gets a smoothed cumulative curve, pixels are mapped through the four nearest, bright
// values are renormalised and the shadows lifted. One class serves the plain identifier (a
// single "Boost") and the expert one, which exposes the internal strengths.
class DynamicContrastEffect : public DescribedEffect<DynamicContrastEffect> {
public:
    static const char* const kIdentifier;        // "VEXADynamicContrastEffect"
    static const char* const kExpertIdentifier;  // "VEXAVantixAIExpertEffect"

    explicit DynamicContrastEffect(const std::string& identifier = kIdentifier);
    ~DynamicContrastEffect() override;

    // The plain effect's one slider, and the expert's strengths before it.
    static const EffectDescription& description();
    static const EffectDescription& expertDescription();

    bool processImage(EffectCallContext& ctx) override;
    // The description of the identifier this effect was made for.
    std::vector<Parameter> getDefaultParameters() const override;
    Rect getInRectForOutRect(Rect rect) const override;
    Rect getOutRectForInRect(Rect rect) const override { return getInRectForOutRect(rect); }

    class Implementation;

private:
    std::unique_ptr<Implementation> implementation;
};

class DynamicContrastEffect::Implementation {
public:
    using Curves = std::vector<std::vector<float>>;

    // Tile curves and the statistics of the source they were computed on. Records only grow:
    // a larger render replaces the contents in place.
    struct cdf_cache_data_t {
        int32_t width = 0, height = 0;
        std::shared_ptr<const Curves> curves;
        float max_l = 1.0f;
        float high_l_ratio = 0.0f;
        std::mutex mutex;
    };
    struct norm_cache_data_t {
        int32_t width = 0, height = 0;
        float divider = 1.0f;
        std::mutex mutex;
    };
    using CdfCache = Cache<std::shared_ptr<cdf_cache_data_t>, std::string, 4>;
    using NormCache = Cache<std::shared_ptr<norm_cache_data_t>, std::string, 4>;

    explicit Implementation(const DynamicContrastEffect& effect) : effect(effect) {}

    bool processImage(EffectCallContext& ctx);
    void getGridSize(int& nx, int& ny, Size full) const;
    Rect getInRectForOutRect(Rect rect) const;

    // Shared by every instance and both identifiers, keyed by a digest of the picture and the
    // strengths.
    static CdfCache& cdf_cache();
    static NormCache& norm_cache();

private:
    Size fullSize(const EffectCallContext* ctx) const;

    const DynamicContrastEffect& effect;
};

}  // namespace vexa
