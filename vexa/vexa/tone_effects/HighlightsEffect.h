#pragma once

#include <memory>
#include <vector>

#include <vexa/image/ResultCache.h>
#include <vexa/effects/EffectDescription.h>
#include <vexa/camera_profiles/BaseImageDevelop.h>

namespace vexa {

// Recovers or lifts highlights and shadows by two signed amounts. The working picture of a
// region is developed once with full-strength highlight and shadow steps in both directions
// and kept as multiplier maps; a slider move only blends towards them.
class HighlightsEffect : public DescribedEffect<HighlightsEffect> {
public:
    class HighlightsShadowsDevelop : public BaseImageDevelop {
    public:
        // Per-channel multipliers of the highlight step at +1 and -1.
        struct cached_t {
            ImageDataPtrConst positiveMap;
            ImageDataPtrConst negativeMap;
        };
        // Luma multipliers of the shadow step at +1 and -1.
        struct cached_gray_t {
            std::shared_ptr<const _ImageData<float>> positiveMap;
            std::shared_ptr<const _ImageData<float>> negativeMap;
        };

        HighlightsShadowsDevelop();
        ~HighlightsShadowsDevelop();

        // Blends `output`, which holds a copy of `working` on entry, by the amounts in `params`
        // (highlightsExt, shadowsExt). Input, output and working picture share one size; the
        // reference's peak scales the highlight step; `rect` only keys the caches.
        void develop(const ImageDataPtrConst& input, const ImageDataPtr& output, const ImageDataPtrConst& working,
                     const ImageDataPtrConst& reference, const Rect& rect, float scale, bool useCache);

        std::unique_ptr<Cache<cached_gray_t, ImageCacheKey, 5>> shadowsCache;
        std::unique_ptr<Cache<cached_t, ImageCacheKey, 5>> highlightsCache;
    };

    static const EffectDescription& description();
    HighlightsEffect();
    ~HighlightsEffect() override;

    void clearCache() override;
    bool processImage(EffectCallContext& ctx) override;

    const HighlightsShadowsDevelop& highlightsShadows() const { return highlightsShadowsDevelop; }

private:
    HighlightsShadowsDevelop highlightsShadowsDevelop;
};

}  // namespace vexa
