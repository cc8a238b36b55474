#pragma once

#include <algorithm>
#include <type_traits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/imaging/ZazePixels.h>

namespace zaze {

// Box mean over a (2r + 1)^2 window with edge pixels repeated, cost per pixel independent of r.
// Columns are cut into 8 fixed bands that run in parallel; each keeps one row of running column
// sums (band width + 2r) rather than an intermediate image. get(x, y) is only asked for
// in-image positions; set(x, y, mean) receives every pixel exactly once. A negative radius is
// taken as 0 (a copy).
template <typename P, typename Set, typename Get>
    requires std::is_invocable_v<Get, int, int>
void fast_blur(Set set, Get get, int width, int height, int r) {
    if (width <= 0 || height <= 0) return;
    r = std::max(r, 0);
    if (r == 0) {  // a running sum would not give the pixels back bit for bit
        tbb::parallel_for(tbb::blocked_range<int>(0, height, 1), [&](const tbb::blocked_range<int>& rows) {
            for (int y = rows.begin(); y != rows.end(); ++y)
                for (int x = 0; x < width; ++x) set(x, y, get(x, y));
        });
        return;
    }
    const float k = 1.0f / float((2 * r + 1) * (2 * r + 1));
    constexpr int kBands = 8;
    tbb::parallel_for(tbb::blocked_range<int>(0, kBands, 1), [&](const tbb::blocked_range<int>& bands) {
        for (int band = bands.begin(); band != bands.end(); ++band) {
            const int x0 = int(int64_t(band) * width / kBands);
            const int x1 = int(int64_t(band + 1) * width / kBands);
            if (x1 <= x0) continue;
            const int first = x0 - r;
            const int count = x1 - x0 + 2 * r;
            scratch_t<P> sums{size_t(count)};
            auto col = [&](int c) { return std::clamp(c, 0, width - 1); };
            for (int i = 0; i < count; ++i) {
                const int c = col(first + i);
                P s = P::splat(0.0f);
                for (int j = -r; j <= r; ++j) s += get(c, std::clamp(j, 0, height - 1));
                sums[size_t(i)] = s;
            }
            for (int y = 0; y < height; ++y) {
                P s = P::splat(0.0f);
                for (int i = 0; i <= 2 * r; ++i) s += sums[size_t(i)];
                set(x0, y, s * k);
                for (int x = x0 + 1; x < x1; ++x) {
                    s -= sums[size_t(x - r - 1 - first)];
                    s += sums[size_t(x + r - first)];
                    set(x, y, s * k);
                }
                if (y + 1 == height) break;
                const int yAdd = std::min(y + r + 1, height - 1);
                const int ySub = std::max(y - r, 0);
                for (int i = 0; i < count; ++i) {
                    const int c = col(first + i);
                    sums[size_t(i)] += get(c, yAdd) - get(c, ySub);
                }
            }
        }
    });
}

// The same box mean from one buffer into another (they must differ).
template <typename P>
void fast_blur(float* dst, const float* src, int width, int height, int r) {
    P* out = reinterpret_cast<P*>(dst);
    const P* in = reinterpret_cast<const P*>(src);
    const size_t w = size_t(std::max(width, 0));
    fast_blur<P>([out, w](int x, int y, const P& p) { out[size_t(y) * w + size_t(x)] = p; },
                 [in, w](int x, int y) { return in[size_t(y) * w + size_t(x)]; }, width, height, r);
}

}  // namespace zaze

extern "C" {
void zaze_fast_blur_argb(float* dst, const float* src, int width, int height, int radius);
void zaze_fast_blur_rgb(float* dst, const float* src, int width, int height, int radius);
void zaze_fast_blur_planar(float* dst, const float* src, int width, int height, int radius);
}
