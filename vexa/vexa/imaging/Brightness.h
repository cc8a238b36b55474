#pragma once

#include <vexa/imaging/ZazePixels.h>

// Brightens (amount > 0) or darkens (amount < 0) with the white-anchored curve
// c -> 1 - (1 - c)^e, e = 1 - 0.7 |amount| when darkening and its inverse otherwise. In
// lightness mode the curve lifts the HSL lightness (through power tables) and keeps hue and
// saturation; otherwise each channel is curved. Values above 1 pass unchanged; ARGB output
// alpha is 1. The destination may be the source.
namespace zaze {
template <typename P>
void brightness(const float* src, float* dst, int width, int height, float amount, bool lightness, float unused);
}

extern "C" {
void zaze_brightness_argb(const float* src, float* dst, int width, int height, float amount, bool lightness);
void zaze_brightness_rgb(const float* src, float* dst, int width, int height, float amount, bool lightness);
}
