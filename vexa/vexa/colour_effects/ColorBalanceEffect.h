#pragma once

#include <vector>

#include <vexa/color/lut/BakedColourTable.h>
#include <vexa/effects/EffectDescription.h>

typedef void* cmsHTRANSFORM;

namespace vexa {

// Shifts shadows, midtones and highlights along the cyan-red, magenta-green and yellow-blue
// axes: the nine sliders become a black point, white point and gamma per channel, applied to
// colours in sRGB and baked into a 33-point table over the working space.
class ColorBalanceEffect : public DescribedEffect<ColorBalanceEffect> {
public:
    // Per channel (red, green, blue) the levels the sliders give, and the midtone position
    // that stands for the gamma in the table's key.
    struct Levels {
        float lo[3], hi[3], gamma[3], midtone[3];
    };
    // From the slider values: shadows, midtones and highlights, red, green, blue each.
    static Levels levels(const float shadows[3], const float midtones[3], const float highlights[3]);

    ColorBalanceEffect();
    ~ColorBalanceEffect() override;
    ColorBalanceEffect(const ColorBalanceEffect&) = delete;
    ColorBalanceEffect& operator=(const ColorBalanceEffect&) = delete;

    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();

    size_t tableRefills() const { return table.refillCount(); }

private:
    cmsHTRANSFORM toSRgb = nullptr;
    cmsHTRANSFORM fromSRgb = nullptr;
    BakedColourTable table{33, 9};
};

// Transfer curves of the module; nothing uses them today.
float ShadowsPosTransform(float x);
float ShadowsNegTransform(float x);
float MidtonesPosTransform(float x);
float MidtonesNegTransform(float x);
float HighlightsPosTransform(float x);
float HighlightsNegTransform(float x);

}  // namespace vexa
