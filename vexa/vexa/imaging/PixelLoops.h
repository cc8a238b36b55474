#pragma once

#include <cstddef>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace vexa {

// One parallel loop over the pixel indices of a width x height run; nothing for empty sizes.
template <typename F>
void forEachPixel(int width, int height, F&& perPixel) {
    if (width <= 0 || height <= 0) return;
    const size_t n = size_t(width) * size_t(height);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) perPixel(i);
    });
}

// One parallel loop over rows 0 .. height - 1, a row per task at the finest grain.
template <typename F>
void forEachRow(int height, F&& perRow) {
    if (height <= 0) return;
    tbb::parallel_for(tbb::blocked_range<int>(0, height, 1), [&](const tbb::blocked_range<int>& r) {
        for (int y = r.begin(); y != r.end(); ++y) perRow(y);
    });
}

}  // namespace vexa
