#pragma once

#include <vexa/core/PixelTypes.h>

enum LGBlendMode : int {
    LGBlendModeAverage = 0,
    LGBlendModeSoftLight = 1,
    LGBlendModeOverlay = 3,
    LGBlendModeScreen = 5,
    // 2, 4 and every other value multiply
};

// Per channel base + (f(base, blend) - base) x opacity; opacity is not clamped.
vexa::PixelRGB<float> LG_Blend_Pixel(vexa::PixelRGB<float> base, vexa::PixelRGB<float> blend, float opacity,
                                     LGBlendMode mode);

// Bilinear samples at x, y given as fractions of the image extent, pixel (x, y) at
// y * width + x.
// Black outside [0, 1]; (1, 1) is the bottom-right pixel.
vexa::PixelRGB<float> getPixelBilinear(float x, float y, int width, int height, const vexa::PixelRGB<float>* image);
// Scaled by width and height (x = column / width), so x = 1 extrapolates one pixel past the
// last column; coordinates further out extrapolate too. Images under 2 x 2 give black.
vexa::PixelRGB<float> getPixelBilinearF(float x, float y, int width, int height, const vexa::PixelRGB<float>* image);
// Scaled by width - 1 and height - 1, otherwise the same.
vexa::PixelARGB<float> getPixelBilinearF(float x, float y, int width, int height, const vexa::PixelARGB<float>* image);

// Branch-free RGB to (hue as a fraction of a turn, saturation, value).
vexa::PixelRGB<float> rgb2hsvF_n(vexa::PixelRGB<float> colour);
