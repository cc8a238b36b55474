/*
 * Blurs, filters and rotates packed float images by handing them to the wrappers in namespace ipp,
 * adding the kernel sizes, the byte steps and the error reporting. The status of every filter call
 * goes through one check. The radius-based blurs return nothing, so a failure there shows only as
 * a diagnostic, while the bool functions also pass it on as their result.
 */
#include <vexa/color/IppFilters.h>

#include <algorithm>
#include <cmath>
#include <source_location>

#include <Platform/IPP/IppFilters.h>
#include <vexa/core/Diagnostics.h>

namespace vexa {

namespace {

// A failure of the filter layer is reported under the calling function with its status text.
bool ok(ipp::IppStatus status, const std::source_location& where = std::source_location::current()) {
    // Positive statuses pass too, so a warning counts as success and prints nothing. The default
    // argument is evaluated where ok is called, so the diagnostic names that function.
    if (status >= 0) return true;
    writeDiagnostic(ipp::ippGetStatusString(status), where);
    return false;
}

void notImplemented(const std::source_location& where = std::source_location::current()) {
    writeDiagnostic("isn't implemented!", where);
}

// The kernel reaches at least 3.84 sigma on each side.
void gaussianForRadius(float radius, int& kernelSize, float& sigma) {
    // A radius of 2.5 gives r = 3, so 7 taps with sigma about 0.65; the lower bound of 1 keeps 3
    // taps for tiny radii.
    const int r = std::max(1, int(std::ceil(radius)));
    kernelSize = 2 * r + 1;
    sigma = float(double(radius) * 0.2601300519633807);
}

// The result is odd, so the box has a centre pixel: radius 5 gives ceil(1.95) = 2 and a mask of 5.
int boxMask(float radius) { return 2 * std::max(0, int(std::ceil(radius * 0.39f))) + 1; }

void fastGaussian(float* dst, const float* src, int width, int height, int channels, float radius) {
    const int m = boxMask(radius);
    const int step = width * channels * int(sizeof(float));
    const ipp::IppiSize size{width, height};
    // Only this pass reads src; the next two work on dst in place, so no scratch image is held
    // here.
    if (!ok(ipp::filterBox32f(src, step, dst, step, size, channels, {m, m}))) return;
    if (!ok(ipp::filterBox32f(dst, step, dst, step, size, channels, {m, m}))) return;
    ok(ipp::filterBox32f(dst, step, dst, step, size, channels, {m, m}));
}

}  // namespace

void GaussianBlurRGB(PixelRGB<float>* dst, const PixelRGB<float>* src, int width, int height, float radius) {
    int k;
    float sigma;
    gaussianForRadius(radius, k, sigma);
    const int step = width * int(sizeof(PixelRGB<float>));
    // Passing the address of the first r treats the pixels as a flat run of floats, which needs
    // PixelRGB<float> to be three floats without padding.
    ok(ipp::filterGaussian32f(&src->r, step, &dst->r, step, {width, height}, 3, k, sigma));
}

void GaussianBlurF(float* dst, const float* src, int width, int height, float radius) {
    int k;
    float sigma;
    gaussianForRadius(radius, k, sigma);
    const int step = width * int(sizeof(float));
    ok(ipp::filterGaussian32f(src, step, dst, step, {width, height}, 1, k, sigma));
}

void FastGaussianBlurRGB(PixelRGB<float>* dst, const PixelRGB<float>* src, int width, int height, float radius) {
    fastGaussian(&dst->r, &src->r, width, height, 3, radius);
}

void FastGaussianBlurF(float* dst, const float* src, int width, int height, float radius) {
    fastGaussian(dst, src, width, height, 1, radius);
}

bool gaussianBlurIpp(const void* src, void* dst, Size size, int channels, int kernelSize, float sigma) {
    if (channels != 3) {
        notImplemented();
        return false;
    }
    // Refused without a diagnostic, unlike a wrong channel count.
    if (kernelSize == 0) return false;
    if (kernelSize == 1 || kernelSize == 2) kernelSize = 3;
    const int step = size.width * 3 * int(sizeof(float));
    return ok(ipp::filterGaussian32f(static_cast<const float*>(src), step, static_cast<float*>(dst), step,
                                     {size.width, size.height}, 3, kernelSize, sigma));
}

bool imageFilterIpp(const void* src, void* dst, Size size, int channels, const float* kernel, Size kernelSize) {
    if (channels != 3) {
        notImplemented();
        return false;
    }
    const int step = size.width * 3 * int(sizeof(float));
    return ok(ipp::filterBorder32f(static_cast<const float*>(src), step, static_cast<float*>(dst), step,
                                   {size.width, size.height}, 3, kernel, {kernelSize.width, kernelSize.height}));
}

bool imageConvolutionIpp(const void*, void*, Size, const float*, Size) {
    notImplemented();
    return false;
}

bool warpAffineIpp(const void* src, Size srcSize, void* dst, Size dstSize, float angle, int xShift, int yShift,
                   bool replicateBorders) {
    // An angle of 0 is a pure shift, which the rotation gives as well.
    double coeffs[2][3];
    // Only this call fills coeffs, so a failure has to return before the warp reads them.
    if (!ok(ipp::getRotateTransform(angle, xShift, yShift, coeffs))) return false;
    return ok(ipp::warpAffineLinear32f(static_cast<const float*>(src), srcSize.width * 3 * int(sizeof(float)),
                                       {srcSize.width, srcSize.height}, static_cast<float*>(dst),
                                       dstSize.width * 3 * int(sizeof(float)), {dstSize.width, dstSize.height}, 3,
                                       coeffs, replicateBorders ? ipp::ippBorderRepl : ipp::ippBorderInMem));
}

}  // namespace vexa
