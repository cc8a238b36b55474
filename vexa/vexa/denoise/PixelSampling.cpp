/*
 * Blends pixels, samples images between their pixels and converts RGB to hue, saturation and
 * value. Blending goes channel by channel through blendChannel, which settles two modes itself and
 * hands the others to blendTerm. getPixelBilinear rejects coordinates outside the unit square,
 * while both getPixelBilinearF overloads share bilinearAt, which extrapolates. No state is kept
 * between calls.
 */
#include <vexa/denoise/PixelSampling.h>

#include <algorithm>
#include <cmath>
#include <utility>

using vexa::PixelARGB;
using vexa::PixelRGB;

namespace {

// The soft-light halves meet at b = 0.5, where both give a. With a = 0.25 and b = 0.75 the upper
// one gives 0.125 + 0.5 x 0.5 = 0.375. Testing a first keeps negative channels out of the square
// root.
inline float blendTerm(float a, float b, LGBlendMode mode) {
    switch (mode) {
        case LGBlendModeSoftLight:
            return b < 0.5f ? 2 * a * b + a * a * (1 - 2 * b) : 2 * a * (1 - b) + (a > 0 ? std::sqrt(a) : 0.0f) * (2 * b - 1);
        case LGBlendModeOverlay: return a < 0.5f ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
        default: return a * b;
    }
}

// Average and screen appear already reduced by a: (a + b) / 2 - a is half of b - a, and a + b - ab
// - a is b - ab. blendTerm would multiply for both.
inline float blendChannel(float a, float b, float opacity, LGBlendMode mode) {
    switch (mode) {
        case LGBlendModeAverage: return a + (b - a) * (opacity * 0.5f);
        case LGBlendModeScreen: return a + (b - a * b) * opacity;
        default: return a + (blendTerm(a, b, mode) - a) * opacity;
    }
}

template <typename P>
P lerp(const P& a, const P& b, float t);

template <>
PixelRGB<float> lerp(const PixelRGB<float>& a, const PixelRGB<float>& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Stops at extent - 2 so that the next cell exists, which needs an extent of at least 2. With
// extent 4, g = 3.5 gives cell 2 and fraction 1.5, so the two taps weigh -0.5 and 1.5.
inline int cellIndex(float g, int extent) {
    const float i = std::min(float(extent - 2), g);
    return i > 0 ? int(i) : 0;  // NaN and negatives to the first cell
}

}  // namespace

PixelRGB<float> LG_Blend_Pixel(PixelRGB<float> base, PixelRGB<float> blend, float opacity, LGBlendMode mode) {
    return {blendChannel(base.r, blend.r, opacity, mode), blendChannel(base.g, blend.g, opacity, mode),
            blendChannel(base.b, blend.b, opacity, mode)};
}

PixelRGB<float> getPixelBilinear(float x, float y, int width, int height, const PixelRGB<float>* image) {
    // The range test is negated so that NaN coordinates fail it too.
    if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1) || width <= 0 || height <= 0 || !image) return {0, 0, 0};
    float ixf, iyf;
    const float fx = std::modf(float(width - 1) * x, &ixf);
    const float fy = std::modf(float(height - 1) * y, &iyf);
    const int ix = int(ixf), iy = int(iyf);
    // At x = 1 the column is already width - 1 with fraction 0; the clamp keeps the unused second
    // tap inside the image.
    const int ix1 = std::min(ix + 1, width - 1), iy1 = std::min(iy + 1, height - 1);
    auto P = [&](int px, int py) { return image[size_t(py) * width + px]; };
    const PixelRGB<float> top = lerp(P(ix, iy), P(ix1, iy), fx);
    const PixelRGB<float> bottom = lerp(P(ix, iy1), P(ix1, iy1), fx);
    return lerp(top, bottom, fy);
}

namespace {

// Four-tap bilinear weights at (gx, gy); indices stay inside the image whatever the
// coordinates, and outside it the result extrapolates from the two nearest columns and rows.
template <typename P, typename Mix>
P bilinearAt(float gx, float gy, int width, int height, const P* image, Mix mix) {
    const int ix = cellIndex(gx, width), iy = cellIndex(gy, height);
    const float fx = gx - float(ix), fy = gy - float(iy);
    auto at = [&](int px, int py) { return image[size_t(py) * width + px]; };
    return mix(at(ix, iy), at(ix + 1, iy), at(ix, iy + 1), at(ix + 1, iy + 1), (1 - fx) * (1 - fy), fx * (1 - fy),
               (1 - fx) * fy, fx * fy);
}

}  // namespace

PixelRGB<float> getPixelBilinearF(float x, float y, int width, int height, const PixelRGB<float>* image) {
    if (width < 2 || height < 2 || !image) return {0, 0, 0};
    return bilinearAt(x * float(width), y * float(height), width, height, image,
                      [](const auto& a, const auto& b, const auto& c, const auto& d, float wa, float wb, float wc, float wd) {
                          return PixelRGB<float>{a.r * wa + b.r * wb + c.r * wc + d.r * wd,
                                                 a.g * wa + b.g * wb + c.g * wc + d.g * wd,
                                                 a.b * wa + b.b * wb + c.b * wc + d.b * wd};
                      });
}

PixelARGB<float> getPixelBilinearF(float x, float y, int width, int height, const PixelARGB<float>* image) {
    if (width < 2 || height < 2 || !image) return {0, 0, 0, 0};
    return bilinearAt(x * float(width - 1), y * float(height - 1), width, height, image,
                      [](const auto& a, const auto& b, const auto& c, const auto& d, float wa, float wb, float wc, float wd) {
                          return PixelARGB<float>{a.a * wa + b.a * wb + c.a * wc + d.a * wd,
                                                  a.r * wa + b.r * wb + c.r * wc + d.r * wd,
                                                  a.g * wa + b.g * wb + c.g * wc + d.g * wd,
                                                  a.b * wa + b.b * wb + c.b * wc + d.b * wd};
                      });
}

// The swaps leave the largest channel in r, and K carries the hue offset they cause. Pure blue
// swaps twice: K becomes -1, then 2/3, and with g = b = 0 the hue is 2/3.
PixelRGB<float> rgb2hsvF_n(PixelRGB<float> c) {
    float r = c.r, g = c.g, b = c.b, K = 0.0f;
    if (g < b) {
        std::swap(g, b);
        K = -1.0f;
    }
    if (r < g) {
        std::swap(r, g);
        K = -1.0f / 3.0f - K;
    }
    const float chroma = r - std::min(g, b);
    // K may be negative, hence the absolute value; the tiny addends turn 0 / 0 into 0 for grey and
    // black.
    const float h = std::fabs(K + (g - b) / (6.0f * chroma + 1e-20f));
    return {h, chroma / (r + 1e-20f), r};
}
