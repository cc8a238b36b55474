#pragma once

#include <cstddef>
#include <cstdint>

#include <Platform/Parallel/ParallelLoops.h>
#include <vexa/core/Geometry.h>

// The library's parallel loops: every one splits at grain 1 under TBB's automatic partitioner,
// which sizes the pieces to the machine. Kernels call these (or, for other shapes of work, the
// loops of Platform/Parallel/ParallelLoops.h they are built on) and hold no threads of their
// own; each iteration must touch only its own output, so results do not depend on the split.

namespace vexa {

// Regions of fewer pixels than this run on the calling thread: handing them to the pool would
// cost more than the work.
inline constexpr int64_t kInlineLoopPixels = 16384;

// One parallel loop over the pixel indices of a width x height run; nothing for empty sizes.
template <typename F>
void forEachPixel(int width, int height, F&& perPixel) {
    if (width <= 0 || height <= 0) return;
    const size_t n = size_t(width) * size_t(height);
    loops::parallelFor(tbb::blocked_range<size_t>(0, n, 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) perPixel(i);
    });
}

// One parallel loop over rows 0 .. height - 1, a row per task at the finest grain.
template <typename F>
void forEachRow(int height, F&& perRow) {
    if (height <= 0) return;
    loops::parallelFor(tbb::blocked_range<int>(0, height, 1), [&](const tbb::blocked_range<int>& r) {
        for (int y = r.begin(); y != r.end(); ++y) perRow(y);
    });
}

// The rows region.y .. region.bottom() - 1 of a region, each given to perRow(y). A region of
// fewer than kInlineLoopPixels pixels (or `parallel` false) runs inline; nothing for an empty region.
template <typename F>
void forEachRowOf(const Rect& region, F&& perRow, bool parallel = true) {
    if (region.width <= 0 || region.height <= 0) return;
    if (!parallel || region.area() < kInlineLoopPixels) {
        for (int y = region.y; y < region.bottom(); ++y) perRow(y);
        return;
    }
    loops::parallelFor(tbb::blocked_range<int>(region.y, region.bottom(), 1), [&](const tbb::blocked_range<int>& r) {
        for (int y = r.begin(); y != r.end(); ++y) perRow(y);
    });
}

// Runs of [begin, end) given to perRun(first, last) for kernels that take a run at a time
// (a colour transform of n pixels, a band with scratch of its own); nothing for an empty range.
template <typename F>
void forEachRun(size_t begin, size_t end, F&& perRun) {
    if (begin >= end) return;
    loops::parallelFor(tbb::blocked_range<size_t>(begin, end, 1),
                         [&](const tbb::blocked_range<size_t>& r) { perRun(r.begin(), r.end()); });
}

// Each index of [0, count) given to perItem(i): the levels, bands or tables a kernel builds
// side by side; with `parallel` false, in order on the calling thread.
template <typename F>
void forEachIndex(size_t count, F&& perItem, bool parallel = true) {
    if (!parallel) {
        for (size_t i = 0; i != count; ++i) perItem(i);
        return;
    }
    forEachRun(0, count, [&](size_t first, size_t last) {
        for (size_t i = first; i != last; ++i) perItem(i);
    });
}

}  // namespace vexa
