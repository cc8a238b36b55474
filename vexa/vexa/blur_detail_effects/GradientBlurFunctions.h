#pragma once

#include <vector>

#include <vexa/core/PixelTypes.h>

// The exported free-function form of the three-pass focus blur: the caller fills the blur
// segments map, the transition follows an exponential ramp across a straight focus line, and
// there is no fade, highlight lift or blend towards the source. The destination must hold a
// copy of the source before process().

namespace vexa {

struct GradientBlurParameters {
    int height = 0;
    int width = 0;
    int paddedHeight = 0;  // height + 2 * radius + 1
    int paddedWidth = 0;   // width + 2 * radius + 1
    int innerDistance = 0;
    int outerDistance = 0;
    int centerX = 0;
    int centerY = 0;
    int radius = 1;
    int baseSize = 0;
    float angleDegrees = 0.0f;  // not read
    float angle = 0.0f;
};

using GradientBlurFillFunction = void (*)(std::vector<std::vector<int>>&, GradientBlurParameters&);

// The whole blur. Works on its own copy of the record with the padded sizes made to match
// height, width and radius (a radius below 1 is taken as 1); the fill function receives that copy.
void process(const PixelRGB<float>* source, PixelRGB<float>* destination, GradientBlurParameters& p,
             GradientBlurFillFunction fill);

// The steps on caller buffers of paddedHeight x paddedWidth pixels. A record whose padded sizes
// do not match height, width and radius, or whose sizes are not positive, is refused with a
// diagnostic and nothing is written.
void fillRows(const PixelRGB<float>* image, PixelRGB<float>* rows, GradientBlurParameters& p);
void fillBoxSum(const PixelRGB<float>* rows, PixelRGB<float>* sums, GradientBlurParameters& p);
void applyFocusBlur(const PixelRGB<float>* sums, PixelRGB<float>* destination, std::vector<std::vector<int>> map,
                    GradientBlurParameters& p, float pass);

PixelRGB<float> sumPixels(const PixelRGB<float>& a, const PixelRGB<float>& b);
PixelRGB<float> deductPixels(const PixelRGB<float>& a, const PixelRGB<float>& b);
PixelRGB<float> dividePixel(const PixelRGB<float>& a, float f);

}  // namespace vexa
