#pragma once

#include <algorithm>
#include <cmath>

#include <vexa/core/PixelTypes.h>

// The model the two warm-and-cool tint effects share.
namespace vexa::tints {

// 1 over the warm hues (reds, oranges, yellows, magentas), 0 over greens to blues, linear
// between; hue in degrees.
inline float warmHueWeight(float H) {
    if (H < 60.0f) return 1.0f;
    if (H < 120.0f) return (120.0f - H) * 0.016666668f;
    if (H <= 240.0f) return 0.0f;
    if (H <= 300.0f) return (H - 240.0f) * 0.016666668f;
    return 1.0f;
}

// 0 for greys, black and white, largest for saturated mid-tones. Lightness outside [0, 1]
// (unclamped HDR pixels) counts as black or white rather than giving a root of a negative.
inline float tintWeight(float S, float L) {
    return std::sqrt(std::max(S, 0.0f)) * std::sqrt(std::max(1.0f - 2.0f * std::fabs(0.5f - L), 0.0f));
}

// The colour times the per-channel factors blended between the cool and the warm multipliers.
inline PixelRGB<float> tint(const PixelRGB<float>& x, const float warm[3], const float cool[3], float h, float W) {
    float f[3];
    for (int k = 0; k < 3; ++k) {
        const float aw = 1.0f + (warm[k] - 1.0f) * W, ac = 1.0f + (cool[k] - 1.0f) * W;
        f[k] = ac + (aw - ac) * h;
    }
    return {x.r * f[0], x.g * f[1], x.b * f[2]};
}

}  // namespace vexa::tints
