#pragma once

#include <vector>

#include <vexa/color/lut/BakedColourTable.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Warm-hued and cool-hued colours each get a colour-temperature shift of their own, fading out
// for weakly saturated colours and towards black and white; each colour keeps its CIE
// lightness, and cooling also darkens the mid-tones. Baked into a table.
class SplitWarmthEffect : public DescribedEffect<SplitWarmthEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    // Kelvin for the shaped (signed square) warm and cool values.
    static float warmTemperature(float shapedWarm);
    static float coolTemperature(float shapedCool);

    size_t tableRefills() const { return table.refillCount(); }

private:
    BakedColourTable table{33, 2};
};

}  // namespace vexa
