#pragma once

#include <cstddef>
#include <functional>

#include <vexa/core/PixelTypes.h>

namespace vexa {

// Adaptive brightening (strength > 0: lifts the shadows) or darkening (strength < 0: pulls
// down the highlights). Each pixel's gain is read at the guided-filtered largest channel
// around it rather than at its own value, so local contrast survives. The radius is 2.25 % of
// the width times radiusScale; the library passes strength +1 or -1. Source and target hold
// width x height pixels and may not overlap.
void applySmartTone(const PixelRGB<float>* source, PixelRGB<float>* target, int width, int height, float strength,
                    float radiusScale);
// The same results handed to `use`(pixel index, result), from several threads at once, instead
// of stored: for a caller that keeps only something of each, without a picture to hold them.
void applySmartTone(const PixelRGB<float>* source, int width, int height, float strength, float radiusScale,
                    const std::function<void(size_t, const PixelRGB<float>&)>& use);

}  // namespace vexa
