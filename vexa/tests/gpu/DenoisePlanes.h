#pragma once

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

// Grey test planes of the block-matching denoise tests, on the CPU and the OpenCL roads alike.
namespace denoisetest {

using Plane = std::vector<float>;

// Gradients, a slow wave and a checkerboard of 32-pixel squares: blocks that match and edges.
inline Plane cleanPlane(int w, int h) {
    Plane p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * w + x] = 0.3f + 0.2f * float(x) / float(w) + 0.15f * std::sin(float(y) * 0.11f) +
                                   (x / 32 % 2 == y / 32 % 2 ? 0.2f : 0.0f);
    return p;
}

inline Plane noisy(const Plane& clean, float sigma, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0.0f, sigma);
    Plane p = clean;
    for (float& v : p) v += n(rng);
    return p;
}

inline double rmse(const Plane& a, const Plane& b) {
    double s = 0;
    for (size_t i = 0; i < a.size(); ++i) s += double(a[i] - b[i]) * double(a[i] - b[i]);
    return std::sqrt(s / double(a.size()));
}

}  // namespace denoisetest
