#pragma once

#include <vector>

#include <vexa/color/lut/BakedColourTable.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Hue, saturation and lightness controls for eight hue ranges, blended along the hue circle,
// worked in HSI on the image's own RGB and baked into a 32-point table.
class ChannelsEffect : public DescribedEffect<ChannelsEffect> {
public:
    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();

    size_t tableRefills() const { return table.refillCount(); }

private:
    BakedColourTable table{32, 24};
};

}  // namespace vexa
