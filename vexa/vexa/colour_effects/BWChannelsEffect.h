#pragma once

#include <vector>

#include <vexa/color/lut/BakedColourTable.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Monochrome whose grey level is weighted by hue: six lightness controls brighten or darken
// the colours around six hue centres before the colour is dropped, and six saturation controls
// let a measured part of each hue's colour back. Baked into a table; the overflow above 1 is
// looked up as a colour of its own.
class BWChannelsEffect : public DescribedEffect<BWChannelsEffect> {
public:
    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();
    // Grey is a look of its own: the defaults still turn the picture monochrome.
    bool isNeedProcessing() const override { return true; }

    size_t tableRefills() const { return table.refillCount(); }

private:
    BakedColourTable table{33, 12};
};

}  // namespace vexa
