#pragma once

#include <vector>

#include <vexa/color/lut/BakedColourTable.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Tints highlights and shadows with two colours by soft light, split along a sigmoid of the
// luma that "Balance" moves; baked into a 33-point table that only colours and balance rebuild.
class SplitToningEffect : public DescribedEffect<SplitToningEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    // The toned grid colour for the two tone colours (as Hsv2Rgb gives them) and the balance.
    static PixelRGB<float> tone(const PixelRGB<float>& c, const PixelRGB<float>& highlight,
                                const PixelRGB<float>& shadow, float balance);
    size_t tableRefills() const { return table.refillCount(); }

private:
    BakedColourTable table{33, 5};
};

}  // namespace vexa
