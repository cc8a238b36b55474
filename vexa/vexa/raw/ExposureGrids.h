#pragma once

#include <functional>

#include <vexa/core/Geometry.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa::raw_detail {

// The comparison grid of two images: at most 256 cells a side, the first image's aspect.
Size comparisonGridSize(Size image, Size reference);
// Per-cell means of each pixel's largest channel (clamped to [0, 1]), blurred with radius 10.
void downsampleMaxChannel(const PixelRGB<float>* pixels, float* grid, int ws, int hs, int gw, int gh);
// Both grids filled at once.
void comparisonGrids(const PixelRGB<float>* a, Size sa, const PixelRGB<float>* b, Size sb, Size grid,
                     ManagedBuffer<float>& ga, ManagedBuffer<float>& gb);
// Bisection with a forward difference over [lo, hi] while the range is wider than `step`.
float bisectMinimum(float lo, float hi, float step, const std::function<double(float)>& error);

}  // namespace vexa::raw_detail
