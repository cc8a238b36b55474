#pragma once

#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

class Image;

// Blurs radially from a chosen centre outside a sharp inner disc, the blur length ramping up
// over a ring, and mixes the result with the input by "Opacity".
class ZoomBlurEffect : public DescribedEffect<ZoomBlurEffect> {
public:
    // What the parameters give for one call, in region pixels.
    struct Geometry {
        float opacity = 1.0f;
        float amount = 0.0f;
        int centerX = 0;
        int centerY = 0;
        int minSide = 0;
        int innerRadius = 0;   // R0
        int outerRadius = 0;   // R1
        int markerRadius = 0;
        int blurRadius = 1;    // B
    };

    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;
    // For an input of `input` pixels showing `roi` of `picture` (null, or a region of the
    // picture's own size: the input is the whole picture).
    Geometry geometry(Size input, Rect roi, const Image* picture) const;
};

}  // namespace vexa
