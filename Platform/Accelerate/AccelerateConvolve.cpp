#include <Platform/Accelerate/AccelerateConvolve.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include "Platform/Parallel/ParallelLoops.h"

namespace accelerate {

namespace {

// OpenCV convolves a whole image with a kernel of at least this many taps through the DFT, and
// a band of rows always directly; only below it do bands give the whole image's values.
int transformKernelArea() { return cv::checkHardwareSupport(CV_CPU_SSE3) ? 130 : 50; }

// The least work (pixels times taps) given to one call: each call allocates and clears rows of
// scratch as wide as the picture, and each parallel loop wakes the pool, which a band of a few
// rows does not repay (the details' edge masks, 11 x 11 taps on strips of some 500 rows, made
// bands of four to seven rows with a quarter of this). Pictures with less than twice this are
// convolved in one call here.
constexpr int64_t kBandWork = int64_t(1) << 22;

}  // namespace

bool convolveEdgeExtend(const float* src, float* dst, int width, int height, int channels, const float* kernel,
                        int kernelHeight, int kernelWidth) {
    if (!src || !dst || !kernel || width <= 0 || height <= 0 || (channels != 1 && channels != 4)) return false;
    if (kernelHeight <= 0 || kernelWidth <= 0 || kernelHeight % 2 == 0 || kernelWidth % 2 == 0) return false;
    try {
        const int type = channels == 1 ? CV_32FC1 : CV_32FC4;
        const cv::Mat in(height, width, type, const_cast<float*>(src));
        cv::Mat out(height, width, type, dst);
        const cv::Mat k(kernelHeight, kernelWidth, CV_32FC1, const_cast<float*>(kernel));
        // filter2D correlates (no kernel flip), which is the form documented above.
        if (kernelHeight * kernelWidth >= transformKernelArea()) {
            cv::filter2D(in, out, CV_32F, k, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
            return out.data == reinterpret_cast<uchar*>(dst);
        }
        // The direct form runs on one thread; bands of rows run side by side. A band is a view
        // into the whole picture, so its taps above and below read the neighbouring rows and
        // only the picture's own edges are extended: every pixel gets the same sum.
        const int64_t rowWork = int64_t(width) * channels * kernelHeight * kernelWidth;
        if (rowWork * height < 2 * kBandWork) {
            cv::filter2D(in, out, CV_32F, k, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
            return out.data == reinterpret_cast<uchar*>(dst);
        }
        // A range splits in halves while it is longer than its grain, so no band is shorter.
        const int leastRows = int(std::min<int64_t>(height, (kBandWork + rowWork - 1) / rowWork));
        std::atomic<bool> ok{true};
        loops::parallelFor(tbb::blocked_range<int>(0, height, 2 * leastRows - 1), [&](const tbb::blocked_range<int>& rows) {
            try {
                const cv::Mat bandIn = in.rowRange(rows.begin(), rows.end());
                cv::Mat bandOut = out.rowRange(rows.begin(), rows.end());
                cv::filter2D(bandIn, bandOut, CV_32F, k, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
                if (bandOut.data != reinterpret_cast<uchar*>(dst) + size_t(rows.begin()) * out.step) ok = false;
            } catch (const cv::Exception&) {
                ok = false;
            }
        });
        return ok;
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace accelerate
