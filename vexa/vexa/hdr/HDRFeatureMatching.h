#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <vexa/core/PixelTypes.h>
#include <vexa/imaging/Exposure.h>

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
// The two halves of convert_to_8bit: the later bracket's copy needs nothing of the earlier one.
void exposureMatched8bit(const cv::Mat& earlier, const cv::Mat& later, cv::Mat& earlier8);
// The same from the two brackets' exposure means made beforehand (of `earlier` and of the later
// bracket): a bracket between two others is then read once for both its pairs.
void exposureMatched8bit(const cv::Mat& earlier, const ExposureMeansBGR& earlierMeans,
                         const ExposureMeansBGR& laterMeans, cv::Mat& earlier8);
// That copy's grey (cv::COLOR_BGR2GRAY of it, CV_8UC1), what the features are found on, without
// the copy: a third of the bytes, and no grey made of it again by each search for features.
void exposureMatchedGrey(const cv::Mat& earlier, const ExposureMeansBGR& earlierMeans,
                         const ExposureMeansBGR& laterMeans, cv::Mat& grey);
void plain8bit(const cv::Mat& later, cv::Mat& later8);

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

// Four randomised k-d trees over the rows of a CV_32F matrix (a frame's descriptors), built from
// the same draws and by the same steps as OpenCV flann's KDTreeIndex with four trees, and
// searched as its knnSearch searches them with 32 checks: the same lists, while each query
// takes neither flann's lock (its heap pool is shared by all threads) nor a std::set.
class SearchForest {
public:
    // Throws std::invalid_argument unless the rows are CV_32F with at least one column.
    SearchForest(const cv::Mat& rows, cv::RNG& generator);

    int size() const { return rows_.rows; }
    int width() const { return rows_.cols; }

    // What a query keeps between searches (one per thread).
    struct Scratch {
        struct Branch {
            int node;
            float distance;
        };
        std::vector<Branch> heap;
        std::vector<uint64_t> checked;
    };
    // The two nearest rows to `query` (size() >= 2), their squared L2 distances, nearest
    // first, equal distances by row. Throws std::runtime_error when the forest has fewer than
    // two rows, as flann's search refuses.
    void nearestTwo(const float* query, int index[2], float distance[2], Scratch& scratch) const;

private:
    struct Node {
        int feature;  // the dimension split on; a leaf's row
        float cut;
        int below = -1, above = -1;  // children; -1 for a leaf
    };
    int divide(int* ind, int count, cv::RNG& generator, float* mean, float* variance);
    float distanceTo(int row, const float* query) const;

    cv::Mat rows_;
    std::vector<Node> nodes_;
    int roots_[4] = {};
    bool eightWide_ = false;  // AVX2 at hand
};

// The search trees the matching searches in, drawn from `generator`, which is left where the
// build left it: a second tree built from it draws on as if one thread had built both,
// whichever threads build them. The thread's own generator is not touched.
std::shared_ptr<SearchForest> buildSearchTree(const cv::Mat& descriptors, cv::RNG& generator);

// For each row of `query`, the two nearest descriptors of the tree (L2 distance, nearest first),
// as cv::FlannBasedMatcher::knnMatch finds them with 32 checks; the rows are searched side by side.
// With `only`, just those rows are searched (the same lists) and the others' entries stay empty.
// Throws std::invalid_argument when the queries are not CV_32F rows of the tree's width.
void nearestTwo(const SearchForest& index, const cv::Mat& query, std::vector<std::vector<cv::DMatch>>& out,
                const std::vector<int>* only = nullptr);

// The later frame of a pair described, with the search tree its descriptors make. It needs
// nothing of the earlier frame, so it is made while the earlier frame's exposure is matched.
struct LaterFrame {
    std::vector<cv::KeyPoint> keypoints;  // the describable ones, in their order
    cv::Mat descriptors;
    std::shared_ptr<SearchForest> index;  // none without keypoints or when building failed
    cv::RNG generator;                        // where the earlier frame's tree draws on from
    std::string failure;                      // why building failed
};
LaterFrame describeLaterFrame(const cv::Mat& later8, std::vector<cv::KeyPoint> keypoints);
// GetKeyPointsFromImage(later8) into `detected`, then describeLaterFrame of them, on one
// integral image of later8.
LaterFrame detectAndDescribeLaterFrame(const cv::Mat& later8, std::vector<cv::KeyPoint>& detected);
// The first pair's earlier frame, whose list is its own detection: GetKeyPointsFromImage(first8)
// into `detected`, and the describable ones with their angles and descriptors as alignImagePair
// describes them, on one integral image of first8.
void detectAndDescribeFirstFrame(const cv::Mat& first8, std::vector<cv::KeyPoint>& detected,
                                 std::vector<cv::KeyPoint>& described, cv::Mat& descriptors);

// Homography mapping full-resolution pixels of the second image onto the first. False, with
// the identity and a log line, when no reliable transform is found. The first form takes the
// later frame already described; both give the same homography.
bool alignImagePair(const cv::Mat& first8, std::vector<cv::KeyPoint>& firstKeypoints, LaterFrame& later,
                    cv::Mat& homography, float scale, int width, int height);
// The same with the first frame described beforehand (detectAndDescribeFirstFrame).
bool alignDescribedPair(std::vector<cv::KeyPoint>& firstKeypoints, const cv::Mat& firstDesc, LaterFrame& later,
                        cv::Mat& homography, float scale, int width, int height);
bool alignImagePair(const cv::Mat& first8, std::vector<cv::KeyPoint>& firstKeypoints, const cv::Mat& second8,
                    std::vector<cv::KeyPoint>& secondKeypoints, cv::Mat& homography, float scale, int width,
                    int height);

}  // namespace vexa
