#include <vexa/hdr/HDRFeatureMatching.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/flann.hpp>
#include <opencv2/imgproc.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/hdr/surf/Surf.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

// The detector the alignment was tuned with: few, stable blobs from two octaves.
cv::Ptr<SURF> alignmentSurf(bool upright = false) { return SURF::create(100, 2, 1, false, upright); }

constexpr float kMaxMatchDistance = 0.7f;
constexpr int kMinMatches = 9;  // 8 or fewer cannot give a reliable homography
constexpr double kInlierDistance = 1.0;  // pixels at full resolution
constexpr int kMinCut = 20;
constexpr float kJump = 0.003f;
constexpr unsigned kFlannSeed = 20240229u;

}  // namespace

cv::Mat cvMatFromFrame(const PixelRGB<float>* pixels, int width, int height) {
    cv::Mat m(height, width, CV_32FC3);
    if (height == 0) return m;
    loops::parallelFor(tbb::blocked_range<int>(0, height, 1), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y)
            std::memcpy(m.ptr<float>(y), pixels + size_t(y) * width, sizeof(PixelRGB<float>) * size_t(width));
    });
    return m;
}

void find_min_max(const cv::Mat& image, float& minimum, float& maximum) {
    minimum = 1e10f;
    maximum = -1e10f;
    CV_Assert(image.type() == CV_32FC3);
    for (int y = 0; y < image.rows; ++y) {
        const float* row = image.ptr<float>(y);
        for (int i = 0; i < image.cols * 3; ++i) {
            const float v = row[i];
            if (!(v > 0.0f)) continue;
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
        }
    }
}

cv::Mat convert_and_log_scale(const cv::Mat& image, float minimum, float maximum, float factor, float gain) {
    CV_Assert(image.type() == CV_32FC3);
    cv::Mat out(image.rows, image.cols, CV_8UC3);
    const float l1 = std::log(maximum), l2 = std::log(factor), k = 1.0f / (l1 - std::log(minimum));
    for (int y = 0; y < image.rows; ++y) {
        const float* in = image.ptr<float>(y);
        uchar* o = out.ptr<uchar>(y);
        for (int i = 0; i < image.cols * 3; ++i) {
            const float x = in[i];
            if (!(x > 0.0f)) {
                o[i] = 0;
                continue;
            }
            const long v = std::lrintf((((std::log(x) - l1) * gain + l2) * k + 1.0f) * 255.0f);
            o[i] = uchar(std::clamp(v, 0L, 255L));
        }
    }
    return out;
}

namespace {

// earlier8 = earlier exposed by the parameters, converted to 8 bits.
void exposedTo8bit(const cv::Mat& e, const float* parameters, cv::Mat& earlier8) {
    earlier8.create(e.rows, e.cols, CV_8UC3);
    const size_t rowFloats = size_t(e.cols) * 3;
    const ExposureAdjustment adjustment(parameters);
    // Each row is exposed into a row of the task's own and converted from there, not through a
    // whole exposed picture: the conversion takes each value on its own (times 255, nothing
    // added), so a row at a time gives the same bytes.
    loops::parallelFor(tbb::blocked_range<int>(0, e.rows, 1), [&](const tbb::blocked_range<int>& rows) {
        std::vector<float> exposed(rowFloats);
        for (int y = rows.begin(); y != rows.end(); ++y) {
            adjustment.apply(e.ptr<float>(y), exposed.data(), rowFloats);
            cv::Mat row8(1, e.cols, CV_8UC3, earlier8.ptr(y));
            cv::Mat(1, e.cols, CV_32FC3, exposed.data()).convertTo(row8, CV_8UC3, 255.0, 0.0);
        }
    });
}

}  // namespace

void exposureMatched8bit(const cv::Mat& earlier, const cv::Mat& later, cv::Mat& earlier8) {
    CV_Assert(earlier.type() == CV_32FC3 && later.type() == CV_32FC3 && earlier.size() == later.size());
    // The exposure estimate weighs the channels as B, G, R, as the alignment was tuned (it once
    // swapped them to RGB for an estimate that weighs R, G, B), and each value is mapped on its
    // own, so no channel is moved.
    const cv::Mat e = earlier.isContinuous() ? earlier : earlier.clone();
    const cv::Mat reference = later.isContinuous() ? later : later.clone();
    float parameters[4] = {1.0f, 0.9f, 0.5f, 0.0f};
    if (e.rows > 0 && e.cols > 0) autoExposureEstimateBGR(reference.ptr<float>(), e.ptr<float>(), e.cols, e.rows, parameters);
    exposedTo8bit(e, parameters, earlier8);
}

void exposureMatched8bit(const cv::Mat& earlier, const ExposureMeansBGR& earlierMeans,
                         const ExposureMeansBGR& laterMeans, cv::Mat& earlier8) {
    CV_Assert(earlier.type() == CV_32FC3);
    float parameters[4] = {1.0f, 0.9f, 0.5f, 0.0f};
    if (earlier.rows > 0 && earlier.cols > 0) ExposureMeansBGR::estimate(laterMeans, earlierMeans, parameters);
    exposedTo8bit(earlier, parameters, earlier8);
}

void plain8bit(const cv::Mat& later, cv::Mat& later8) { later.convertTo(later8, CV_8UC3, 255.0, 0.0); }

void convert_to_8bit(const cv::Mat& earlier, const cv::Mat& later, cv::Mat& earlier8, cv::Mat& later8) {
    exposureMatched8bit(earlier, later, earlier8);
    plain8bit(later, later8);
}

std::vector<cv::KeyPoint> GetKeyPointsFromImage(const cv::Mat& image8) {
    // Found upright: the same points, without the orientation that describing them finds anew.
    std::vector<cv::KeyPoint> keypoints;
    alignmentSurf(true)->detect(image8, keypoints);
    return keypoints;
}

void pruneNNDR(std::vector<std::vector<cv::DMatch>>& knn, float ratio) {
    for (auto& entry : knn) {
        if (entry.size() < 2) {
            entry.clear();
            continue;
        }
        // Two zero distances give NaN, which is not >= ratio: such an entry stays.
        if (entry[0].distance / entry[1].distance >= ratio) entry.clear();
    }
}

void symmetryTest(const std::vector<std::vector<cv::DMatch>>& forward,
                  const std::vector<std::vector<cv::DMatch>>& backward, std::vector<cv::DMatch>& out) {
    out.assign(std::max(forward.size(), backward.size()), cv::DMatch());
    if (forward.empty()) {
        out.clear();
        return;
    }
    // The backward entries by the query index of their best match, in entry order: a forward
    // match looks only at those whose query is its train index, as a scan of them all would.
    std::vector<size_t> start, byQuery;
    {
        int top = -1;
        for (const auto& entry : backward)
            if (!entry.empty()) top = std::max(top, entry[0].queryIdx);
        start.assign(size_t(top + 2), 0);
        for (const auto& entry : backward)
            if (!entry.empty() && entry[0].queryIdx >= 0) ++start[size_t(entry[0].queryIdx) + 1];
        for (size_t q = 1; q < start.size(); ++q) start[q] += start[q - 1];
        byQuery.resize(start.back());
        std::vector<size_t> fill(start.begin(), start.end() - 1);
        for (size_t k = 0; k < backward.size(); ++k)
            if (!backward[k].empty() && backward[k][0].queryIdx >= 0) byQuery[fill[size_t(backward[k][0].queryIdx)]++] = k;
    }
    std::atomic<size_t> next{0};
    loops::parallelFor(tbb::blocked_range<size_t>(0, forward.size(), 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) {
            if (forward[i].empty()) continue;
            const cv::DMatch& f = forward[i][0];
            if (f.trainIdx < 0 || size_t(f.trainIdx) + 1 >= start.size()) continue;
            for (size_t k = start[size_t(f.trainIdx)]; k < start[size_t(f.trainIdx) + 1]; ++k) {
                if (backward[byQuery[k]][0].trainIdx == f.queryIdx) {
                    out[next++] = f;
                    break;
                }
            }
        }
    });
    out.resize(next.load());
    std::sort(out.begin(), out.end(), [](const cv::DMatch& a, const cv::DMatch& b) { return a.queryIdx < b.queryIdx; });
}

void cutOutliers(std::vector<cv::DMatch>& matches, const std::vector<cv::KeyPoint>& first,
                 const std::vector<cv::KeyPoint>& second, float width, float height) {
    const int n = int(matches.size());
    if (n < kMinCut) return;
    std::vector<float> xs(n), ys(n);
    const float iw = 1.0f / width, ih = 1.0f / height;
    for (int i = 0; i < n; ++i) {
        const cv::Point2f a = first[matches[i].queryIdx].pt, b = second[matches[i].trainIdx].pt;
        xs[i] = std::abs(a.x - b.x) * iw;
        ys[i] = std::abs(a.y - b.y) * ih;
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    const int s = n / 10;
    auto X = [&](int k) { return k < 0 ? 0.0f : xs[size_t(k) * s]; };
    auto Y = [&](int k) { return k < 0 ? 0.0f : ys[size_t(k) * s]; };
    int cut = 9 * s;
    bool byY = false;
    for (int k = 1; k <= 9; ++k) {
        if ((X(k) - X(k - 1)) - (X(k - 1) - X(k - 2)) > kJump) {
            cut = k * s;
            break;
        }
        if ((Y(k) - Y(k - 1)) - (Y(k - 1) - Y(k - 2)) > kJump) {
            cut = k * s;
            byY = true;
            break;
        }
    }
    if (cut < kMinCut) return;
    auto displacement = [&](const cv::DMatch& m) {
        const cv::Point2f a = first[m.queryIdx].pt, b = second[m.trainIdx].pt;
        return byY ? std::abs(a.y - b.y) : std::abs(a.x - b.x);
    };
    std::stable_sort(matches.begin(), matches.end(),
                     [&](const cv::DMatch& a, const cv::DMatch& b) { return displacement(a) < displacement(b); });
    matches.resize(size_t(cut));
}

// A query's search reads only the built trees, so splitting the rows over threads (or
// searching some of them only) gives the same lists.
void nearestTwo(cv::flann::Index& index, const cv::Mat& query, std::vector<std::vector<cv::DMatch>>& out,
                const std::vector<int>* only) {
    out.assign(size_t(query.rows), {});
    cv::Mat picked;
    if (only) {
        picked.create(int(only->size()), query.cols, query.type());
        for (size_t j = 0; j < only->size(); ++j) query.row((*only)[j]).copyTo(picked.row(int(j)));
    }
    const cv::Mat& rows = only ? picked : query;
    const cv::flann::SearchParams search(32, 0.0f, true);
    loops::parallelFor(tbb::blocked_range<int>(0, rows.rows, 64), [&](const tbb::blocked_range<int>& r) {
        cv::Mat indices(r.size(), 2, CV_32SC1), distances(r.size(), 2, CV_32FC1);
        index.knnSearch(rows.rowRange(r.begin(), r.end()), indices, distances, 2, search);
        for (int i = 0; i < int(r.size()); ++i) {
            const int q = only ? (*only)[size_t(r.begin() + i)] : r.begin() + i;
            auto& entry = out[size_t(q)];
            for (int j = 0; j < 2; ++j) {
                const int train = indices.at<int>(i, j);
                if (train >= 0) entry.emplace_back(q, train, 0, std::sqrt(distances.at<float>(i, j)));
            }
        }
    });
}

std::shared_ptr<cv::flann::Index> buildSearchTree(const cv::Mat& descriptors, cv::RNG& generator) {
    cv::RNG& own = cv::theRNG();
    const cv::RNG kept = own;
    own = generator;
    std::shared_ptr<cv::flann::Index> index;
    try {
        index = std::make_shared<cv::flann::Index>(descriptors, cv::flann::KDTreeIndexParams(4));
    } catch (...) {
        own = kept;
        throw;
    }
    generator = own;
    own = kept;
    return index;
}

namespace {

// Matches the earlier frame's described keypoints against the later frame's and fits the
// homography; what alignImagePair does once both frames are described.
bool matchDescribed(std::vector<cv::KeyPoint>& firstKeypoints, const cv::Mat& firstDesc, LaterFrame& later,
                    cv::Mat& homography, float scale, int width, int height) {
    homography = cv::Mat::eye(3, 3, CV_64F);
    // A frame without describable keypoints borrows its neighbour's list for its next pair;
    // this pair has nothing to match and fails.
    if (firstKeypoints.empty() || later.keypoints.empty()) {
        if (firstKeypoints.empty()) firstKeypoints = later.keypoints;
        else later.keypoints = firstKeypoints;
        LogError("[HDR] [Alignment] Not enough matches found between a pair of images (found %i)", 0);
        return false;
    }
    const std::vector<cv::KeyPoint>& secondKeypoints = later.keypoints;
    std::vector<std::vector<cv::DMatch>> forward, backward;
    try {
        if (!later.failure.empty()) throw std::runtime_error(later.failure);
        // The earlier frame's tree is built while the later frame's is searched.
        std::shared_ptr<cv::flann::Index> firstIndex;
        cv::RNG generator = later.generator;
        loops::parallelInvoke([&] { firstIndex = buildSearchTree(firstDesc, generator); },
                              [&] { nearestTwo(*later.index, firstDesc, forward); });
        // The symmetry test reads a backward entry only where a forward match points, and the
        // ratio test takes each entry on its own: the later frame's other points (a third to a
        // half of them) need no search.
        pruneNNDR(forward, 1.0f);
        std::vector<char> pointedAt(size_t(later.descriptors.rows), 0);
        for (const auto& entry : forward)
            if (!entry.empty() && entry[0].trainIdx >= 0 && entry[0].trainIdx < later.descriptors.rows)
                pointedAt[size_t(entry[0].trainIdx)] = 1;
        std::vector<int> wanted;
        for (int k = 0; k < later.descriptors.rows; ++k)
            if (pointedAt[size_t(k)]) wanted.push_back(k);
        nearestTwo(*firstIndex, later.descriptors, backward, &wanted);
    } catch (const std::exception& e) {
        LogError("[HDR] [Alignment] %s", e.what());
        return false;
    }
    pruneNNDR(backward, 1.0f);
    std::vector<cv::DMatch> matches;
    symmetryTest(forward, backward, matches);
    cutOutliers(matches, firstKeypoints, secondKeypoints, float(width), float(height));

    const int n = int(matches.size());
    std::vector<cv::Point2f> firstPoints, secondPoints;
    const float inv = 1.0f / scale;
    for (const cv::DMatch& m : matches) {
        if (!(m.distance <= kMaxMatchDistance)) continue;
        firstPoints.push_back(firstKeypoints[m.queryIdx].pt * inv);
        secondPoints.push_back(secondKeypoints[m.trainIdx].pt * inv);
    }
    if (n < kMinMatches) {
        LogError("[HDR] [Alignment] Not enough matches found between a pair of images (found %i)", n);
        return false;
    }
    int inliers = 0;
    if (int(firstPoints.size()) >= kMinMatches) {
        cv::Mat mask;
        cv::Mat h = cv::findHomography(secondPoints, firstPoints, cv::RANSAC, kInlierDistance, mask, 2000, 0.995);
        if (!h.empty()) {
            inliers = cv::countNonZero(mask);
            homography = h;
        }
        // Frames that did not move (a tripod bracket) say so in their matches. When the identity
        // explains three in four as many of them, within the same distance, as the homography
        // found, the homography's freedom fitted the noise of keypoints placed on differently
        // exposed copies, and its corners would crop the merge for nothing (7 % a side seen).
        // A real move of more than a pixel or two leaves the identity only the matches near
        // its fixed point, far fewer.
        int still = 0;
        for (size_t k = 0; k < firstPoints.size(); ++k)
            if (cv::norm(secondPoints[k] - firstPoints[k]) <= kInlierDistance) ++still;
        if (inliers >= kMinMatches && 4 * still >= 3 * inliers) homography = cv::Mat::eye(3, 3, CV_64F);
    }
    if (inliers < kMinMatches) {
        homography = cv::Mat::eye(3, 3, CV_64F);
        LogError("[HDR] [Alignment] %s", "Not enough inliners to find a reliable transformation.");
        return false;
    }
    return true;
}

}  // namespace

namespace {

// The search tree of a described later frame.
void plantTree(LaterFrame& later) {
    if (later.keypoints.empty()) return;
    // The k-d trees split on randomly chosen dimensions drawn from the thread's generator; a
    // fixed seed, carried from this tree to the earlier frame's, gives the same trees, and the
    // same alignment, on whichever threads they are built.
    later.generator = cv::RNG(kFlannSeed);
    try {
        later.index = buildSearchTree(later.descriptors, later.generator);
    } catch (const std::exception& e) {
        later.failure = e.what();
    }
}

}  // namespace

LaterFrame describeLaterFrame(const cv::Mat& later8, std::vector<cv::KeyPoint> keypoints) {
    LaterFrame later;
    later.keypoints = std::move(keypoints);
    alignmentSurf()->compute(later8, later.keypoints, later.descriptors);
    plantTree(later);
    return later;
}

LaterFrame detectAndDescribeLaterFrame(const cv::Mat& later8, std::vector<cv::KeyPoint>& detected) {
    LaterFrame later;
    alignmentSurf()->detectThenDescribe(later8, detected, later.keypoints, later.descriptors);
    plantTree(later);
    return later;
}

bool alignImagePair(const cv::Mat& first8, std::vector<cv::KeyPoint>& firstKeypoints, LaterFrame& later,
                    cv::Mat& homography, float scale, int width, int height) {
    cv::Mat firstDesc;
    alignmentSurf()->compute(first8, firstKeypoints, firstDesc);
    return matchDescribed(firstKeypoints, firstDesc, later, homography, scale, width, height);
}

bool alignImagePair(const cv::Mat& first8, std::vector<cv::KeyPoint>& firstKeypoints, const cv::Mat& second8,
                    std::vector<cv::KeyPoint>& secondKeypoints, cv::Mat& homography, float scale, int width,
                    int height) {
    LaterFrame later;
    cv::Mat firstDesc;
    loops::parallelInvoke([&] { later = describeLaterFrame(second8, secondKeypoints); },
                          [&] { alignmentSurf()->compute(first8, firstKeypoints, firstDesc); });
    const bool found = matchDescribed(firstKeypoints, firstDesc, later, homography, scale, width, height);
    secondKeypoints = std::move(later.keypoints);
    return found;
}

}  // namespace vexa
