#pragma once

#include <algorithm>

#include <vexa/core/PixelTypes.h>

// Global tone and colour moves on runs of width x height RGB pixels. Where a destination and a
// source are both given they may be the same buffer.
namespace vexa::legacy {

// The brightest-channel-1 colour of a black body; below 2100 K the 2000 K row, from 40000 K
// the last; no interpolation between the 100 K rows.
void getBlackBodyColorR(float* r, float* g, float* b, float kelvin);
// Multiplies by the black-body colour of kelvin relative to 5400 K, green also by tint.
void LGFX_ColorTemperatureF(PixelRGB<float>* dst, const PixelRGB<float>* src, int width, int height, float kelvin, float tint);
// Red, green (always 1) and blue multipliers of a warmth in [-1, 1] (2000 K to 50000 K).
void LGFX_WarmthToRGBTransformCoeff(float warmth, float* coefficients);
// Tone curves that clip whites and lift or crush blacks on the luma; medianLuminance picks the
// strength of the whites curve.
void LGFX_BlackWhiteClipping(PixelRGB<float>* dst, const PixelRGB<float>* src, int width, int height, float blacks,
                             float whites, float medianLuminance, bool keepSaturation);
// Splits the part of each channel above 1 into excess and scales the rest by level; the unclip
// restores it (exactly, for level 1 and non-negative channels).
void LGFX_ClipHighlights(PixelRGB<float>* image, PixelRGB<float>* excess, int width, int height, float level);
void LGFX_UnclipHighlights(PixelRGB<float>* image, PixelRGB<float>* excess, int width, int height, float level);
// One channel's share of the two: a caller that keeps the unclipped picture reads them from it
// instead of storing a clipped copy and the excess.
inline float clippedHighlight(float c, float level) { return std::clamp(c, 0.0f, 1.0f) * level; }
inline float highlightExcess(float c) { return c > 1.0f ? c - 1.0f : 0.0f; }
inline float unclippedHighlight(float c, float excess, float level) { return c * (1.0f / level) + excess; }

}  // namespace vexa::legacy
