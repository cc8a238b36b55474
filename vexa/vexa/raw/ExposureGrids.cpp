/*
 * Shrinks two images to small grids of the same size so that they can be compared cell by cell,
 * and offers a search for the argument with the lowest error. The grid size is worked out first,
 * and both grids are then filled in parallel. The search knows nothing of the grids: its caller
 * supplies the error function.
 */
#include <vexa/raw/ExposureGrids.h>

#include <algorithm>

#include <tbb/parallel_invoke.h>

#include <vexa/imaging/FastBlur.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa::raw_detail {

// For 4000 x 6000 against the same size, a width of 256 would give a height of 384, so the height
// is held at 256 and the width becomes 170.
Size comparisonGridSize(Size a, Size b) {
    if (a.width <= 0 || a.height <= 0) return {0, 0};
    const int gw = std::min({a.width, 256, b.width});
    const int gh = int(int64_t(a.height) * gw / a.width);
    const int limit = std::min({a.height, 256, b.height});
    const int gw2 = int(int64_t(a.width) * limit / a.height);
    if (limit < gh || gw2 < gw) return {gw2, limit};
    return {gw, gh};
}

void downsampleMaxChannel(const PixelRGB<float>* pixels, float* grid, int ws, int hs, int gw, int gh) {
    if (gw <= 0 || gh <= 0) return;
    ManagedBuffer<float> sums(size_t(gw) * gh, true);
    std::vector<float> counts(size_t(gw) * gh, 0.0f);
    float* s = sums.data();
    for (int y = 0; y < hs; ++y) {
        const int cy = int(int64_t(y) * gh / hs);
        for (int x = 0; x < ws; ++x) {
            const PixelRGB<float>& p = pixels[size_t(y) * ws + x];
            const float m = std::max({std::clamp(p.r, 0.0f, 1.0f), std::clamp(p.g, 0.0f, 1.0f), std::clamp(p.b, 0.0f, 1.0f)});
            const size_t c = size_t(cy) * gw + size_t(int64_t(x) * gw / ws);
            s[c] += m;
            counts[c] += 1;
        }
    }
    // A cell that no pixel fell into becomes 0 rather than 0 / 0.
    for (size_t i = 0; i < counts.size(); ++i) s[i] = counts[i] > 0 ? s[i] / counts[i] : 0.0f;
    zaze_fast_blur_planar(grid, s, gw, gh, 10);
}

void comparisonGrids(const PixelRGB<float>* a, Size sa, const PixelRGB<float>* b, Size sb, Size grid,
                     ManagedBuffer<float>& ga, ManagedBuffer<float>& gb) {
    ga = ManagedBuffer<float>(size_t(std::max(grid.area(), int64_t(1))), true);
    gb = ManagedBuffer<float>(size_t(std::max(grid.area(), int64_t(1))), true);
    loops::parallelInvoke([&] { downsampleMaxChannel(a, ga.data(), sa.width, sa.height, grid.width, grid.height); },
                         [&] { downsampleMaxChannel(b, gb.data(), sb.width, sb.height, grid.width, grid.height); });
}

// Each turn halves the range by comparing the error at mid and at mid + step; a NaN error moves lo
// up. This finds the minimum only if the error falls and then rises, and step must be positive.
float bisectMinimum(float lo, float hi, float step, const std::function<double(float)>& error) {
    float m = lo;
    do {
        const float mid = (lo + hi) * 0.5f;
        const double e1 = error(mid);
        const float m2 = mid + step;
        const double e2 = error(m2);
        m = m2 - step;
        if (e2 < e1 || !(e2 >= e1))
            lo = m;
        else
            hi = m;
    } while (hi - lo > step);
    return m;
}

}  // namespace vexa::raw_detail
