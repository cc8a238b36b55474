#pragma once

#include <vector>

#include <vexa/core/Geometry.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Makes the bright parts glow: the pixels whose mean lies above a threshold, spread by a wide
// blur on a reduced copy, screened over the picture and tinted by "Warmth". Values above 1 are
// set aside first and come back unchanged.
class GlowEffect : public DescribedEffect<GlowEffect> {
public:
    // The blur radius rho at the processing resolution, the reduction k of the mask, the mask's
    // size and the blur's sigma on it.
    struct Plan {
        float rho = 0.0f;
        float k = 1.0f;
        Size mask;
        float sigma = 0.0f;
    };

    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    // The legacy glow kernel on the same arguments.
    void glowScreenPixels(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height, float size,
                          float amount, float spread, float threshold, float warmth, float saturation);

    // s: the mapped Smoothness; ratio: picture width over region width.
    static Plan plan(Size input, float ratio, float s);
};

}  // namespace vexa
