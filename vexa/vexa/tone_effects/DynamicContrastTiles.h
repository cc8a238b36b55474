#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vexa/core/Geometry.h>
#include <vexa/image/ImageData/ImageData.h>

// The stages of the dynamic contrast effect, one function each, so that each can be checked
// on its own.
namespace vexa::dyncontrast {

using Curves = std::vector<std::vector<float>>;

// What the tile curves depend on.
struct TileSettings {
    int bins = 512;
    int nx = 1, ny = 1;
    float sigmaA = 0.3f;  // smoothing amplitude
    float pS = 1.0f, pH = 2.0f, pC = 0.75f;
    int mode = 2;
    float sigmaRelative = 1.0f, windowRelative = 3.0f;
    int method = 1;  // 0: box window, else Gaussian weights
    bool trim = true;
    float pdfThreshold = 1.5f;
    bool zeroBorder = true;
    int verbose = 0;
    std::string debugDir;
};

// Each element of [first, last) becomes the mean of the centred window of radius r; with
// `zeroBorder` positions outside the range count as zeros, else the window is cut short.
void boxFilterInPlace(float* first, float* last, int r, bool zeroBorder);

// The bell over the tone range that steers filtering modes 1 and 2 (scaled by the bin sigma
// in mode 2); empty for other modes.
std::vector<float> filterWeights(int bins, float pS, float pH, int mode, float sigmaA);
// Peak clipping at threshold x deviation above the mean; the clipped mass is spread evenly.
void trimHistogram(std::vector<float>& h, float threshold, int verbose);
void smoothHistogram(std::vector<float>& h, const std::vector<float>& weights, int mode, float sigmaA, bool zeroBorder);

// Histogram to normalised cumulative curve after the power step; a histogram with nothing in
// it gives the identity.
void histogramToCurve(std::vector<float>& h, float power);

struct SourceStatistics {
    float max_l = 1.0f / 65536.0f;
    float high_l_ratio = 0.0f;
};
// The largest channel value (at least 2^-16) and the count of channel values above 1 per
// pixel of the input (which may be larger than the source).
SourceStatistics sourceStatistics(const ImageData& source, int64_t inputPixels);

// One non-decreasing curve ending at 1 per cell, row-major; null when there are fewer than 2 bins.
std::shared_ptr<Curves> computeTileCurves(const ImageData& source, float maxL, const TileSettings& s);

// Input pixel position to the position from 0 to 1 across the whole picture.
struct CoordinateMap {
    float sx = 0, ox = 0.5f, sy = 0, oy = 0.5f;
};
CoordinateMap coordinateMap(Size full, Rect region, Size input);

// The value of a cell curve at lightness L.
float curveValue(const std::vector<float>& curve, float L, float binScale);

// The K-th largest channel value, K = trunc(ratio x count + 1): dividing by it keeps the
// source's share of over-range values. 1 for ratio 0, no pixels or a non-positive result.
float normalisationDivider(const PixelRGB<float>* pixels, size_t count, float ratio);

// The edge-aware lift of the 0..1 part of the picture; the part above 1 is kept as it was.
void liftShadows(const ImageDataPtr& image, float gamma, float radius);

}  // namespace vexa::dyncontrast
