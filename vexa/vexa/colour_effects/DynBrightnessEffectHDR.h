#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Smart tone for HDR data: lifts dark neighbourhoods (or, negative, lowers bright ones)
// following an edge-preserving smoothing of the brightest channel; darkening keeps colour.
class DynBrightnessEffectHDR : public DescribedEffect<DynBrightnessEffectHDR> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    // The strength for a "Smart Tone" value: 0.95 at 100, -1 at -100.
    static float strength(float value);
};

}  // namespace vexa
