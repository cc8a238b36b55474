#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/EffectDescription.h>
#include <vexa/camera_profiles/RawImageDevelop.h>

namespace vexa {

// The denoised working copies of a raw layer, by region, working size and denoise strengths.
using RawDenoiseCache = Cache<ImageDataPtr, ImageCacheKey, 5>;

// Develops a raw layer's demosaiced camera-space region into the working space. A source
// without a camera profile, or one holding an HDR merge, passes through. While the source still
// shows the camera's embedded preview, the basic develop composite stands in with the values
// mapped onto its sliders. Otherwise: an optional cached Laplacian denoise, the camera profile
// named by the "Texture" parameter's data (a custom ".dcp" path, or none for the camera's own),
// then white balance, exposure, highlights, shadows, tone and contrast.
class RawDevelopEffect : public DescribedEffect<RawDevelopEffect> {
public:
    static const EffectDescription& description();
    RawDevelopEffect();
    ~RawDevelopEffect() override;

    void clearCache() override;
    bool processImage(EffectCallContext& ctx) override;
    // The description's rows with the as-shot white of the parameters context's image.
    std::vector<Parameter> getDefaultParameters() const override;
    bool isNeedProcessing() const override { return true; }

    // The slider value of the develop composite's "Temperature" for a kelvin value: logarithmic,
    // lo -> -100, the default -> 0, hi -> +100.
    static float temperaturePercent(float value, float defaultValue, float lo, float hi);

    // Denoise runs started by any effect of this kind since the process began.
    static size_t denoiseRuns();
    size_t denoiseCacheSize() const { return denoiseCache->size(); }

private:
    void applyCameraProfile(const ImageMetadata& metadata);

    RawImageDevelop developer;
    // With a custom profile, the shot's camera neutral lands at another temperature and tint
    // than under the camera's own profile: the sliders' as-shot values move by this much (in
    // mired and tint) so that the as-shot setting keeps the shot's neutral.
    float customMiredShift_ = 0.0f;
    float customTintShift_ = 0.0f;
    std::unique_ptr<RawDenoiseCache> denoiseCache;
    std::shared_ptr<Effect> commonEffect;
};

// The denoise strengths of the "Denoise_..." sliders; no denoise at luminosity 0.
struct RawDenoiseStrengths {
    float luminosity = 0.0f;
    float colour = 0.0f;
    float amount = 0.0f;
    float boost = 0.0f;
};
RawDenoiseStrengths rawDenoiseStrengths(const std::vector<Parameter>& parameters);

// Denoise of the gamma-encoded picture through the cache (disabled: computed and kept nowhere);
// the result for the region, size and strengths of the call.
ImageDataPtr denoiseRawWorkingCopy(RawDenoiseCache& cache, bool useCache, const ImageDataPtr& working, const Rect& roi,
                                   const RawDenoiseStrengths& strengths, float scale);

}  // namespace vexa
