#pragma once

#include <vector>

#include <vexa/core/Geometry.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// A Gaussian whose width follows the picture's short side, mixed over the input by
// "Opacity". Blurs of 63 taps or more run on a copy reduced by k / 10 and are enlarged again.
class GaussianBlurEffect : public DescribedEffect<GaussianBlurEffect> {
public:
    // How one call blurs: sigma and the half-width k at the input's size, and, on the reduced
    // road (reduced not empty), the copy's size and the kernel and sigma used on it.
    struct Plan {
        float sigma = 0.0f;
        int k = 1;
        int kernel = 3;
        Size reduced;
        int reducedKernel = 0;
        float reducedSigma = 0.0f;
    };

    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    // a: the mapped Amount; rect: the region the input shows; picture: its full size.
    static Plan plan(Size input, const Rect& rect, Size picture, float a);
};

}  // namespace vexa
