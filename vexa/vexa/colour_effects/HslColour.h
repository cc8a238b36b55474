#pragma once

#include <algorithm>

// The HSL model the hue and lightness effects share, hue as a fraction of a turn.
namespace vexa::hsl {

struct Hsl {
    float h, s, l;
};

// Saturation and lightness of (r, g, b) with the hue in sixths of a turn [0, 6]; hue and
// saturation are 0 for a grey.
inline Hsl fromRgbInSectors(float r, float g, float b) {
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    Hsl c{0.0f, 0.0f, (mx + mn) / 2.0f};
    if (mx != mn) {
        const float d = mx - mn;
        c.s = c.l > 0.5f ? d / (2.0f - mx - mn) : d / (mx + mn);
        if (mx == r)
            c.h = (g - b) / d + (g < b ? 6.0f : 0.0f);
        else if (mx == g)
            c.h = (b - r) / d + 2.0f;
        else
            c.h = (r - g) / d + 4.0f;
    }
    return c;
}

// Hue, saturation and lightness of (r, g, b); hue and saturation are 0 for a grey.
inline Hsl fromRgb(float r, float g, float b) {
    Hsl c = fromRgbInSectors(r, g, b);
    c.h = c.h / 6.0f;
    return c;
}

// One channel of an HSL colour with the ramp ends p and q, at the channel's hue t in [0, 1].
inline float hueToChannel(float p, float q, float t) {
    if (t < 0.16666667f) return p + (q - p) * 6.0f * t;
    if (t < 0.5f) return q;
    if (t < 0.6666667f) return p + (q - p) * (0.6666667f - t) * 6.0f;
    return p;
}

}  // namespace vexa::hsl
