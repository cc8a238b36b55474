#pragma once

#include <vexa/core/Geometry.h>

namespace vexa {

// The n-th prime (1-based: prime(1) == 2), for n from 1 to 1600; 0 outside.
int prime(int n);

// Point `index` of the Halton sequence of `dimension` (at most 1600): coordinate k is the radical
// inverse of the index in base prime(k + 1), in single precision. `placeValues` and `digits`
// are work arrays of `dimension` entries; `out` receives `dimension` floats.
void halton(int index, int dimension, float* placeValues, int* digits, float* out);

// The two-dimensional point (bases 2 and 3) the affine copies sample with.
PointF halton2(int index);

}  // namespace vexa
