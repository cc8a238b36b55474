#include <Platform/IPP/IppFilters.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include "Platform/Parallel/ParallelLoops.h"

namespace ipp {

namespace {

IppStatus checkImage(const void* src, const void* dst, IppiSize size, int channels) {
    if (!src || !dst) return ippStsNullPtrErr;
    if (size.width <= 0 || size.height <= 0) return ippStsSizeErr;
    if (channels != 1 && channels != 3) return ippStsNumChannelsErr;
    return ippStsNoErr;
}

cv::Mat wrap(const float* p, int step, IppiSize size, int channels) {
    return cv::Mat(size.height, size.width, CV_32FC(channels), const_cast<float*>(p), size_t(step));
}

// Runs f(first, end) over strips of `rows` rows (or columns) in parallel. Strips are views
// into the whole image, so the filters read real neighbours across strip edges and extend
// the border only at the image edge.
template <typename F>
void forStrips(int rows, F&& f) {
    const int strips = std::clamp(rows / 8, 1, 4 * tbb::info::default_concurrency());
    loops::parallelFor(tbb::blocked_range<int>(0, strips, 1), [&](const tbb::blocked_range<int>& r) {
        for (int s = r.begin(); s != r.end(); ++s) f(int(int64_t(rows) * s / strips), int(int64_t(rows) * (s + 1) / strips));
    });
}

// Separable filter through an intermediate image, so that src may equal dst.
void separable(const cv::Mat& src, cv::Mat& dst, const cv::Mat& kx, const cv::Mat& ky) {
    cv::Mat tmp(src.size(), src.type());
    const cv::Mat one = cv::Mat::ones(1, 1, CV_32F);
    forStrips(src.rows, [&](int a, int b) {
        cv::Mat out = tmp.rowRange(a, b);
        cv::sepFilter2D(src.rowRange(a, b), out, CV_32F, kx, one, cv::Point((kx.total() - 1) / 2, 0), 0,
                        cv::BORDER_REPLICATE);
    });
    forStrips(src.rows, [&](int a, int b) {
        cv::Mat out = dst.rowRange(a, b);
        cv::sepFilter2D(tmp.rowRange(a, b), out, CV_32F, one, ky, cv::Point(0, (ky.total() - 1) / 2), 0,
                        cv::BORDER_REPLICATE);
    });
}

}  // namespace

IppStatus filterGaussian32f(const float* src, int srcStep, float* dst, int dstStep, IppiSize size, int channels,
                            int kernelSize, float sigma) {
    if (IppStatus s = checkImage(src, dst, size, channels); s != ippStsNoErr) return s;
    if (kernelSize < 3 || kernelSize % 2 == 0) return ippStsBadArgErr;
    const int r = kernelSize / 2;
    cv::Mat k(kernelSize, 1, CV_32F, cv::Scalar(0));
    if (sigma > 0) {
        std::vector<double> w(kernelSize);
        double sum = 0;
        for (int i = 0; i < kernelSize; ++i) sum += w[i] = std::exp(-double(i - r) * (i - r) / (2.0 * sigma * sigma));
        for (int i = 0; i < kernelSize; ++i) k.at<float>(i) = float(w[i] / sum);
    } else {
        k.at<float>(r) = 1.0f;  // no spread at all
    }
    const cv::Mat in = wrap(src, srcStep, size, channels);
    cv::Mat out = wrap(dst, dstStep, size, channels);
    separable(in, out, k, k);
    return ippStsNoErr;
}

IppStatus filterBox32f(const float* src, int srcStep, float* dst, int dstStep, IppiSize size, int channels,
                       IppiSize mask) {
    if (IppStatus s = checkImage(src, dst, size, channels); s != ippStsNoErr) return s;
    if (mask.width < 1 || mask.height < 1) return ippStsBadArgErr;
    const cv::Mat in = wrap(src, srcStep, size, channels);
    cv::Mat out = wrap(dst, dstStep, size, channels);
    // Running sums: the cost does not grow with the mask. The row pass reads nothing but its
    // own row, so it writes the destination straight away (in place when src is dst); the
    // column pass then runs in place on vertical stripes, whose running sums hold the mask's
    // rows of one stripe's width rather than of the whole picture for every strip at once.
    forStrips(in.rows, [&](int a, int b) {
        cv::Mat o = out.rowRange(a, b);
        cv::boxFilter(in.rowRange(a, b), o, CV_32F, cv::Size(mask.width, 1), cv::Point((mask.width - 1) / 2, 0),
                      true, cv::BORDER_REPLICATE);
    });
    forStrips(out.cols, [&](int a, int b) {
        cv::Mat o = out.colRange(a, b);
        cv::boxFilter(o, o, CV_32F, cv::Size(1, mask.height), cv::Point(0, (mask.height - 1) / 2), true,
                      cv::BORDER_REPLICATE);
    });
    return ippStsNoErr;
}

IppStatus filterBorder32f(const float* src, int srcStep, float* dst, int dstStep, IppiSize size, int channels,
                          const float* kernel, IppiSize kernelSize) {
    if (IppStatus s = checkImage(src, dst, size, channels); s != ippStsNoErr) return s;
    if (!kernel) return ippStsNullPtrErr;
    if (kernelSize.width < 1 || kernelSize.height < 1) return ippStsSizeErr;
    cv::Mat in = wrap(src, srcStep, size, channels);
    if (src == dst) in = in.clone();  // a 2-D kernel reads rows the strips above have written
    cv::Mat out = wrap(dst, dstStep, size, channels);
    const cv::Mat k(kernelSize.height, kernelSize.width, CV_32F, const_cast<float*>(kernel));
    const cv::Point anchor((kernelSize.width - 1) / 2, (kernelSize.height - 1) / 2);
    forStrips(in.rows, [&](int a, int b) {
        cv::Mat o = out.rowRange(a, b);
        cv::filter2D(in.rowRange(a, b), o, CV_32F, k, anchor, 0, cv::BORDER_REPLICATE);
    });
    return ippStsNoErr;
}

IppStatus getRotateTransform(double angle, double xShift, double yShift, double coeffs[2][3]) {
    if (!coeffs) return ippStsNullPtrErr;
    if (!std::isfinite(angle)) return ippStsOutOfRangeErr;
    const double a = angle * (M_PI / 180.0);
    const double c = std::cos(a), s = std::sin(a);
    coeffs[0][0] = c;
    coeffs[0][1] = s;
    coeffs[0][2] = xShift;
    coeffs[1][0] = -s;
    coeffs[1][1] = c;
    coeffs[1][2] = yShift;
    return ippStsNoErr;
}

IppStatus warpAffineLinear32f(const float* src, int srcStep, IppiSize srcSize, float* dst, int dstStep,
                              IppiSize dstSize, int channels, const double coeffs[2][3], IppiBorderType border) {
    if (IppStatus s = checkImage(src, dst, srcSize, channels); s != ippStsNoErr) return s;
    if (dstSize.width <= 0 || dstSize.height <= 0) return ippStsSizeErr;
    if (!coeffs) return ippStsNullPtrErr;
    if (border != ippBorderRepl && border != ippBorderInMem) return ippStsBorderErr;
    // Destination to source: the inverse of the forward transform.
    const double a = coeffs[0][0], b = coeffs[0][1], c = coeffs[0][2];
    const double d = coeffs[1][0], e = coeffs[1][1], f = coeffs[1][2];
    const double det = a * e - b * d;
    if (det == 0 || !std::isfinite(det)) return ippStsCoeffErr;
    const double ia = e / det, ib = -b / det, id = -d / det, ie = a / det;
    const double ic = -(ia * c + ib * f), iff = -(id * c + ie * f);

    std::vector<float> copy;
    if (src == dst) {  // every destination pixel may read any source pixel
        copy.assign(src, src + size_t(srcStep / sizeof(float)) * srcSize.height);
        src = copy.data();
    }
    const bool replicate = border == ippBorderRepl;
    const int w = srcSize.width, h = srcSize.height;
    auto srcAt = [&](int x, int y) {
        return reinterpret_cast<const float*>(reinterpret_cast<const char*>(src) + size_t(y) * srcStep) + size_t(x) * channels;
    };
    loops::parallelFor(tbb::blocked_range<int>(0, dstSize.height, 1), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            float* out = reinterpret_cast<float*>(reinterpret_cast<char*>(dst) + size_t(y) * dstStep);
            for (int x = 0; x < dstSize.width; ++x, out += channels) {
                double sx = ia * x + ib * y + ic, sy = id * x + ie * y + iff;
                if (replicate) {
                    sx = std::clamp(sx, 0.0, double(w - 1));
                    sy = std::clamp(sy, 0.0, double(h - 1));
                } else {
                    // A rotation by a right angle lands on whole pixels only up to rounding.
                    constexpr double eps = 1e-6;
                    if (!(sx >= -eps && sy >= -eps && sx <= w - 1 + eps && sy <= h - 1 + eps))
                        continue;  // outside the source: the destination keeps its pixel
                    sx = std::clamp(sx, 0.0, double(w - 1));
                    sy = std::clamp(sy, 0.0, double(h - 1));
                }
                const int x0 = int(sx), y0 = int(sy);
                const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
                const float fx = float(sx - x0), fy = float(sy - y0);
                const float *p00 = srcAt(x0, y0), *p10 = srcAt(x1, y0), *p01 = srcAt(x0, y1), *p11 = srcAt(x1, y1);
                for (int ch = 0; ch < channels; ++ch) {
                    const float top = p00[ch] + (p10[ch] - p00[ch]) * fx;
                    const float bottom = p01[ch] + (p11[ch] - p01[ch]) * fx;
                    out[ch] = top + (bottom - top) * fy;
                }
            }
        }
    });
    return ippStsNoErr;
}

}  // namespace ipp
