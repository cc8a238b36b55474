#pragma once

#include <vector>

#include <vexa/color/lut/BakedColourTable.h>
#include <vexa/effects/Effect.h>

namespace vexa {

// Yellow-to-green hues moved along the hue circle, lifted and spread from their luma, worked
// on linearised values and baked into a table; other hues stay as they are.
class FoliageEnhanceEffect : public Effect {
public:
    FoliageEnhanceEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;

    size_t tableRefills() const { return table.refillCount(); }

private:
    BakedColourTable table{33, 2};
};

}  // namespace vexa
