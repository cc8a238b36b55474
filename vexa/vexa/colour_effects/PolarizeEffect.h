#pragma once

#include <vector>

#include <vexa/color/lut/BakedColourTable.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Cyan-to-violet hues (the sky) get more saturation and less value, baked into a table and
// blended in by the strength.
class PolarizeEffect : public DescribedEffect<PolarizeEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    size_t tableRefills() const { return table.refillCount(); }

private:
    BakedColourTable table{33, 1};
};

}  // namespace vexa
