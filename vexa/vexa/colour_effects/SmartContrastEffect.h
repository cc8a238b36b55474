#pragma once

#include <vector>

#include <vexa/color/lut/BakedColourTable.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Contrast about its own pivot in the shadows, midtones and highlights, the three curves
// blended per colour by smooth weights of its mean brightness; baked into a 33-point table.
class SmartContrastEffect : public DescribedEffect<SmartContrastEffect> {
public:
    // Pivot and gain of each tonal range, from the mapped parameters (H, MH, M, MM, S, MS).
    struct Curves {
        float pH, gH, pM, gM, pS, gS;
    };
    static Curves curves(float H, float MH, float M, float MM, float S, float MS);
    static PixelRGB<float> contrast(const PixelRGB<float>& c, const Curves& k);

    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    size_t tableRefills() const { return table.refillCount(); }

private:
    BakedColourTable table{33, 6};
};

}  // namespace vexa
