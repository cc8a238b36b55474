#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Warm-hued and cool-hued colours each multiplied by the channel factors of a warmth of their
// own, fading out for weakly saturated colours and towards black and white; per pixel, without
// a table.
class ColorsTintEffect : public DescribedEffect<ColorsTintEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
