/*
 * Computes the normalised blur kernels and the scales, offsets and rotation that Geometry::weight
 * needs to place an input pixel on the full picture.
 */
#include <vexa/blur_detail_effects/FocusBlurKernels.h>

#include <algorithm>

#include <vexa/blur_detail_effects/LookEffectSupport.h>

namespace vexa::focus {

std::vector<float> makeKernel(int j, bool disc) {
    const int side = 2 * j + 1;
    std::vector<float> k(size_t(side) * size_t(side), 0.0f);
    // At distance j the Gaussian has fallen to exp(-3), about 0.05 of its centre.
    const float g = -3.0f / float(j * j);
    float sum = 0.0f;
    for (int y = -j; y <= j; ++y)
        for (int x = -j; x <= j; ++x) {
            const int d2 = x * x + y * y;
            // The disc excludes its rim: j = 2 keeps the 9 offsets within -1 .. 1 of the 5 x 5
            // kernel, 1/9 apiece.
            const float v = disc ? (d2 < j * j ? 1.0f : 0.0f) : std::exp(float(d2) * g);
            k[size_t(y + j) * size_t(side) + size_t(x + j)] = v;
            sum += v;
        }
    // A disc with j = 0 has no weight at all and stays zero instead of being divided by 0.
    if (sum > 0.0f)
        for (float& v : k) v /= sum;
    return k;
}

bool isDiscType(float blurType) { return look::variantIndex(blurType) == 1; }

void Geometry::prepare(Size input, const Rect& rect, Size picture, bool syDouble) {
    // Keeps a ramp at least 0.1 wide, so weight has no zero divisor: inner 0.5 with outer 0.35
    // becomes 0.25.
    inner = std::min(inner, outer - 0.1f);
    const float S = float(std::min(picture.width, picture.height));
    invS = S > 0.0f ? 1.0f / S : 0.0f;
    sx = input.width > 0 ? float(rect.width) / float(input.width) : 1.0f;
    if (input.height <= 0)
        sy = 1.0f;
    else
        sy = syDouble ? float(double(rect.height) / double(input.height)) : float(rect.height) / float(input.height);
    rx = float(rect.x);
    ry = float(rect.y);
    W = float(picture.width);
    H = float(picture.height);
    sinT = std::sin(tilt);
    cosT = std::cos(tilt);
}

}  // namespace vexa::focus
