#pragma once

#include <vexa/blur_detail_effects/GradientBlur.h>

namespace vexa {

// A disc of radius innerDistance around (centerX, centerY) stays sharp; the blur reaches its
// full radius at outerDistance from the centre.
class CircleGradientBlur : public GradientBlur {
public:
    using GradientBlur::GradientBlur;

    void fillBlurSegmentsMap(BlurSegmentsMap& map) override;
    float getBlurDistance(int x, int y) override;
};

}  // namespace vexa
