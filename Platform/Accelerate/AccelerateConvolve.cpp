#include <Platform/Accelerate/AccelerateConvolve.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace accelerate {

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
        cv::filter2D(in, out, CV_32F, k, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
        return out.data == reinterpret_cast<uchar*>(dst);
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace accelerate
