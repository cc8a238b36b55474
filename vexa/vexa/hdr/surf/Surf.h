#pragma once

#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

namespace vexa {

// Speeded-Up Robust Features (Bay, Tuytelaars and Van Gool): box-filter approximations of
// the Hessian determinant over an integral image find blob-like keypoints across octaves;
// each keypoint gets a dominant orientation from Haar-wavelet responses and a 64-element
// (or 128-element, extended) unit-length descriptor of its rotated neighbourhood.
//
// Debian's OpenCV ships without the non-free module that holds the usual SURF, and the
// alignment's matching thresholds are tuned to SURF's normalised descriptors, so this is
// our own, as a drop-in cv::Feature2D.
class SURF final : public cv::Feature2D {
public:
    static cv::Ptr<SURF> create(double hessianThreshold = 100, int nOctaves = 4, int nOctaveLayers = 3,
                                bool extended = false, bool upright = false);

    SURF(double hessianThreshold, int nOctaves, int nOctaveLayers, bool extended, bool upright);

    // Accepts 8-bit grey or 3-channel images (3 channels are turned grey). Keypoints whose
    // position lies outside the image are dropped when descriptors are computed for given
    // keypoints; descriptors correspond row by row to the keypoint list afterwards.
    void detectAndCompute(cv::InputArray image, cv::InputArray mask, std::vector<cv::KeyPoint>& keypoints,
                          cv::OutputArray descriptors, bool useProvidedKeypoints = false) override;

    // detect() of an upright detector like this one, then compute() of the points it found, on
    // one integral image instead of two: `found` as that detect() gives it, `described` and the
    // descriptors as that compute() leaves them.
    void detectThenDescribe(cv::InputArray image, std::vector<cv::KeyPoint>& found, std::vector<cv::KeyPoint>& described,
                            cv::OutputArray descriptors);

    // What computing descriptors for given keypoints keeps of them: the points inside an image
    // of `size` with a positive size, in their order. Depends on nothing but the geometry.
    static void keepDescribable(std::vector<cv::KeyPoint>& keypoints, cv::Size size);

    int descriptorSize() const override { return extended_ ? 128 : 64; }
    int descriptorType() const override { return CV_32F; }
    int defaultNorm() const override { return cv::NORM_L2; }
    cv::String getDefaultName() const override { return "Feature2D.VexaSURF"; }

    double hessianThreshold() const { return hessianThreshold_; }
    int nOctaves() const { return nOctaves_; }
    int nOctaveLayers() const { return nOctaveLayers_; }
    bool extended() const { return extended_; }
    bool upright() const { return upright_; }

private:
    double hessianThreshold_;
    int nOctaves_;
    int nOctaveLayers_;
    bool extended_;
    bool upright_;
};

namespace surf_detail {

// The angles that the orientation counts its windows by, of Haar responses (x[i], y[i]) not both
// zero: atan2f's own, or near it and in the same windows.
void windowAngles(const float* x, const float* y, size_t count, float* angles);

// The orientation's sums over its 72 windows (sumX[72], sumY[72]) of `count` responses given
// as angle, dx, dy.
void windowSums(const float* responses, size_t count, float* sumX, float* sumY);

}  // namespace surf_detail

}  // namespace vexa
