#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Moves the white and black points on the luma; the whites strength follows the median luma
// of the whole picture (the call's reference image when there is one).
class BlackWhiteEffect : public DescribedEffect<BlackWhiteEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    // The median luma of count pixels on a 256-bin histogram, as bin / 256.
    static float medianLuma(const PixelRGB<float>* pixels, size_t count);
};

}  // namespace vexa
