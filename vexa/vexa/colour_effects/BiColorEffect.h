#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Tones with a top and a bottom colour by soft light along a straight, rotated gradient with a
// linear band between them. The gradient is placed in the layer's whole frame (from the
// transform settings), so previews of part of the picture or at reduced size match the render.
class BiColorEffect : public DescribedEffect<BiColorEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
};

}  // namespace vexa
