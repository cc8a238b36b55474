#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/core/PixelTypes.h>
#include <Platform/Parallel/ParallelLoops.h>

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
        if (!(x > 0.0f)) return 0.0f;  // NaN too
        if (x > 2.0f) x = 2.0f;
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
        loops::parallelFor(tbb::blocked_range<int>(0, N, 1), [&](const tbb::blocked_range<int>& r) {
            for (int s = r.begin(); s != r.end(); ++s)
                for (int j = 0; j < N; ++j)
                    for (int k = 0; k < N; ++k) grid[size_t(s) * N * N + size_t(j) * N + size_t(k)] = {inv(k), inv(j), inv(s)};
        });
    }

    static void processInParallel(P* pixels, long count, const F& step) {
        if (count <= 0) return;
        loops::parallelFor(tbb::blocked_range<long>(0, count, 1), [&](const tbb::blocked_range<long>& r) {
            step(pixels + r.begin(), size_t(r.end() - r.begin()));
        });
    }

    // Trilinear lookup: a bilinear sample in the two blue slices around the pixel's blue
    // coordinate (each clamped to the grid like zaze::bilinear_interpolation), then a blend
    // between them. Written out here so the per-pixel path stays inline.
    void applyPixels(P* pixels, size_t count) const {
        if (count == 0) return;
        const Map map;
        const P* g = grid.data();
        loops::parallelFor(tbb::blocked_range<size_t>(0, count, 1), [&](const tbb::blocked_range<size_t>& range) {
            for (size_t i = range.begin(); i != range.end(); ++i) {
                P& p = pixels[i];
                const float tR = map(p.r), tG = map(p.g), tB = map(p.b);
                const int s0 = tB < float(N) ? int(tB) : N - 1;
                const int s1 = tB + 1.0f < float(N) ? int(tB + 1.0f) : N - 1;
                const float x = tR < float(N - 1) ? tR : float(N - 1), y = tG < float(N - 1) ? tG : float(N - 1);
                const int c0 = int(x), r0 = int(y);
                const int c1 = c0 + 1 < N ? c0 + 1 : c0, r1 = r0 + 1 < N ? r0 + 1 : r0;
                const float fx = x - float(c0), fy = y - float(r0);
                const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
                auto sample = [&](int s) {
                    const P* slice = g + size_t(s) * N * N;
                    const P& a = slice[size_t(r0) * N + size_t(c0)];
                    const P& b = slice[size_t(r0) * N + size_t(c1)];
                    const P& c = slice[size_t(r1) * N + size_t(c0)];
                    const P& d = slice[size_t(r1) * N + size_t(c1)];
                    return P{a.r * w00 + b.r * w10 + c.r * w01 + d.r * w11, a.g * w00 + b.g * w10 + c.g * w01 + d.g * w11,
                             a.b * w00 + b.b * w10 + c.b * w01 + d.b * w11};
                };
                const P p0 = sample(s0), p1 = sample(s1);
                const float f = tB - std::floor(tB);
                p = {p0.r + f * (p1.r - p0.r), p0.g + f * (p1.g - p0.g), p0.b + f * (p1.b - p0.b)};
            }
        });
    }

    std::vector<P> grid;
    bool needsRebuild = true;
};

using PixelStep = std::function<void(PixelRGB<float>*, size_t)>;
using ColorLut = lut_rgb<64, PixelRGB<float>, lut_mapper_sqrt, lut_mapper_sqrtInv, PixelStep>;

}  // namespace vexa
