#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <fstream>
#include <random>
#include <thread>

#include <opencv2/flann.hpp>
#include <opencv2/imgproc.hpp>

#include <vexa/hdr/HDRFeatureMatching.h>
#include <vexa/hdr/HDRFrameAlignment.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/io/ImageReader.h>
#include <vexa/io/WorkingSpace.h>
#include <vexa/image/model/ImageReaderTypes.h>
#include <vexa/utils/Log/Log.h>

#include "support/TestData.h"

using namespace vexa;

namespace {

cv::DMatch match(int q, int t, float d = 0.1f) { return cv::DMatch(q, t, d); }

// Keypoint lists where match i moves by (dx[i], dy[i]) pixels.
struct Displacements {
    std::vector<cv::KeyPoint> first, second;
    std::vector<cv::DMatch> matches;
    void add(float dx, float dy) {
        const int i = int(first.size());
        first.emplace_back(cv::Point2f(100.f + i, 50.f), 4.f);
        second.emplace_back(cv::Point2f(100.f + i + dx, 50.f + dy), 4.f);
        matches.push_back(match(i, i));
    }
};

// A textured scene at full resolution as RGB float in [0, 1].
cv::Mat scene(cv::Size size, unsigned seed) {
    cv::Mat img(size, CV_32FC3, cv::Scalar::all(0.35));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> ux(0, float(size.width)), uy(0, float(size.height)), ur(3, 18), uc(0.05f, 0.9f);
    for (int i = 0; i < 400; ++i)
        cv::circle(img, cv::Point(int(ux(rng)), int(uy(rng))), int(ur(rng)), cv::Scalar(uc(rng), uc(rng), uc(rng)), cv::FILLED,
                   cv::LINE_AA);
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.2);
    return img;
}

ImageDataPtr toImage(const cv::Mat& m) {
    auto img = std::make_shared<ImageData>(Size{m.cols, m.rows}, ImageDataColorProfileType_KelvraRGB);
    matToFrame(m, img->data());
    return img;
}

}  // namespace

TEST(HdrMatching, CutOutliersKeepsShortListsAndCutsAtTheFirstJump) {
    {  // 19 and 25 matches are never cut
        for (int n : {19, 25}) {
            Displacements d;
            for (int i = 0; i < n; ++i) d.add(i < n / 2 ? 1.f : 300.f, 0.f);
            auto m = d.matches;
            cutOutliers(m, d.first, d.second, 1000.f, 1000.f);
            EXPECT_EQ(m.size(), size_t(n));
        }
    }
    {  // 100 equal displacements keep the 90 smallest horizontal ones
        Displacements d;
        for (int i = 0; i < 100; ++i) d.add(2.f, 3.f);
        cutOutliers(d.matches, d.first, d.second, 1000.f, 1000.f);
        EXPECT_EQ(d.matches.size(), 90u);
    }
    {  // a jump in x at step 5 cuts to 50 matches sorted by horizontal displacement
        Displacements d;
        for (int i = 0; i < 100; ++i) d.add(i < 50 ? 1.f : 40.f, 1.f);
        cutOutliers(d.matches, d.first, d.second, 1000.f, 1000.f);
        ASSERT_EQ(d.matches.size(), 50u);
        for (const auto& m : d.matches) EXPECT_LT(std::abs(d.second[m.trainIdx].pt.x - d.first[m.queryIdx].pt.x), 2.f);
    }
    {  // a jump in y alone sorts by vertical displacement
        Displacements d;
        for (int i = 0; i < 100; ++i) d.add(1.f, i < 30 ? 1.f : 60.f);
        cutOutliers(d.matches, d.first, d.second, 1000.f, 1000.f);
        ASSERT_EQ(d.matches.size(), 30u);
        for (const auto& m : d.matches) EXPECT_LT(std::abs(d.second[m.trainIdx].pt.y - d.first[m.queryIdx].pt.y), 2.f);
    }
}

TEST(HdrMatching, RatioAndSymmetryTests) {
    std::vector<std::vector<cv::DMatch>> knn{{match(0, 1, 0.2f)},
                                            {match(1, 2, 0.f), match(1, 3, 0.f)},
                                            {match(2, 0, 0.3f), match(2, 4, 0.3f)},
                                            {match(3, 1, 0.1f), match(3, 2, 0.5f)}};
    pruneNNDR(knn, 1.0f);
    EXPECT_TRUE(knn[0].empty());   // one neighbour
    EXPECT_EQ(knn[1].size(), 2u);  // two zero distances stay
    EXPECT_TRUE(knn[2].empty());   // equal distances
    EXPECT_EQ(knn[3].size(), 2u);

    std::vector<std::vector<cv::DMatch>> forward{{match(0, 5)}, {match(1, 6)}, {}, {match(3, 7)}};
    std::vector<std::vector<cv::DMatch>> backward(8);
    backward[5] = {match(5, 0)};
    backward[6] = {match(6, 2)};  // disagrees
    backward[7] = {match(7, 3)};
    std::vector<cv::DMatch> out;
    symmetryTest(forward, backward, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].queryIdx, 0);
    EXPECT_EQ(out[1].queryIdx, 3);

    // Entries may share the query of their best match; any of them that agrees keeps the match.
    std::vector<std::vector<cv::DMatch>> shared{{match(5, 9)}, {}, {match(5, 0)}, {match(6, 1)}};
    symmetryTest({{match(0, 5)}, {match(1, 6)}, {match(2, 8)}}, shared, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].queryIdx, 0);
    EXPECT_EQ(out[1].queryIdx, 1);

    symmetryTest({}, backward, out);
    EXPECT_TRUE(out.empty());
}

// The trees built on two threads from one seed, the second drawing on where the first left the
// generator, and the rows searched side by side, give exactly the lists one matcher gives when
// it builds both trees in turn on one thread.
TEST(HdrMatching, SplitSearchOnTwoThreadsMatchesOneFlannMatcher) {
    auto descriptors = [](int rows, unsigned seed) {
        cv::Mat d(rows, 64, CV_32F);
        cv::RNG(seed).fill(d, cv::RNG::UNIFORM, -1, 1);
        for (int r = 0; r < rows; ++r) cv::normalize(d.row(r), d.row(r));
        return d;
    };
    const cv::Mat a = descriptors(1500, 3), b = descriptors(1300, 4);
    constexpr unsigned seed = 77;
    std::vector<std::vector<cv::DMatch>> wantForward, wantBackward;
    cv::theRNG() = cv::RNG(seed);
    cv::FlannBasedMatcher matcher(cv::makePtr<cv::flann::KDTreeIndexParams>(4),
                                  cv::makePtr<cv::flann::SearchParams>(32, 0.0f, true));
    matcher.knnMatch(a, b, wantForward, 2);
    matcher.knnMatch(b, a, wantBackward, 2);

    cv::RNG generator(seed);
    std::shared_ptr<SearchForest> treeOfB, treeOfA;
    std::thread([&] { treeOfB = buildSearchTree(b, generator); }).join();
    std::thread([&] { treeOfA = buildSearchTree(a, generator); }).join();
    std::vector<std::vector<cv::DMatch>> forward, backward;
    nearestTwo(*treeOfB, a, forward);
    nearestTwo(*treeOfA, b, backward);

    auto same = [](const std::vector<std::vector<cv::DMatch>>& got, const std::vector<std::vector<cv::DMatch>>& want) {
        if (got.size() != want.size()) return false;
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i].size() != want[i].size()) return false;
            for (size_t k = 0; k < got[i].size(); ++k)
                if (got[i][k].queryIdx != want[i][k].queryIdx || got[i][k].trainIdx != want[i][k].trainIdx ||
                    got[i][k].distance != want[i][k].distance)
                    return false;
        }
        return true;
    };
    EXPECT_TRUE(same(forward, wantForward));
    EXPECT_TRUE(same(backward, wantBackward));
    // Only the rows the forward matches point at, as the pair's matching searches them: their
    // lists as the whole search found them, the others empty, and the same symmetric matches.
    std::vector<int> pointedAt;
    for (const auto& entry : forward)
        if (!entry.empty()) pointedAt.push_back(entry[0].trainIdx);
    std::sort(pointedAt.begin(), pointedAt.end());
    pointedAt.erase(std::unique(pointedAt.begin(), pointedAt.end()), pointedAt.end());
    ASSERT_LT(pointedAt.size(), size_t(b.rows));
    std::vector<std::vector<cv::DMatch>> some, wantSome(wantBackward.size());
    nearestTwo(*treeOfA, b, some, &pointedAt);
    for (const int k : pointedAt) wantSome[size_t(k)] = wantBackward[size_t(k)];
    EXPECT_TRUE(same(some, wantSome));
    std::vector<cv::DMatch> fromAll, fromSome;
    symmetryTest(forward, backward, fromAll);
    symmetryTest(forward, some, fromSome);
    ASSERT_EQ(fromSome.size(), fromAll.size());
    ASSERT_GT(fromAll.size(), 0u);
    for (size_t i = 0; i < fromAll.size(); ++i) {
        EXPECT_EQ(fromSome[i].queryIdx, fromAll[i].queryIdx);
        EXPECT_EQ(fromSome[i].trainIdx, fromAll[i].trainIdx);
        EXPECT_EQ(fromSome[i].distance, fromAll[i].distance);
    }
    // The approximate search is not exact, so a tree built from other draws finds other lists.
    cv::RNG other(seed + 1);
    std::vector<std::vector<cv::DMatch>> otherBackward;
    const auto treeOfBFirst = buildSearchTree(b, other);
    nearestTwo(*buildSearchTree(a, other), b, otherBackward);
    EXPECT_FALSE(same(otherBackward, wantBackward));
}

// The forest against flann's own index on sets that exercise its corners: a handful of rows (the
// heap fills), repeated rows and coarse values (equal cuts, variances and distances, whose ties
// both must break alike), and widths the eight-lane distance does and does not take. flann is
// asked on a thread of its own, so its heap is a fresh one, as the forest's always is.
TEST(HdrMatching, SearchForestGivesFlannsListsOnSmallAndTiedSets) {
    struct Case {
        int rows, cols;
        int levels;    // 0: uniform values; else values k / levels
        int repeated;  // every row repeats the row this many before it (0: none)
    };
    const Case cases[] = {{2, 64, 0, 0}, {3, 64, 0, 0}, {7, 64, 0, 0}, {40, 64, 2, 0}, {300, 64, 0, 3},
                          {500, 64, 3, 0}, {400, 37, 0, 0}, {350, 128, 4, 5}, {600, 1, 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols);
        cv::Mat data(c.rows, c.cols, CV_32F), queries(c.rows + 50, c.cols, CV_32F);
        cv::RNG fill(uint64_t(c.rows) * 131 + uint64_t(c.cols));
        fill.fill(data, cv::RNG::UNIFORM, 0, 1);
        fill.fill(queries, cv::RNG::UNIFORM, 0, 1);
        if (c.levels) {
            for (cv::Mat* m : {&data, &queries})
                for (int r = 0; r < m->rows; ++r)
                    for (int k = 0; k < m->cols; ++k)
                        m->at<float>(r, k) = std::floor(m->at<float>(r, k) * float(c.levels + 1)) / float(c.levels);
        }
        if (c.repeated)
            for (int r = c.repeated; r < c.rows; r += 2) data.row(r - c.repeated).copyTo(data.row(r));
        data.copyTo(queries.rowRange(0, c.rows));  // queries on the rows themselves: zero distances

        constexpr unsigned seed = 5;
        cv::Mat wantIndex, wantDistance;
        cv::RNG wantGenerator;
        std::thread([&] {
            cv::theRNG() = cv::RNG(seed);
            cv::flann::Index flann(data, cv::flann::KDTreeIndexParams(4));
            flann.knnSearch(queries, wantIndex, wantDistance, 2, cv::flann::SearchParams(32, 0.0f, true));
            wantGenerator = cv::theRNG();
        }).join();

        cv::RNG generator(seed);
        const auto forest = buildSearchTree(data, generator);
        EXPECT_EQ(generator.state, wantGenerator.state);  // the same draws taken
        std::vector<std::vector<cv::DMatch>> got;
        nearestTwo(*forest, queries, got);
        ASSERT_EQ(got.size(), size_t(queries.rows));
        int differing = 0;
        for (int q = 0; q < queries.rows; ++q) {
            ASSERT_EQ(got[size_t(q)].size(), 2u);
            for (int j = 0; j < 2; ++j)
                if (got[size_t(q)][size_t(j)].trainIdx != wantIndex.at<int>(q, j) ||
                    got[size_t(q)][size_t(j)].distance != std::sqrt(wantDistance.at<float>(q, j)))
                    ++differing;
        }
        EXPECT_EQ(differing, 0);
    }

    // One row has no second neighbour: the search says so, as flann's does.
    cv::Mat one(1, 64, CV_32F, cv::Scalar(0.5));
    cv::RNG generator(1);
    const auto forest = buildSearchTree(one, generator);
    std::vector<std::vector<cv::DMatch>> got;
    EXPECT_THROW(nearestTwo(*forest, one, got), std::runtime_error);
    EXPECT_THROW(buildSearchTree(cv::Mat(3, 4, CV_8U, cv::Scalar(1)), generator), std::invalid_argument);
    // Queries narrower than the tree's rows would be read past their ends.
    const auto wide = buildSearchTree(cv::Mat(5, 64, CV_32F, cv::Scalar(0.25)), generator);
    EXPECT_THROW(nearestTwo(*wide, cv::Mat(2, 63, CV_32F, cv::Scalar(0.5)), got), std::invalid_argument);
}

TEST(HdrMatching, MinMaxAndLogScale) {
    cv::Mat m(1, 3, CV_32FC3, cv::Scalar::all(-1.0));
    float lo, hi;
    find_min_max(m, lo, hi);
    EXPECT_EQ(lo, 1e10f);
    EXPECT_EQ(hi, -1e10f);

    m.at<cv::Vec3f>(0, 0) = {0.01f, 0.f, -2.f};
    m.at<cv::Vec3f>(0, 1) = {0.1f, 1.f, 0.5f};
    m.at<cv::Vec3f>(0, 2) = {2.f, 0.02f, 1.f};
    find_min_max(m, lo, hi);
    EXPECT_FLOAT_EQ(lo, 0.01f);
    EXPECT_FLOAT_EQ(hi, 2.f);
    const cv::Mat e = convert_and_log_scale(m, lo, hi, 1.f, 1.f);
    EXPECT_EQ(e.at<cv::Vec3b>(0, 0)[0], 0);    // the minimum
    EXPECT_EQ(e.at<cv::Vec3b>(0, 0)[1], 0);    // zero
    EXPECT_EQ(e.at<cv::Vec3b>(0, 0)[2], 0);    // negative
    EXPECT_EQ(e.at<cv::Vec3b>(0, 2)[0], 255);  // the maximum
    const cv::Mat bright = convert_and_log_scale(m, lo, hi, 4.f, 1.f);
    EXPECT_EQ(bright.at<cv::Vec3b>(0, 2)[0], 255);  // saturated above
}

TEST(HdrAlignment, AutoCropOfPlainAndShiftedFrames) {
    const std::vector<cv::Point2f> plain{{0, 0}, {400, 0}, {400, 300}, {0, 300}};
    EXPECT_EQ(auto_crop({400, 300}, plain), Rect(0, 0, 400, 300));
    const std::vector<cv::Point2f> shifted{{25, 0}, {425, 0}, {425, 300}, {25, 300}};
    EXPECT_EQ(auto_crop({400, 300}, shifted), Rect(25, 0, 400, 300));

    const cv::Point2f x = intersect_lines({0, 0}, {10, 10}, {0, 10}, {10, 0});
    EXPECT_FLOAT_EQ(x.x, 5.f);
    EXPECT_FLOAT_EQ(x.y, 5.f);
    EXPECT_FALSE(std::isfinite(intersect_lines({0, 0}, {1, 0}, {0, 1}, {1, 1}).x));
}

TEST(HdrAlignment, KnownShiftAndRotationIsRecovered) {
    const cv::Size size(1200, 800);
    const cv::Mat a = scene(size, 5);
    // b is a seen 1.5 degrees turned and shifted: H(b -> a) is known.
    const cv::Matx23d toB = cv::Matx23d(cv::getRotationMatrix2D_({600, 400}, 1.5, 1.0)) + cv::Matx23d(0, 0, 14, 0, 0, -9);
    cv::Mat b;
    cv::warpAffine(a, b, toB, size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);

    const float scale = 1024.f / 800.f > 1 ? 1.f : 1024.f / 800.f;
    cv::Mat a8, b8;
    a.convertTo(a8, CV_8UC3, 255);
    b.convertTo(b8, CV_8UC3, 255);
    auto ka = GetKeyPointsFromImage(a8), kb = GetKeyPointsFromImage(b8);
    cv::Mat h;
    ASSERT_TRUE(alignImagePair(a8, ka, b8, kb, h, scale, size.width, size.height));
    cv::Matx33d inv = cv::Matx33d(toB(0, 0), toB(0, 1), toB(0, 2), toB(1, 0), toB(1, 1), toB(1, 2), 0, 0, 1).inv();
    for (cv::Point2d c : {cv::Point2d(0, 0), cv::Point2d(1199, 0), cv::Point2d(0, 799), cv::Point2d(1199, 799)}) {
        const cv::Vec3d p = cv::Matx33d(h) * cv::Vec3d(c.x, c.y, 1), q = inv * cv::Vec3d(c.x, c.y, 1);
        EXPECT_LT(std::hypot(p[0] / p[2] - q[0], p[1] / p[2] - q[1]), 1.0) << c;
    }
}

// A pair turned and shifted by a known amount, the later frame a stop brighter, found as
// alignFrames finds it: on copies reduced by the alignment scale, the earlier one brought to the
// later one's exposure. The homography must place the frame's corners within half a pixel at
// full resolution, for small frames (reduced to 768 px) as for large ones (1,024 px).
TEST(HdrAlignment, KnownTransformIsFoundWithinHalfAPixelAtTheWorkingScale) {
    for (const cv::Size size : {cv::Size(1200, 800), cv::Size(1920, 1440), cv::Size(2816, 2112)}) {
        cv::Mat a = scene(size, 11);
        const cv::Point2f centre(size.width * 0.5f, size.height * 0.5f);
        const cv::Matx23d toB = cv::Matx23d(cv::getRotationMatrix2D_(centre, 0.8, 1.0)) + cv::Matx23d(0, 0, 9.5, 0, 0, -6.25);
        cv::Mat b;
        cv::warpAffine(a, b, toB, size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        a.convertTo(a, CV_32FC3, 0.5);
        for (cv::Mat* m : {&a, &b}) cv::pow(*m, 1.0 / 2.2, *m);

        const float scale = alignmentScale({size.width, size.height});
        cv::Mat wa, wb, a8, b8;
        cv::resize(a, wa, cv::Size(int(size.width * scale), int(size.height * scale)), 0, 0, cv::INTER_LINEAR);
        cv::resize(b, wb, wa.size(), 0, 0, cv::INTER_LINEAR);
        convert_to_8bit(wa, wb, a8, b8);
        auto ka = GetKeyPointsFromImage(a8), kb = GetKeyPointsFromImage(b8);
        cv::Mat h;
        ASSERT_TRUE(alignImagePair(a8, ka, b8, kb, h, scale, size.width, size.height)) << size;
        const cv::Matx33d truth =
            cv::Matx33d(toB(0, 0), toB(0, 1), toB(0, 2), toB(1, 0), toB(1, 1), toB(1, 2), 0, 0, 1).inv();
        const double w = size.width, ht = size.height;
        double worst = 0;
        for (cv::Point2d c : {cv::Point2d(0, 0), cv::Point2d(w, 0), cv::Point2d(w, ht), cv::Point2d(0, ht)}) {
            const cv::Vec3d p = cv::Matx33d(h) * cv::Vec3d(c.x, c.y, 1), q = truth * cv::Vec3d(c.x, c.y, 1);
            worst = std::max(worst, std::hypot(p[0] / p[2] - q[0], p[1] / p[2] - q[1]));
        }
        EXPECT_LT(worst, 0.5) << size;
    }
}

// The earlier frame's 8-bit copy, exposed and converted a row at a time, has the bytes of the
// whole picture exposed and then converted, on odd widths and on values past 1 and below 0.
TEST(HdrAlignment, ExposureMatchedCopyHasTheBytesOfTheWholePictureForm) {
    for (const cv::Size size : {cv::Size(333, 101), cv::Size(17, 3), cv::Size(1, 1)}) {
        cv::Mat later(size, CV_32FC3), earlier(size, CV_32FC3);
        cv::randu(later, cv::Scalar::all(-0.05), cv::Scalar::all(1.2));
        earlier = later * 0.45;
        cv::Mat got;
        exposureMatched8bit(earlier, later, got);

        float parameters[4] = {1.0f, 0.9f, 0.5f, 0.0f};
        autoExposureEstimateBGR(later.ptr<float>(), earlier.ptr<float>(), size.width, size.height, parameters);
        cv::Mat exposed(size, CV_32FC3), want;
        ExposureAdjustment(parameters).apply(earlier.ptr<float>(), exposed.ptr<float>(), size_t(size.area()) * 3);
        exposed.convertTo(want, CV_8UC3, 255.0, 0.0);
        ASSERT_EQ(got.type(), CV_8UC3);
        ASSERT_EQ(got.size(), size);
        EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << size;

        // From the two frames' means made beforehand, as alignment makes them once per frame:
        // the same parameters to the bit, and the same bytes.
        const ExposureMeansBGR earlierMeans(earlier.ptr<float>(), size.width, size.height),
            laterMeans(later.ptr<float>(), size.width, size.height);
        float fromMeans[4] = {1.0f, 0.9f, 0.5f, 0.0f};
        EXPECT_EQ(ExposureMeansBGR::estimate(laterMeans, earlierMeans, fromMeans), parameters[3]);
        EXPECT_EQ(std::memcmp(fromMeans, parameters, sizeof parameters), 0) << size;
        cv::Mat viaMeans;
        exposureMatched8bit(earlier, earlierMeans, laterMeans, viaMeans);
        EXPECT_EQ(cv::norm(viaMeans, want, cv::NORM_INF), 0.0) << size;
        // Its grey, made a band of rows at a time without the copy, is the copy's grey.
        cv::Mat grey, wantGrey;
        exposureMatchedGrey(earlier, earlierMeans, laterMeans, grey);
        cv::cvtColor(want, wantGrey, cv::COLOR_BGR2GRAY);
        ASSERT_EQ(grey.type(), CV_8UC1);
        ASSERT_EQ(grey.size(), size);
        EXPECT_EQ(cv::norm(grey, wantGrey, cv::NORM_INF), 0.0) << size;
    }
    // Means of pictures of two sizes give no estimate, and leave the parameters as they were.
    cv::Mat a(10, 12, CV_32FC3, cv::Scalar::all(0.5)), b(11, 12, CV_32FC3, cv::Scalar::all(0.2));
    const ExposureMeansBGR ma(a.ptr<float>(), a.cols, a.rows), mb(b.ptr<float>(), b.cols, b.rows);
    float untouched[4] = {1.0f, 0.9f, 0.5f, 0.0f};
    EXPECT_EQ(ExposureMeansBGR::estimate(ma, mb, untouched), 0.0f);
    EXPECT_EQ(untouched[0], 1.0f);
}

TEST(HdrAlignment, FailedPairLeavesTheIdentity) {
    cv::Mat flat(300, 300, CV_8UC3, cv::Scalar::all(128));
    std::vector<cv::KeyPoint> k1, k2;
    cv::Mat h = cv::Mat::zeros(3, 3, CV_64F);
    EXPECT_FALSE(alignImagePair(flat, k1, flat, k2, h, 1.f, 300, 300));
    EXPECT_EQ(cv::norm(h, cv::Mat::eye(3, 3, CV_64F)), 0.0);
}

TEST(HdrAlignment, AlignFramesOnOneFrameIdenticalFramesAndAShiftedSet) {
    const cv::Mat a = scene({900, 600}, 9);
    {
        std::vector<hdr_frame_t> one(1);
        one[0].data = toImage(a);
        const PixelRGB<float> before = one[0].data->at(450, 300);
        alignFrames(one, 0, true);
        EXPECT_EQ(one[0].data->size(), Size(900, 600));
        EXPECT_EQ(one[0].data->at(450, 300), before);
    }
    {
        std::vector<hdr_frame_t> same(3);
        for (auto& f : same) f.data = toImage(a);
        alignFrames(same, 1, true);
        for (auto& f : same) {
            EXPECT_NEAR(f.data->width(), 900, 2);
            EXPECT_NEAR(f.data->height(), 600, 2);
        }
    }
    {
        // Frame 2 moved 20 px right: after alignment all three agree inside the common area.
        const cv::Matx23d shift(1, 0, 20, 0, 1, 0);
        cv::Mat moved;
        cv::warpAffine(a, moved, shift, a.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
        std::vector<hdr_frame_t> set(3);
        set[0].data = toImage(a);
        set[1].data = toImage(a);
        set[2].data = toImage(moved);
        alignFrames(set, 1, true);
        const Size s = set[0].data->size();
        EXPECT_LE(s.width, 882);
        EXPECT_GE(s.width, 870);
        EXPECT_EQ(set[2].data->size(), s);
        double diff = 0;
        int samples = 0;
        for (int y = 50; y < s.height - 50; y += 7)
            for (int x = 50; x < s.width - 50; x += 7) {
                const auto p = set[1].data->at(x, y), q = set[2].data->at(x, y);
                diff += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
                ++samples;
            }
        EXPECT_LT(diff / (3.0 * samples), 0.01);
    }
}

TEST(HdrAlignment, SetWithTooLittleInCommonKeepsItsFramesAndSaysSo) {
    vxtest::TempDir logs;
    vexa::Profiler::Initialize(logs.path().string() + "/");
    vexa::Profiler::LogInstance()->SetVerbosity(0);

    // Frame 1 shows the scene 150 px further right: a common area of 750 of 900 columns.
    const cv::Mat a = scene({900, 600}, 21);
    cv::Mat moved;
    cv::warpAffine(a, moved, cv::Matx23d(1, 0, 150, 0, 1, 0), a.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
    std::vector<hdr_frame_t> frames(2);
    frames[0].data = toImage(a);
    frames[1].data = toImage(moved);
    const PixelRGB<float> before = frames[1].data->at(10, 10);
    alignFrames(frames, 1, true);
    vexa::Profiler::ShutDown();

    for (const auto& f : frames) EXPECT_EQ(f.data->size(), Size(900, 600));
    EXPECT_EQ(frames[1].data->at(10, 10), before);
    std::ifstream log(logs / "log_vexa.txt");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[HDR] [Alignment] Failed to align frame # 0"), std::string::npos);
    EXPECT_NE(text.find("[HDR] [Alignment] Failed to align frame # 1"), std::string::npos);
}

// A tripod bracket: one scene at three exposures, nothing moved. Alignment must leave the
// frames their full size, however its matches come out on differently exposed copies.
TEST(HdrAlignment, TripodBracketKeepsItsSize) {
    for (const cv::Size size : {cv::Size(640, 427), cv::Size(900, 600), cv::Size(1500, 1000)}) {
        const cv::Mat base = scene(size, 31);
        std::vector<hdr_frame_t> frames(3);
        const float gains[3] = {0.25f, 1.0f, 4.0f};
        for (int i = 0; i < 3; ++i) {
            cv::Mat exposed;
            base.convertTo(exposed, CV_32FC3, gains[i]);
            cv::min(exposed, 1.0, exposed);
            cv::pow(exposed, 1.0 / 2.2, exposed);
            frames[size_t(i)].data = toImage(exposed);
        }
        std::vector<ImageDataPtr> before;
        for (const auto& f : frames) before.push_back(f.data);
        alignFrames(frames, 1, true);
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_EQ(frames[i].data->size(), Size(size.width, size.height)) << size;
            // Frames of their own with every pixel as it was.
            EXPECT_NE(frames[i].data, before[i]);
            EXPECT_EQ(std::memcmp(frames[i].data->data(), before[i]->data(), size_t(size.area()) * sizeof(PixelRGB<float>)), 0)
                << size << " frame " << i;
        }
    }
}

// The reduction of a frame held in codes, made band by band, has the bits of cv::resize on the
// whole float frame: exact halvings (reduced by area), mild and strong reductions (a 36-MP
// frame's fifth leaves columns and rows unread), odd sizes on either side, a frame kept at its
// size, and a sample photograph's codes.
TEST(Alignment, ReductionFromCodesMatchesTheWholeFloatFrame) {
    const std::vector<uint8_t> srgb = builtinProfile(ImageDataColorProfileType_sRGB),
                               working = builtinProfile(ImageDataColorProfileType_KelvraRGB);
    std::shared_ptr<const EightBitToFloatTransform> toWorking =
        EightBitToFloatTransform::make(srgb.data(), srgb.size(), working.data(), working.size());
    ASSERT_TRUE(toWorking);
    std::mt19937 rng(7);
    struct Case {
        Size size;
        cv::Size reduced;  // empty: the alignment's own scale
    };
    const std::vector<Case> cases = {
        {Size(1600, 1600), {}},         {Size(1200, 900), {}},         {Size(3000, 2100), {}},
        {Size(4501, 3073), {}},         {Size(2816, 2112), {}},        {Size(1800, 1600), cv::Size(900, 800)},
        {Size(1802, 1538), cv::Size(901, 769)}, {Size(1801, 1537), cv::Size(900, 768)}, {Size(997, 771), cv::Size(997, 771)},
        {Size(7360, 4912), {}},         {Size(503, 301), cv::Size(77, 45)}, {Size(640, 481), cv::Size(639, 480)},
    };
    for (const Case& c : cases) {
        const Size size = c.size;
        auto codes = std::make_shared<_ImageData<PixelRGB_8>>(size, ImageDataColorProfileType_KelvraRGB);
        for (int64_t i = 0; i < codes->area(); ++i)
            codes->data()[i] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        const EightBitPicture picture{codes, toWorking};
        const float scale = alignmentScale(size);
        const cv::Size reduced =
            c.reduced.empty() ? cv::Size(int(size.width * scale), int(size.height * scale)) : c.reduced;
        const cv::Mat fromCodes = reducedFromCodes(picture, reduced);
        const ImageDataPtr whole = picture.toFloat();
        cv::Mat expected;
        cv::resize(cv::Mat(size.height, size.width, CV_32FC3, static_cast<void*>(whole->data())), expected, reduced, 0,
                   0, cv::INTER_LINEAR);
        ASSERT_EQ(fromCodes.size(), expected.size()) << size.width;
        ASSERT_TRUE(fromCodes.isContinuous());
        EXPECT_EQ(std::memcmp(fromCodes.data, expected.data, expected.total() * expected.elemSize()), 0)
            << size.width << "x" << size.height << " to " << reduced;

        // The exposure means and the plain 8-bit copy made of each band as it is reduced are
        // those of the whole reduced frame, whether the reduction is kept or not: the same fits
        // against a darker picture either way round, the same bytes (of the copy, or of its grey).
        for (const bool keep : {true, false}) {
            ExposureMeansBGR banded(reduced.width, reduced.height);
            const bool grey = !keep;
            cv::Mat plain(reduced, grey ? CV_8UC1 : CV_8UC3, cv::Scalar::all(7));
            const cv::Mat withBoth = reducedFromCodes(picture, reduced, &banded, &plain, keep);
            if (keep)
                EXPECT_EQ(std::memcmp(withBoth.data, expected.data, expected.total() * expected.elemSize()), 0) << reduced;
            else
                EXPECT_TRUE(withBoth.empty()) << reduced;
            cv::Mat plainOfWhole;
            plain8bit(expected, plainOfWhole);
            if (grey) cv::cvtColor(cv::Mat(plainOfWhole), plainOfWhole, cv::COLOR_BGR2GRAY);
            ASSERT_EQ(plain.type(), plainOfWhole.type());
            ASSERT_TRUE(plain.isContinuous() && plainOfWhole.isContinuous());
            EXPECT_EQ(std::memcmp(plain.data, plainOfWhole.data, plainOfWhole.total() * plainOfWhole.elemSize()), 0)
                << reduced;
            const ExposureMeansBGR ofWhole(expected.ptr<float>(), expected.cols, expected.rows);
            const cv::Mat darker = expected * 0.6;
            const ExposureMeansBGR other(darker.ptr<float>(), darker.cols, darker.rows);
            float p[4] = {}, q[4] = {};
            ExposureMeansBGR::estimate(banded, other, p);
            ExposureMeansBGR::estimate(ofWhole, other, q);
            EXPECT_EQ(std::memcmp(p, q, sizeof p), 0) << reduced << ": " << p[0] << " " << q[0];
            ExposureMeansBGR::estimate(other, banded, p);
            ExposureMeansBGR::estimate(other, ofWhole, q);
            EXPECT_EQ(std::memcmp(p, q, sizeof p), 0) << reduced << ": " << p[0] << " " << q[0];
        }
    }
}

TEST(Alignment, ReductionFromCodesMatchesTheWholeFloatFrameOnASample) {
    VX_REQUIRE_TESTDATA(path, "brackets-stlouis-arch/1_StLouisArchMultExpEV-1.82.jpeg");
    const ImageReaderResult read = ImageReader::instance()->open(
        path.string(), Size(), ImageReaderOpenFlag_EightBitTables | ImageReaderOpenFlag_EightBitCodes, nullptr);
    ASSERT_EQ(read.error, NoError);
    ASSERT_TRUE(read.eightBit);
    const EightBitPicture& picture = *read.eightBit;
    const Size size = picture.size();
    const ImageDataPtr whole = picture.toFloat();
    const cv::Mat floats(size.height, size.width, CV_32FC3, static_cast<void*>(whole->data()));
    const float scale = alignmentScale(size);
    // The alignment's reduction, an exact halving and a strong one.
    for (const cv::Size reduced : {cv::Size(int(size.width * scale), int(size.height * scale)),
                                   cv::Size(size.width / 2, size.height / 2), cv::Size(size.width / 5, size.height / 5)}) {
        cv::Mat expected;
        cv::resize(floats, expected, reduced, 0, 0, cv::INTER_LINEAR);
        const cv::Mat fromCodes = reducedFromCodes(picture, reduced);
        ASSERT_EQ(fromCodes.size(), expected.size());
        EXPECT_EQ(std::memcmp(fromCodes.data, expected.data, expected.total() * expected.elemSize()), 0) << reduced;
    }
}

// The warp of every aligned frame picks OpenCV's source pixels, byte for byte: random turned,
// scaled, sheared and tilted maps near the identity, half-pixel shifts (rounding ties), maps that
// leave much of the output outside the frame, widths that end inside a block of columns and
// pictures under 16 rows, in codes and in floats. Maps OpenCV's steps would not follow (a
// denominator through 0) are left to OpenCV.
TEST(HdrAlignment, NearestWarpHasOpenCVsBytes) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> small(-1.0, 1.0);
    std::vector<cv::Matx33d> maps = {cv::Matx33d::eye(), cv::Matx33d(1, 0, 0.5, 0, 1, -0.5, 0, 0, 1),
                                     cv::Matx33d(1, 0, 2.5, 0, 1, 3.5, 0, 0, 1), cv::Matx33d(2, 0, 0.5, 0, 2, 0.5, 0, 0, 1),
                                     cv::Matx33d(1, 0, -80, 0, 1, 40, 0, 0, 1)};
    for (int k = 0; k < 40; ++k) {
        const double a = 0.02 * small(rng), s = 1.0 + 0.01 * small(rng);
        maps.push_back(cv::Matx33d(s * std::cos(a), -std::sin(a) + 0.003 * small(rng), 30 * small(rng), std::sin(a),
                                   s * std::cos(a), 30 * small(rng), 2e-5 * small(rng), 2e-5 * small(rng), 1.0));
    }
    const cv::Size sizes[] = {{301, 203}, {64, 40}, {200, 9}, {1000, 3}, {37, 1}, {129, 130}};
    for (const cv::Size size : sizes) {
        cv::Mat codes(size, CV_8UC3), floats(size, CV_32FC3);
        cv::randu(codes, 0, 256);
        cv::randu(floats, 0.0f, 1.0f);
        for (size_t k = 0; k < maps.size(); ++k) {
            const cv::Mat m(maps[k]);
            for (const cv::Mat& from : {codes, floats}) {
                for (const cv::Size out : {size, cv::Size(size.width - size.width / 10, size.height)}) {
                    cv::Mat expected, ours(out, from.type(), cv::Scalar::all(7));
                    cv::warpPerspective(from, expected, m, out, cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar::all(0));
                    ASSERT_TRUE(warpNearest(from, ours, m)) << size << " map " << k;
                    ASSERT_EQ(cv::norm(expected, ours, cv::NORM_INF), 0.0) << size << " to " << out << " map " << k;
                }
            }
        }
    }
    // A view into a larger picture (its rows apart by more than their pixels), down to its last
    // pixel, which ends the larger picture's memory.
    {
        cv::Mat whole(120, 90, CV_8UC3);
        cv::randu(whole, 0, 256);
        const cv::Mat view = whole(cv::Rect(26, 40, 64, 80));
        for (const cv::Matx33d& map : {cv::Matx33d::eye(), maps[2], maps[7]}) {
            cv::Mat expected, ours(view.size(), CV_8UC3, cv::Scalar::all(7));
            cv::warpPerspective(view, expected, cv::Mat(map), view.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                                cv::Scalar::all(0));
            ASSERT_TRUE(warpNearest(view, ours, cv::Mat(map)));
            EXPECT_EQ(cv::norm(expected, ours, cv::NORM_INF), 0.0);
        }
    }
    // A denominator through 0 inside the picture: OpenCV's own steps, `to` left as it was.
    cv::Mat from(50, 50, CV_8UC3, cv::Scalar::all(9)), to(50, 50, CV_8UC3, cv::Scalar::all(7));
    EXPECT_FALSE(warpNearest(from, to, cv::Mat(cv::Matx33d(1, 0, 0, 0, 1, 0, 0.04, 0, 1))));
    EXPECT_EQ(to.at<cv::Vec3b>(10, 10), cv::Vec3b(7, 7, 7));
}
