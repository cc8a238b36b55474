#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

class TetrahedralLUTMapper;

// Full-strength exposure factors per 60-degree hue sector from red: towards the chosen hue
// and towards its opposite.
extern const float channel_limit_pos[6];
extern const float channel_limit_neg[6];

// Raises the contrast between a chosen hue and its opposite, through a 33-point colour table
// rebuilt only when the parameters change.
class ContrastColorRangeEffect : public DescribedEffect<ContrastColorRangeEffect> {
public:
    ContrastColorRangeEffect();
    ~ContrastColorRangeEffect() override;

    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();

    // Every channel through apply_exposure(channel, factor, scale, pivot), in parallel.
    void exposure(const PixelRGB<float>* in, PixelRGB<float>* out, int width, int height, float factor, float scale,
                  float pivot) const;
    // The shaped exposure multiplier of a colour (H in degrees, S, L) for hue h and strength s,
    // with the compression it is applied with.
    static float hueMultiplier(float H, float S, float L, int h, float s, float& compression);
    // The colour transform for hue h, strength s, brightness factor b and contrast factor k.
    static PixelRGB<float> colourFunction(PixelRGB<float> p, int h, float s, float b, float k);
    // How many times the table was built; for checking that equal parameters reuse it.
    int tableBuilds() const { return builds_; }

private:
    struct Locks {
        std::mutex paramLock;
        std::mutex lutLock;
    };
    int32_t lutSize = 33;
    std::shared_ptr<TetrahedralLUTMapper> lutMapper;
    std::vector<float> lutParams;
    std::unique_ptr<Locks> locks;
    int builds_ = 0;
};

}  // namespace vexa
