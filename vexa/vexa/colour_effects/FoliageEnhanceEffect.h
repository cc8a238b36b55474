#pragma once

#include <vector>

#include <vexa/color/lut/BakedColourTable.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Yellow-to-green hues moved along the hue circle, lifted and spread from their luma, worked
// on linearised values and baked into a table; other hues stay as they are.
class FoliageEnhanceEffect : public DescribedEffect<FoliageEnhanceEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    size_t tableRefills() const { return table.refillCount(); }

private:
    BakedColourTable table{33, 2};
};

}  // namespace vexa
