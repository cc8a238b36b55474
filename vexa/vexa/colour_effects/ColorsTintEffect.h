#pragma once

#include <vector>

#include <vexa/effects/Effect.h>

namespace vexa {

// Warm-hued and cool-hued colours each multiplied by the channel factors of a warmth of their
// own, fading out for weakly saturated colours and towards black and white; per pixel, without
// a table.
class ColorsTintEffect : public Effect {
public:
    ColorsTintEffect();

    bool processImage(EffectCallContext& ctx) override;
    std::vector<Parameter> getDefaultParameters() const override;
};

}  // namespace vexa
