#pragma once

#include <vector>

#include <vexa/color/lut/BakedColourTable.h>
#include <vexa/core/Geometry.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Faded look: a tone curve with lifted blacks that moves with Fade, a power-curve contrast, a
// saturation change and a toning of the shadows that keeps each colour's luma, all baked into
// a table and blended with the input by Amount (which is no part of the table's key).
class FadeEffect : public DescribedEffect<FadeEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    // The control points of the tone curve for a mapped fade F.
    static std::vector<PointF> curvePoints(float F);

    size_t tableRefills() const { return table.refillCount(); }

private:
    BakedColourTable table{33, 6};
};

}  // namespace vexa
