#pragma once

#include <algorithm>
#include <cmath>

#include <vexa/core/PixelTypes.h>

namespace vexa {

// The hexcone hue of (r, g, b) in sector units [0, 6], with the largest and smallest
// component; 0 when the colour has no positive chroma (grey, or a NaN component).
// Rgb2Hsv is this hue times 60.
inline float hueSector(float r, float g, float b, float& mx, float& mn) {
    mx = std::max({r, g, b});
    mn = std::min({r, g, b});
    const float c = mx - mn;
    if (!(c > 0.0f)) return 0.0f;
    if (r == mx) return (g - b) / c + (b > g ? 6.0f : 0.0f);
    if (g == mx) return (b - r) / c + 2.0f;
    return (r - g) / c + 4.0f;
}

// The colour of hue sector h at saturation s and value v. The hue wraps into [0, 6); a
// non-finite hue (infinite chroma) lies in no sector and counts as 0.
inline PixelRGB<float> sectorColour(float h, float s, float v) {
    if (!std::isfinite(h)) h = 0.0f;
    h = std::fmod(h, 6.0f);
    if (h < 0.0f) h += 6.0f;
    const int i = std::clamp(int(h), 0, 5);
    const float f = h - float(i);
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    switch (i) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

}  // namespace vexa
