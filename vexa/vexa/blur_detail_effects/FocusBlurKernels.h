#pragma once

// The focus ellipse and the blur kernels the focus blur effects share. Internal to the library.

#include <cmath>
#include <vector>

#include <vexa/core/Geometry.h>
#include <vexa/core/PixelTypes.h>

namespace vexa::focus {

// A (2j + 1) x (2j + 1) row-major kernel over offsets -j .. j, normalised to sum 1. The disc
// has weight 1 where x^2 + y^2 < j^2; the Gaussian exp((x^2 + y^2) x (-3 / j^2)).
std::vector<float> makeKernel(int j, bool disc);

// The kernel type of a "Blur Type" value: value / 10 rounded half away from zero, 1 the disc.
bool isDiscType(float blurType);

// The sharp-to-blurred weight t of a pixel of the input: 0 inside the inner radius, 1 beyond
// the outer, linear between. Radii are fractions of the picture's short side, the origin a
// fraction of its size, so the ellipse stays put on the picture at every scale and region.
struct Geometry {
    float tilt = 0.0f, inner = 0.1f, outer = 0.2f, originX = 0.5f, originY = 0.5f, ratio = 1.0f;
    // Filled by prepare.
    float invS = 1.0f, sx = 1.0f, sy = 1.0f, rx = 0.0f, ry = 0.0f, W = 0.0f, H = 0.0f, sinT = 0.0f, cosT = 1.0f;

    // input: the input's size; rect: the region it shows; picture: the full-resolution size.
    // syDouble: the vertical scale divided in double precision.
    void prepare(Size input, const Rect& rect, Size picture, bool syDouble = false);

    float weight(int x, int y) const {
        const float dx = (float(x) * sx + rx - W * originX) * invS;
        const float dy = (sy * float(y) + ry - H * originY) * invS;
        const float u = dy * sinT + cosT * dx;
        const float v = dy * cosT - dx * sinT;
        const float q = u * u + v * v / (ratio * ratio);
        const float d = q == 0.0f ? 0.0f : std::sqrt(q);
        if (d < inner) return 0.0f;
        if (d > outer) return 1.0f;
        return (d - inner) * (1.0f / (outer - inner));
    }
};

// out(x, y) = sum of kernel[l][j] x in(x + j, y + l) over the taps inside the image, without
// renormalising, so pixels within k of the border come out darker.
inline PixelRGB<float> convolveAt(const PixelRGB<float>* in, int w, int h, int x, int y, const float* kernel,
                                  int k) {
    PixelRGB<float> sum{0.0f, 0.0f, 0.0f};
    const int side = 2 * k + 1;
    for (int l = -k; l <= k; ++l) {
        const int yy = y + l;
        if (yy < 0 || yy >= h) continue;
        const PixelRGB<float>* row = in + size_t(yy) * size_t(w);
        const float* kr = kernel + size_t(l + k) * size_t(side);
        const int j0 = std::max(-k, -x), j1 = std::min(k, w - 1 - x);
        for (int j = j0; j <= j1; ++j) {
            const float c = kr[j + k];
            const PixelRGB<float>& p = row[x + j];
            sum.r += c * p.r;
            sum.g += c * p.g;
            sum.b += c * p.b;
        }
    }
    return sum;
}

}  // namespace vexa::focus
