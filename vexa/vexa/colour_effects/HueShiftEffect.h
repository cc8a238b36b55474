#pragma once

#include <vector>

#include <vexa/color/lut/BakedColourTable.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Turns the hue of every colour by one angle, in the HSL model of its sRGB form, baked into a
// table.
class HueShiftEffect : public DescribedEffect<HueShiftEffect> {
public:
    HueShiftEffect();
    ~HueShiftEffect() override;

    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();

    // One working-space colour turned by w whole turns backwards (w = -"Hue" / 360).
    PixelRGB<float> turnColour(float w, const PixelRGB<float>& c) const;

    size_t tableRefills() const { return table.refillCount(); }

private:
    // Shared by the refill's workers: float transforms keep no per-call cache.
    void* toSRgbTransform = nullptr;
    void* fromSRgbTransform = nullptr;
    BakedColourTable table{33, 1};
};

}  // namespace vexa
