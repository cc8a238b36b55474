#pragma once

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <vexa/core/PixelTypes.h>

// Estimation of the homography that carries one bracket onto its neighbour, from SURF
// features matched in reduced 8-bit copies of the two.
namespace vexa {

// CV_32FC3 copy of interleaved RGB float pixels (channel order kept).
cv::Mat cvMatFromFrame(const PixelRGB<float>* pixels, int width, int height);

// Smallest and largest positive channel value; 1e10 and -1e10 when none is positive.
void find_min_max(const cv::Mat& image, float& minimum, float& maximum);

// 8-bit copy on a logarithmic scale; with factor 1 and gain 1 the minimum maps to 0 and
// the maximum to 255.
cv::Mat convert_and_log_scale(const cv::Mat& image, float minimum, float maximum, float factor, float gain);

// 8-bit copies of a pair, the earlier bracket brought to the later one's exposure first.
void convert_to_8bit(const cv::Mat& earlier, const cv::Mat& later, cv::Mat& earlier8, cv::Mat& later8);

// SURF keypoints with the alignment's settings; their orientation is left 0 (describing them
// finds it).
std::vector<cv::KeyPoint> GetKeyPointsFromImage(const cv::Mat& image8);

// Empties the k-nearest entries that fail the distance-ratio test d0 / d1 < ratio.
void pruneNNDR(std::vector<std::vector<cv::DMatch>>& knn, float ratio);

// The forward nearest matches whose partner chose them back, sorted by query index so the
// result does not depend on how the search was split over threads.
void symmetryTest(const std::vector<std::vector<cv::DMatch>>& forward,
                  const std::vector<std::vector<cv::DMatch>>& backward, std::vector<cv::DMatch>& out);

// Drops the matches beyond the first jump in the distribution of their displacements
// (relative to the full-resolution size); lists under 20 matches stay as they are.
void cutOutliers(std::vector<cv::DMatch>& matches, const std::vector<cv::KeyPoint>& first,
                 const std::vector<cv::KeyPoint>& second, float width, float height);

// Homography mapping full-resolution pixels of the second image onto the first. False, with
// the identity and a log line, when no reliable transform is found.
bool alignImagePair(const cv::Mat& first8, std::vector<cv::KeyPoint>& firstKeypoints, const cv::Mat& second8,
                    std::vector<cv::KeyPoint>& secondKeypoints, cv::Mat& homography, float scale, int width,
                    int height);

}  // namespace vexa
