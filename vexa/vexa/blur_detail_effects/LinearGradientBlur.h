#pragma once

#include <vexa/blur_detail_effects/GradientBlur.h>

namespace vexa {

// A straight band through (centerX, centerY) at `angle` stays sharp up to innerDistance from
// the line; the blur reaches its full radius at outerDistance.
class LinearGradientBlur : public GradientBlur {
public:
    using GradientBlur::GradientBlur;

    void fillBlurSegmentsMap(BlurSegmentsMap& map) override;
    float getBlurDistance(int x, int y) override;
};

}  // namespace vexa
