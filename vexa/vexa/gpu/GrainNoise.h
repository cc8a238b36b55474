#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The film grain's noise: a fixed function of a pixel's position in the full image, so grain
// stays on the picture whatever the zoom, crop or tiling. The GPU kernels compute the same
// values; keep every step in 32-bit integers and single precision.

namespace riri {

inline uint32_t grainHash(uint32_t seed) {
    uint32_t h = (seed ^ 61u) ^ (seed >> 16);
    h *= 9u;
    h ^= h >> 4;
    h *= 0x27D4EB2Du;
    h ^= h >> 15;
    return h;
}

namespace detail {
// A zero-sized image would divide by zero below; such callers get the noise of width 1.
inline uint32_t grainSide(int n) { return n > 0 ? uint32_t(n) : 1u; }
inline float fraction(float v) { return v - std::floor(v); }
}  // namespace detail

// Noise of full-image pixel (gx, gy) of an imageWidth x imageHeight image, in [0, 1).
inline float grainPointValue(int gx, int gy, int imageWidth, int imageHeight) {
    const uint32_t W = detail::grainSide(imageWidth), H = detail::grainSide(imageHeight);
    const uint32_t h = grainHash(uint32_t(gy) * W + uint32_t(gx));
    const float q = float(h / W), r = float(h % W);
    return detail::fraction(std::sin(q / float(W) * 12.9898f + r / float(H) * 78.233f) * 43758.5453f);
}

// The variant the supersampling rule averages: both halves scaled by the width.
inline float grainSuperValue(int gx, int gy, int imageWidth) {
    const uint32_t W = detail::grainSide(imageWidth);
    const uint32_t h = grainHash(uint32_t(gy) * W + uint32_t(gx));
    const float q = float(h / W), r = float(h % W);
    return detail::fraction(std::sin((q * 12.9898f + r * 78.233f) * (1.0f / float(W))) * 43758.5453f);
}

// S-curve symmetric about (0.5, 0.5): steeper for v > 0, flatter for v < 0, the identity at 0.
// The part of `a` outside [0, 1] passes through unchanged.
inline float nonDestructiveContrast(float a, float v) {
    const float d = a > 1.0f ? a - 1.0f : a < 0.0f ? a : 0.0f;
    const float t = a - d;
    const float n = 1.0f + std::fabs(v);
    const float p = v > 0.0f ? n : 1.0f / n;
    return t < 0.5f ? d + 0.5f * std::pow(2.0f * t, p) : d + 1.0f - 0.5f * std::pow(2.0f - 2.0f * t, p);
}

// Lays grain `g` (0..1) over one RGB pixel with strength `amount`: a soft-light blend, which
// keeps values of 0..1 within 0..1. Outside that range it squared the value instead (HDR light
// of 2.7 went down to -1.6 under dark grain, a channel at -0.02 doubled), so the pixel is
// blended at a largest channel of 1 and scaled back, and a channel's part below 0 passes
// through: grain never takes light below the input's nor above the pixel's own largest
// channel, and a pixel within 0..1 keeps its bits. The OpenCL kernel does the same.
inline void applyGrainToPixel(float* p, float g, float amount) {
    const float g2 = 2.0f * g;
    const float top = std::max({1.0f, p[0], p[1], p[2]});
    for (int k = 0; k < 3; ++k) {
        if (p[k] < 0.0f) continue;
        const float v = p[k] / top;  // exact when top is 1
        p[k] = top * (v + amount * (((1.0f - g2) * v + g2) * v - v));
    }
}

}  // namespace riri
