#pragma once

#include <vexa/core/PixelTypes.h>

// Plain exports on interleaved ARGB float images: four floats a pixel (alpha, red, green,
// blue), rows top to bottom without gaps, colour nominally in [0, 1].
extern "C" {

// Writes 1 or 0 into every output alpha: 1 where the pixel belongs to a region of similar
// brightness (neighbours within |threshold|) of at least minGroupSize pixels, or to a patch of
// smaller regions of at most maxAreaSize pixels. Colour of the output is left alone.
void _smoothGroup(const float* input, float* output, int width, int height, int minGroupSize, int maxAreaSize,
                  float threshold);

// 1 when no red, green or blue value is NaN (alpha is not examined), else 0.
int _validatePixelsARGBFFFF(const float* image, int width, int height);

// Output colour = the input reduced to 8 bits with the contours of a superpixel segmentation
// of grid step int(size * 0.1 * width) (at least 1) in white with a black rim; alpha untouched.
// `compactness` does not change the result.
void _slic(const float* input, float* output, int width, int height, float size, float compactness);
}

namespace vexa {

// Labels every pixel with the index of its superpixel, about K of them (SLICO). The optional
// `quantised` (3 floats a pixel) receives the image as segmented, channels rounded down to
// multiples of 1/255. Channels outside [0, 1] are clamped first. Throws std::length_error for a
// negative pixel count.
void slic(const PixelRGB<float>* pixels, int* labels, int width, int height, int K, float compactness,
          float* quantised);

}  // namespace vexa
