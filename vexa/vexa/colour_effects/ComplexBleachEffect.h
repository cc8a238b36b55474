#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <vexa/color/lut/BakedColourTable.h>
#include <vexa/image/ResultCache.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Bleach-bypass look: less saturation, a brightness curve and a strong overlay of the picture
// with its own luma, baked into a table, plus a local-contrast gain from a filtered luminance
// map. The maps depend on the picture, so they are computed per region off the calling thread
// and kept for the last five regions.
class ComplexBleachEffect : public DescribedEffect<ComplexBleachEffect> {
public:
    struct cached_t {
        std::shared_ptr<ImageDataF> luminance;
    };

    static const EffectDescription& description();
    ComplexBleachEffect();
    ~ComplexBleachEffect() override;

    bool processImage(EffectCallContext& ctx) override;

    // Raises the local contrast of a luminance plane in place.
    static void applyLuminanceFilter(float* plane, int width, int height, float scale);
    // The fingerprint of a reference picture that decides when the stored maps are stale.
    static uint64_t referenceHashOf(const ImageData& image);
    // The colour part alone, for a colour of the unit cube.
    static PixelRGB<float> bleachColour(const PixelRGB<float>& c, float B, float S, float contrast);

    size_t tableRefills() const { return table.refillCount(); }
    int luminanceComputations() const { return luminanceRuns->load(); }

private:
    BakedColourTable table{33, 4};
    std::mutex cacheMutex;  // guards referenceHash
    uint64_t referenceHash = 0;
    std::unique_ptr<Cache<cached_t, ImageCacheKey, 5>> luminanceCache;
    // Shared with running tasks, which may outlive a call that stopped waiting.
    std::shared_ptr<std::atomic<int>> luminanceRuns = std::make_shared<std::atomic<int>>(0);
};

}  // namespace vexa
