#pragma once

#include <vexa/core/PixelTypes.h>

namespace vexa {

// Adaptive brightening (strength > 0: lifts the shadows) or darkening (strength < 0: pulls
// down the highlights). Each pixel's gain is read at the guided-filtered largest channel
// around it rather than at its own value, so local contrast survives. The radius is 2.25 % of
// the width times radiusScale; the library passes strength +1 or -1. Source and target hold
// width x height pixels and may not overlap.
void applySmartTone(const PixelRGB<float>* source, PixelRGB<float>* target, int width, int height, float strength,
                    float radiusScale);

}  // namespace vexa
