#pragma once

#include <vector>

#include <vexa/core/PixelTypes.h>

namespace vexa {

// White-balances `pixels` towards 6500 K when the brighter pixels of `reference` average to a
// colour temperature outside 5000-9000 K. True when the pixels were corrected; false, pixels
// untouched, inside the window or when no reference pixel is bright enough to measure.
bool CTcorrectionApply(PixelRGB<float>* pixels, unsigned long n, const PixelRGB<float>* reference, unsigned long m);
// Mean of the included values, rejecting values above three times the mean until the
// threshold settles; rejected entries get include 0. NaN when nothing is included.
float getAverageCoord(std::vector<int>& include, std::vector<float> values);
void XYZ2XsYs(float X, float Y, float Z, float& xs, float& ys);
// Kept for callers of the exported interface; computes nothing.
void XsYs2UsVs(float xs, float ys, float& us, float& vs);

}  // namespace vexa
