#include <vexa/hdr/HDRFeatureMatching.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#if defined(__SSE2__)
#include <immintrin.h>
#endif
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/hdr/surf/Surf.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/SimdLanes.h>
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

// earlier8 = earlier exposed by the parameters, converted to 8 bits; with `grey`, that copy's
// grey (cv::COLOR_BGR2GRAY) without the copy itself.
void exposedTo8bit(const cv::Mat& e, const float* parameters, cv::Mat& earlier8, bool grey = false) {
    earlier8.create(e.rows, e.cols, grey ? CV_8UC1 : CV_8UC3);
    const size_t rowFloats = size_t(e.cols) * 3;
    const ExposureAdjustment adjustment(parameters);
    // Each row is exposed into a row of the task's own and converted from there, not through a
    // whole exposed picture: the conversion takes each value on its own (times 255, nothing
    // added), so a row at a time gives the same bytes, and so does the grey of each pixel. Bands
    // of rows: a row is less work than its hand-over.
    constexpr int kBand = 8;
    loops::parallelFor(tbb::blocked_range<int>(0, e.rows, kBand), [&](const tbb::blocked_range<int>& rows) {
        std::vector<float> exposed(rowFloats);
        std::vector<uchar> colour(grey ? size_t(kBand) * rowFloats : 0);
        for (int y0 = rows.begin(); y0 < rows.end(); y0 += kBand) {
            const int y1 = std::min(rows.end(), y0 + kBand);
            for (int y = y0; y < y1; ++y) {
                adjustment.apply(e.ptr<float>(y), exposed.data(), rowFloats);
                cv::Mat row8(1, e.cols, CV_8UC3, grey ? colour.data() + size_t(y - y0) * rowFloats : earlier8.ptr(y));
                cv::Mat(1, e.cols, CV_32FC3, exposed.data()).convertTo(row8, CV_8UC3, 255.0, 0.0);
            }
            if (grey) {
                cv::Mat to = earlier8.rowRange(y0, y1);
                cv::cvtColor(cv::Mat(y1 - y0, e.cols, CV_8UC3, colour.data()), to, cv::COLOR_BGR2GRAY);
                CV_Assert(to.data == earlier8.ptr(y0));
            }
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

void exposureMatchedGrey(const cv::Mat& earlier, const ExposureMeansBGR& earlierMeans,
                         const ExposureMeansBGR& laterMeans, cv::Mat& grey) {
    CV_Assert(earlier.type() == CV_32FC3);
    float parameters[4] = {1.0f, 0.9f, 0.5f, 0.0f};
    if (earlier.rows > 0 && earlier.cols > 0) ExposureMeansBGR::estimate(laterMeans, earlierMeans, parameters);
    exposedTo8bit(earlier, parameters, grey, true);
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
    // On the calling thread: a few thousand lookups are less work than waking the pool for them.
    size_t next = 0;
    for (size_t i = 0; i != forward.size(); ++i) {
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
    out.resize(next);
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

namespace {

// flann's draw of an integer in [0, high): rand_int over cvflann::rand().
int drawBelow(cv::RNG& generator, int high) {
    const int v = int(generator.next() & unsigned(INT_MAX));
    return int(double(high) * (double(v) / (double(RAND_MAX) + 1.0)));
}

// The split dimension: one drawn among the five of the highest variance, which are kept in
// decreasing order as flann keeps them (ties stay in the order met).
// The five are held with their variances: each newcomer moves up past those it exceeds by the
// same comparisons as swapping it up one place at a time would make (a swap's store read back
// at once stalled the loop on every step).
int splitDimension(const float* variance, size_t length, cv::RNG& generator) {
    constexpr int kTop = 5;
    size_t top[kTop];
    float topVariance[kTop];
    int num = 0;
    for (size_t i = 0; i < length; ++i) {
        const float v = variance[i];
        if (num < kTop || v > topVariance[num - 1]) {
            int j = num < kTop ? num++ : num - 1;
            for (; j > 0 && v > topVariance[j - 1]; --j) top[j] = top[j - 1], topVariance[j] = topVariance[j - 1];
            top[j] = i, topVariance[j] = v;
        }
    }
    return int(top[drawBelow(generator, num)]);
}

// flann's L2 distance: the squares summed four at a time, each four in order, the sums added to
// the running total in order, the last one to three dimensions alone.
float squaredDistance(const float* a, const float* b, size_t length) {
    float result = 0.0f;
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        const float d0 = a[i] - b[i], d1 = a[i + 1] - b[i + 1], d2 = a[i + 2] - b[i + 2], d3 = a[i + 3] - b[i + 3];
        result += d0 * d0 + d1 * d1 + d2 * d2 + d3 * d3;
    }
    for (; i < length; ++i) {
        const float d = a[i] - b[i];
        result += d * d;
    }
    return result;
}

#if defined(__SSE2__) && defined(__x86_64__)
// squaredDistance() for a length that is a multiple of 32, eight fours at a time: the squares
// side by side, each four's sum in one lane (transposed within the halves, then put in order),
// and the running total added in order, so the bits are those of the plain steps.
[[gnu::target("avx2")]] float squaredDistance32(const float* a, const float* b, size_t length) {
    float result = 0.0f;
    alignas(32) float fours[8];
    for (size_t i = 0; i < length; i += 32) {
        __m256 s[4];
        for (int k = 0; k < 4; ++k) {
            const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(a + i + 8 * k), _mm256_loadu_ps(b + i + 8 * k));
            s[k] = _mm256_mul_ps(d, d);
        }
        // Lane j of e_c: element c of four 2j (j < 4: s[j]'s low half) or 2(j - 4) + 1 (high half).
        const __m256 t0 = _mm256_unpacklo_ps(s[0], s[1]), t1 = _mm256_unpackhi_ps(s[0], s[1]);
        const __m256 t2 = _mm256_unpacklo_ps(s[2], s[3]), t3 = _mm256_unpackhi_ps(s[2], s[3]);
        const __m256 e0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 e1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 e2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 e3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 sums = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(e0, e1), e2), e3);
        _mm256_store_ps(fours, _mm256_permutevar8x32_ps(sums, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
        for (int k = 0; k < 8; ++k) result += fours[k];
    }
    return result;
}

// The mean and the sum of squared deviations of the sampled rows in dimensions [from, from +
// 8 * Chunks), each dimension summed row after row from zero as one at a time is: the same bits.
template <int Chunks>
[[gnu::target("avx2")]] void sampleMoments8(const cv::Mat& rows, const int* ind, int samples, size_t from, float* mean,
                                            float* variance) {
    __m256 sum[Chunks], m[Chunks];
    for (int q = 0; q < Chunks; ++q) sum[q] = _mm256_setzero_ps();
    for (int j = 0; j < samples; ++j) {
        const float* v = rows.ptr<float>(ind[j]) + from;
        for (int q = 0; q < Chunks; ++q) sum[q] = _mm256_add_ps(sum[q], _mm256_loadu_ps(v + 8 * q));
    }
    const __m256 count = _mm256_set1_ps(float(samples));
    for (int q = 0; q < Chunks; ++q) {
        m[q] = _mm256_div_ps(sum[q], count);
        _mm256_storeu_ps(mean + from + 8 * q, m[q]);
        sum[q] = _mm256_setzero_ps();
    }
    for (int j = 0; j < samples; ++j) {
        const float* v = rows.ptr<float>(ind[j]) + from;
        for (int q = 0; q < Chunks; ++q) {
            const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(v + 8 * q), m[q]);
            sum[q] = _mm256_add_ps(sum[q], _mm256_mul_ps(d, d));
        }
    }
    for (int q = 0; q < Chunks; ++q) _mm256_storeu_ps(variance + from + 8 * q, sum[q]);
}
#endif

}  // namespace

SearchForest::SearchForest(const cv::Mat& rows, cv::RNG& generator) {
    if (rows.type() != CV_32FC1 || rows.cols <= 0) throw std::invalid_argument("search rows must be CV_32F");
    rows_ = rows.isContinuous() ? rows : rows.clone();
    const int n = rows_.rows;
#if defined(__SSE2__) && defined(__x86_64__)
    eightWide_ = lanes8::available();
#endif
    if (n == 0) return;
    nodes_.reserve(size_t(4) * size_t(2 * n - 1));
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[size_t(i)] = i;
    std::vector<float> mean(static_cast<size_t>(rows_.cols)), variance(static_cast<size_t>(rows_.cols));
    // Each tree reshuffles the order the tree before left, as flann's build does.
    for (int& root : roots_) {
        cv::randShuffle(order, 1.0, &generator);
        root = divide(order.data(), n, generator, mean.data(), variance.data());
    }
}

int SearchForest::divide(int* ind, int count, cv::RNG& generator, float* mean, float* variance) {
    const int at = int(nodes_.size());
    nodes_.push_back({});
    if (count == 1) {
        nodes_[size_t(at)].feature = *ind;
        return at;
    }
    // The mean and variance of the first 101 rows (flann's sample), each dimension summed
    // row after row.
    const size_t length = size_t(rows_.cols);
    const int samples = std::min(101, count);
    size_t from = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    if (eightWide_) {
        for (; from + 64 <= length; from += 64) sampleMoments8<8>(rows_, ind, samples, from, mean, variance);
        for (; from + 8 <= length; from += 8) sampleMoments8<1>(rows_, ind, samples, from, mean, variance);
    }
#endif
    std::fill(mean + from, mean + length, 0.0f);
    std::fill(variance + from, variance + length, 0.0f);
    for (int j = 0; j < samples; ++j) {
        const float* v = rows_.ptr<float>(ind[j]);
        for (size_t k = from; k < length; ++k) mean[k] += v[k];
    }
    for (size_t k = from; k < length; ++k) mean[k] /= float(samples);
    for (int j = 0; j < samples; ++j) {
        const float* v = rows_.ptr<float>(ind[j]);
        for (size_t k = from; k < length; ++k) {
            const float d = v[k] - mean[k];
            variance[k] += d * d;
        }
    }
    const int feature = splitDimension(variance, length, generator);
    const float cut = mean[feature];
    auto value = [&](int i) { return rows_.ptr<float>(ind[i])[feature]; };
    // Below the cut first, then equal to it, then above.
    int left = 0, right = count - 1;
    for (;;) {
        while (left <= right && value(left) < cut) ++left;
        while (left <= right && value(right) >= cut) --right;
        if (left > right) break;
        std::swap(ind[left], ind[right]);
        ++left;
        --right;
    }
    const int lim1 = left;
    right = count - 1;
    for (;;) {
        while (left <= right && value(left) <= cut) ++left;
        while (left <= right && value(right) > cut) --right;
        if (left > right) break;
        std::swap(ind[left], ind[right]);
        ++left;
        --right;
    }
    const int lim2 = left;
    int split = lim1 > count / 2 ? lim1 : lim2 < count / 2 ? lim2 : count / 2;
    if (lim1 == count || lim2 == 0) split = count / 2;
    const int below = divide(ind, split, generator, mean, variance);
    const int above = divide(ind + split, count - split, generator, mean, variance);
    Node& node = nodes_[size_t(at)];
    node.feature = feature;
    node.cut = cut;
    node.below = below;
    node.above = above;
    return at;
}

float SearchForest::distanceTo(int row, const float* query) const {
#if defined(__SSE2__) && defined(__x86_64__)
    if (eightWide_ && rows_.cols % 32 == 0) return squaredDistance32(rows_.ptr<float>(row), query, size_t(rows_.cols));
#endif
    return squaredDistance(rows_.ptr<float>(row), query, size_t(rows_.cols));
}

void SearchForest::nearestTwo(const float* query, int index[2], float distance[2], Scratch& scratch) const {
    const int n = rows_.rows;
    if (n < 2) throw std::runtime_error("fewer than two descriptors to search");
    constexpr int kChecks = 32;
    using Branch = Scratch::Branch;
    // flann's heap: a fresh one holds as many branches as the forest has rows, and drops any
    // beyond; the order of equal distances is the standard heap's, as there.
    auto later = [](const Branch& x, const Branch& y) { return y.distance < x.distance; };
    std::vector<Branch>& heap = scratch.heap;
    heap.clear();
    heap.reserve(size_t(n));
    scratch.checked.assign((size_t(n) + 63) / 64, 0);
    uint64_t* checked = scratch.checked.data();
    // The best two by (distance, row), as flann's unique result set keeps them.
    struct Found {
        float distance;
        int row;
    } best[3];
    int found = 0;
    float worst = std::numeric_limits<float>::max();
    int checks = 0;
    auto add = [&](float d, int row) {
        if (d >= worst) return;
        int k = found;
        while (k > 0 && (d < best[k - 1].distance || (d == best[k - 1].distance && row < best[k - 1].row))) {
            best[k] = best[k - 1];
            --k;
        }
        best[k] = {d, row};
        if (++found > 2) found = 2;
        if (found == 2) worst = best[1].distance;
    };
    const Node* nodes = nodes_.data();
    auto descend = [&](int at, float floor) {
        if (worst < floor) return;
        const bool full = found == 2;
        while (nodes[at].below >= 0) {
            const Node& node = nodes[at];
            const float v = query[node.feature];
            const float diff = v - node.cut;
            const int near = diff < 0 ? node.below : node.above;
            const int far = diff < 0 ? node.above : node.below;
            const float across = floor + (v - node.cut) * (v - node.cut);
            if ((across < worst || !full) && heap.size() < size_t(n)) {
                heap.push_back({far, across});
                std::push_heap(heap.begin(), heap.end(), later);
            }
            at = near;
        }
        const int row = nodes[at].feature;
        uint64_t& word = checked[size_t(row) >> 6];
        const uint64_t bit = uint64_t(1) << (row & 63);
        if ((word & bit) || (checks >= kChecks && full)) return;
        word |= bit;
        ++checks;
        add(distanceTo(row, query), row);
    };
    for (const int root : roots_) {
        descend(root, 0.0f);
        if (checks >= kChecks && found == 2) break;
    }
    while (!heap.empty()) {
        const Branch next = heap.front();
        std::pop_heap(heap.begin(), heap.end(), later);
        heap.pop_back();
        if (!(checks < kChecks || found < 2)) break;
        descend(next.node, next.distance);
    }
    if (found < 2) throw std::runtime_error("the search found fewer than two neighbours");
    for (int k = 0; k < 2; ++k) {
        index[k] = best[k].row;
        distance[k] = best[k].distance;
    }
}

// A query's search reads only the built trees, so splitting the rows over threads (or
// searching some of them only) gives the same lists.
void nearestTwo(const SearchForest& index, const cv::Mat& query, std::vector<std::vector<cv::DMatch>>& out,
                const std::vector<int>* only) {
    out.assign(size_t(query.rows), {});
    const int count = only ? int(only->size()) : query.rows;
    if (count == 0) return;
    if (query.type() != CV_32FC1 || query.cols != index.width())
        throw std::invalid_argument("search queries must be CV_32F rows as wide as the tree's");
    if (only)
        for (const int q : *only)
            if (q < 0 || q >= query.rows) throw std::invalid_argument("a query row to search is not in the queries");
    loops::parallelFor(tbb::blocked_range<int>(0, count, 64), [&](const tbb::blocked_range<int>& r) {
        SearchForest::Scratch scratch;
        for (int i = r.begin(); i != r.end(); ++i) {
            const int q = only ? (*only)[size_t(i)] : i;
            int rows[2];
            float distances[2];
            index.nearestTwo(query.ptr<float>(q), rows, distances, scratch);
            auto& entry = out[size_t(q)];
            for (int j = 0; j < 2; ++j) entry.emplace_back(q, rows[j], 0, std::sqrt(distances[j]));
        }
    });
}

std::shared_ptr<SearchForest> buildSearchTree(const cv::Mat& descriptors, cv::RNG& generator) {
    return std::make_shared<SearchForest>(descriptors, generator);
}

namespace {

// Matches the earlier frame's described keypoints against the later frame's and fits the
// homography; what alignImagePair does once both frames are described.
bool matchDescribed(std::vector<cv::KeyPoint>& firstKeypoints, const cv::Mat& firstDesc, LaterFrame& later,
                    cv::Mat& homography, float scale, int width, int height) {
    // The identity from a fixed-size matrix: cv::Mat::eye goes through OpenCV's matrix-expression
    // operator, made on first use inside its library, and pairs are matched on several threads.
    homography = cv::Mat(cv::Matx33d::eye());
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
        std::shared_ptr<SearchForest> firstIndex;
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
        if (inliers >= kMinMatches && 4 * still >= 3 * inliers) homography = cv::Mat(cv::Matx33d::eye());
    }
    if (inliers < kMinMatches) {
        homography = cv::Mat(cv::Matx33d::eye());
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

void detectAndDescribeFirstFrame(const cv::Mat& first8, std::vector<cv::KeyPoint>& detected,
                                 std::vector<cv::KeyPoint>& described, cv::Mat& descriptors) {
    alignmentSurf()->detectThenDescribe(first8, detected, described, descriptors);
}

bool alignImagePair(const cv::Mat& first8, std::vector<cv::KeyPoint>& firstKeypoints, LaterFrame& later,
                    cv::Mat& homography, float scale, int width, int height) {
    cv::Mat firstDesc;
    alignmentSurf()->compute(first8, firstKeypoints, firstDesc);
    return matchDescribed(firstKeypoints, firstDesc, later, homography, scale, width, height);
}

bool alignDescribedPair(std::vector<cv::KeyPoint>& firstKeypoints, const cv::Mat& firstDesc, LaterFrame& later,
                        cv::Mat& homography, float scale, int width, int height) {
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
