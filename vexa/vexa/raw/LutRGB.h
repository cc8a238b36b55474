#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/core/PixelTypes.h>
#include <vexa/imaging/Resample.h>
#include <vexa/imaging/ZazePixels.h>

namespace vexa {

// Grid axes with quartic spacing, so that most grid points fall on dark values: index i holds
// (i · 1.26 / 64)^4, and a value x in [0, 2] sits at x^(1/4) · 64 / 1.26.
struct lut_mapper_sqrtInv {
    float operator()(int i) const {
        const float t = float(i) * 0.0196875f;
        const float t2 = t * t;
        return t2 * t2;
    }
};
struct lut_mapper_sqrt {
    float operator()(float x) const {
        x = std::fmin(std::fmax(x, 0.0f), 2.0f);
        if (!(x > 0.0f)) return 0.0f;
        return std::sqrt(std::sqrt(x)) * 50.79365f;
    }
};

// Caches a per-pixel colour function as an N³ grid of its results and answers by trilinear
// lookup. The grid records nothing about the function it holds: the caller forces a rebuild
// when the function changed. Buffers of up to 2^19 pixels take the function directly.
template <int N, typename P, typename Map, typename MapInv, typename F>
class lut_rgb {
public:
    static constexpr size_t kGridSize = size_t(N) * N * N;
    static constexpr size_t kDirectLimit = size_t(1) << 19;

    lut_rgb() : grid(kGridSize) {}

    void process(P* pixels, size_t count, const F& step, bool force) {
        needsRebuild = needsRebuild || force;
        if (!needsRebuild) {
            applyPixels(pixels, count);
            return;
        }
        if (count <= kDirectLimit) {
            processInParallel(pixels, long(count), step);
            return;
        }
        initGrid();
        processInParallel(grid.data(), long(kGridSize), step);
        applyPixels(pixels, count);
        needsRebuild = false;
    }

    void initGrid() {
        const MapInv inv;
        tbb::parallel_for(tbb::blocked_range<int>(0, N, 1), [&](const tbb::blocked_range<int>& r) {
            for (int s = r.begin(); s != r.end(); ++s)
                for (int j = 0; j < N; ++j)
                    for (int k = 0; k < N; ++k) grid[size_t(s) * N * N + size_t(j) * N + size_t(k)] = {inv(k), inv(j), inv(s)};
        });
    }

    static void processInParallel(P* pixels, long count, const F& step) {
        if (count <= 0) return;
        tbb::parallel_for(tbb::blocked_range<long>(0, count, 1), [&](const tbb::blocked_range<long>& r) {
            step(pixels + r.begin(), size_t(r.end() - r.begin()));
        });
    }

    void applyPixels(P* pixels, size_t count) const {
        if (count == 0) return;
        const Map map;
        const float* g = reinterpret_cast<const float*>(grid.data());
        tbb::parallel_for(tbb::blocked_range<size_t>(0, count), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i != r.end(); ++i) {
                P& p = pixels[i];
                const float tR = map(p.r), tG = map(p.g), tB = map(p.b);
                const int s0 = tB < float(N) ? int(tB) : N - 1;
                const int s1 = tB + 1.0f < float(N) ? int(tB + 1.0f) : N - 1;
                const auto p0 = zaze::bilinear_interpolation<zaze::pixel_rgb_t>(g + size_t(s0) * N * N * 3, N, N, tR, tG);
                const auto p1 = zaze::bilinear_interpolation<zaze::pixel_rgb_t>(g + size_t(s1) * N * N * 3, N, N, tR, tG);
                const float f = tB - std::floor(tB);
                p.r = p0.c[0] + f * (p1.c[0] - p0.c[0]);
                p.g = p0.c[1] + f * (p1.c[1] - p0.c[1]);
                p.b = p0.c[2] + f * (p1.c[2] - p0.c[2]);
            }
        });
    }

    std::vector<P> grid;
    bool needsRebuild = true;
};

using PixelStep = std::function<void(PixelRGB<float>*, size_t)>;
using ColorLut = lut_rgb<64, PixelRGB<float>, lut_mapper_sqrt, lut_mapper_sqrtInv, PixelStep>;

}  // namespace vexa
