#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// A coloured filter in front of the lens: each pixel moves, by Amount, towards a filter colour
// of the chosen hue and saturation scaled to its HSL lightness; with PreserveLuminosity the
// result keeps the pixel's lightness exactly.
class PhotoFilterEffect : public DescribedEffect<PhotoFilterEffect> {
public:
    bool processImage(EffectCallContext& ctx) override;
    // "PreserveLuminosity" is on by default for application context 1 only.
    static const EffectDescription& description();
};

}  // namespace vexa
