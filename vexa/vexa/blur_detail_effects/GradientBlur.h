#pragma once

#include <vector>

#include <vexa/core/PixelTypes.h>

namespace vexa {

// Sums of the padded picture. A summed-area table of a large picture reaches tens of millions,
// where single precision no longer resolves the few units a small box holds.
using BoxSumPixel = PixelRGB<double>;

// Blur segments of a row: columns [0, x0) and [x3, width) get the full blur, [x0, x1) and
// [x2, x3) are in transition, [x1, x2) stay untouched.
using BlurSegmentsMap = std::vector<std::vector<int>>;

// A box blur whose radius grows with the distance from a focus shape, applied three times,
// each box read in constant time from a summed-area table over the mirror-padded picture. A
// subclass gives the shape: the segments of each row and the distance of a pixel. The shape's
// handles are drawn by the canvas over the picture, never into it.
// The destination must hold a copy of the source: untouched pixels are never written.
class GradientBlur {
public:
    struct Parameters {
        int height = 0;
        int width = 0;
        int paddedHeight = 0;  // set by the constructor
        int paddedWidth = 0;   // set by the constructor
        int innerDistance = 0;
        int outerDistance = 0;
        int centerX = 0;
        int centerY = 0;
        int radius = 1;
        int baseSize = 0;  // reference-map blur baseSize / 100
        float angleDegrees = 0.0f;
        float angle = 0.0f;
        int markerDistance = 0;
        float fade = 1.0f;        // exactly 1: no fade
        float highlights = 0.0f;  // exactly 0: no lift, no reference map
        int spare = 0;
    };

    // A radius below 1 is taken as 1.
    GradientBlur(const PixelRGB<float>* source, PixelRGB<float>* destination, Parameters params);
    virtual ~GradientBlur() = default;

    void process();

    void fillReferenceMap();
    // Running sums of each padded row into `rows` (paddedHeight x paddedWidth).
    void fillRows(const PixelRGB<float>* image, BoxSumPixel* rows);
    // Column sums of `rows` into `sums`; the two may be one buffer.
    void fillBoxSum(const BoxSumPixel* rows, BoxSumPixel* sums);
    void applyFocusBlur(const BoxSumPixel* sums, float pass);

    // Fills the rows of the map that are not fully blurred.
    virtual void fillBlurSegmentsMap(BlurSegmentsMap& map) = 0;
    virtual float getBlurDistance(int x, int y) = 0;

    Parameters params;
    const PixelRGB<float>* source;
    PixelRGB<float>* destination;
    // Valid only during process().
    BlurSegmentsMap* segments = nullptr;
    float* referenceMap = nullptr;

private:
    void pixelStep(int x, int y, int rho, float area, float factor, float gain, const BoxSumPixel* sums, bool first);
};

}  // namespace vexa
