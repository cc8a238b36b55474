#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Smart tone for HDR data: lifts dark neighbourhoods (or, negative, lowers bright ones)
// following an edge-preserving smoothing of the brightest channel; darkening keeps colour.
class DynBrightnessEffectHDR : public Effect {
public:
    DynBrightnessEffectHDR();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;

    // The strength for a "Smart Tone" value: 0.95 at 100, -1 at -100.
    static float strength(float value);
};

}  // namespace vexa
