#pragma once

#include <vector>

#include <vexa/core/Geometry.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Smears the picture along one direction: the region is rotated so that the direction runs
// along rows, blurred row by row with a running box sum, and rotated back; "Amount" mixes the
// smear over the unblurred picture.
class MotionBlurEffect : public DescribedEffect<MotionBlurEffect> {
public:
    static const EffectDescription& description();

    bool processImage(EffectCallContext& ctx) override;

    // The blur radius for "Distance" distance on an input of the given size showing rect of a
    // picture of the given full size.
    static int radius(int distance, Size input, const Rect& rect, Size picture);
    // The size of the buffer that holds a w x h region turned by angle degrees.
    static Size rotatedSize(int w, int h, int angle);
};

// Each row of dst: the mean of the src pixels from max(0, x - radius) to min(width - 1,
// x + radius). src and dst are different buffers of width x height pixels.
void blurRows(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height, int radius);
// Replaces the edge pixels, first of every row, then of every column, by the mean of the radius
// pixels next to the edge, so that the replicated border of a rotation carries a local mean.
void smoothBorders(PixelRGB<float>* data, int width, int height, int radius);

}  // namespace vexa
