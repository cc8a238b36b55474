#pragma once

#include <array>
#include <vector>

#include <vexa/core/PixelTypes.h>
#include <vexa/image/ImageData/ImageData.h>

// The skin softener's building blocks: the blur cascade's scales and stages and the skin mask.
namespace vexa::skin {

// Portrait size in buffer pixels and the four blur scales, each at least 1.01 times the one
// before it. `fractions` are the scales as fractions of the portrait size.
struct BlurScales {
    float portrait = 0.0f;
    std::array<float, 4> sigma{};
};
BlurScales blurScales(float referenceWidth, float portraitSize, int width, int roiWidth,
                      const std::array<float, 4>& fractions);

// Leaves in `dst` (an image of the source's size) the source blurred at `sigma`: a Gaussian
// up to sigma 10, above it three box passes of radius about sigma - 0.5 (the buffer may then
// be replaced). `src` may be dst's own pixels. A sigma of 0 or less copies.
void blurToScale(const PixelRGB<float>* src, ImageDataPtr& dst, float sigma);

// A hue difference folded into [-180, 180).
float wrapHue(float d);

// The colour window of the mask: mean hue H with the hue deviations of the included colours
// around it, mean and range of the other two components.
struct ColourStats {
    float H = 0, Dmin = 0, Dmax = 0;
    float S = 0, Smin = 0, Smax = 0;
    float L = 0, Lmin = 0, Lmax = 0;
};
// `main` in 0..1, `included` in 0..255; `hsv` picks HSV, otherwise HSL. Verbose level 2 or
// more prints the colours on the console stream.
ColourStats colourStats(const PixelRGB<float>& main, const std::vector<PixelRGB<float>>& included, bool hsv,
                        int verbose);

struct MaskModel {
    ColourStats stats;
    float windowH = 0, windowS = 0, windowL = 0;
    float softH = 0, softS = 0, softL = 0;
    // 1: product of three logistic steps; anything else: Gaussian.
    int method = 1;
    bool hsv = true;

    float at(const PixelRGB<float>& p) const;
};

}  // namespace vexa::skin
