#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// The first-generation grain: normal noise from a generator seeded with a constant and advanced
// to each pixel's position in the full-size image, softened, optionally given contrast, laid
// over the picture in sRGB by hard light and softened once more. Nothing is cached: the noise
// of a region costs as many draws as there are full-size pixels before its last row.
class GrainEffect : public DescribedEffect<GrainEffect> {
public:
    static const EffectDescription& description();
    ~GrainEffect() override;

    bool processImage(EffectCallContext& ctx) override;

    // Fills the effect's own mask with width x height deviates of spread sigma from a seed of
    // the system's random device. The rendering does not use it.
    void generateMask(int32_t width, int32_t height, float sigma);
    const std::shared_ptr<float[]>& mask() const { return mask_; }
    int32_t maskSize() const { return maskSize_; }

    // The unblurred noise of the region (x0, y0, W, H) of an image fullWidth wide, row-major,
    // each value clamped to [0, 1]: deviate number k belongs to pixel (k mod fullWidth,
    // k div fullWidth).
    static void generateNoise(float* plane, int x0, int y0, int W, int H, int fullWidth, double sigma);
    // A softened noise value after the contrast step of the Roughness parameter value (applied
    // only above Roughness 2).
    static float shapeGrain(float g, float roughness);

private:
    std::shared_ptr<float[]> mask_;
    int32_t maskSize_ = 0;
};

}  // namespace vexa
