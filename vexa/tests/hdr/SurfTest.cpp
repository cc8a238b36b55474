#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <vexa/hdr/surf/Surf.h>

namespace {

// A scene of soft blobs and a few hard-edged shapes: blob-like structure at several scales.
cv::Mat syntheticScene(cv::Size size, unsigned seed) {
    cv::Mat img(size, CV_32F, cv::Scalar(90));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> ux(0, float(size.width)), uy(0, float(size.height)), ur(2.5f, 14.f), ua(-90, 90);
    for (int i = 0; i < 260; ++i) {
        const float cx = ux(rng), cy = uy(rng), r = ur(rng), a = ua(rng);
        const int x0 = std::max(0, int(cx - 3 * r)), x1 = std::min(size.width, int(cx + 3 * r) + 1);
        const int y0 = std::max(0, int(cy - 3 * r)), y1 = std::min(size.height, int(cy + 3 * r) + 1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                img.at<float>(y, x) += a * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * r * r));
    }
    for (int i = 0; i < 30; ++i)
        cv::rectangle(img, cv::Rect(int(ux(rng)), int(uy(rng)), 8 + int(ur(rng)), 8 + int(ur(rng))), cv::Scalar(ua(rng) + 128), cv::FILLED);
    cv::Mat out;
    img.convertTo(out, CV_8U);
    cv::Mat colour;
    cv::cvtColor(out, colour, cv::COLOR_GRAY2BGR);
    return colour;
}

cv::Point2f apply(const cv::Matx23d& m, cv::Point2f p) {
    return {float(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2)), float(m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2))};
}

}  // namespace

TEST(Surf, KeypointsAreRepeatableUnderRotationAndScale) {
    const cv::Mat a = syntheticScene({640, 480}, 7);
    const cv::Matx23d m = cv::getRotationMatrix2D({320, 240}, 17.0, 0.85);
    cv::Mat b;
    cv::warpAffine(a, b, m, a.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);

    auto surf = vexa::SURF::create(100, 2, 1, false, false);
    std::vector<cv::KeyPoint> ka, kb;
    surf->detect(a, ka);
    surf->detect(b, kb);
    ASSERT_GT(ka.size(), 100u);
    ASSERT_GT(kb.size(), 80u);

    int inside = 0, repeated = 0;
    for (const cv::KeyPoint& k : ka) {
        const cv::Point2f p = apply(m, k.pt);
        if (p.x < 30 || p.y < 30 || p.x > 610 || p.y > 450) continue;
        ++inside;
        for (const cv::KeyPoint& q : kb)
            if (cv::norm(q.pt - p) < 2.5) { ++repeated; break; }
    }
    ASSERT_GT(inside, 50);
    EXPECT_GT(double(repeated) / inside, 0.5) << repeated << " of " << inside;
}

TEST(Surf, DescriptorsMatchAcrossRotationAndRecoverTheTransform) {
    const cv::Mat a = syntheticScene({640, 480}, 11);
    const cv::Matx23d m = cv::getRotationMatrix2D({320, 240}, -12.0, 1.1);
    cv::Mat b;
    cv::warpAffine(a, b, m, a.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);

    auto surf = vexa::SURF::create(100, 2, 1, false, false);
    std::vector<cv::KeyPoint> ka, kb;
    cv::Mat da, db;
    surf->detectAndCompute(a, cv::noArray(), ka, da);
    surf->detectAndCompute(b, cv::noArray(), kb, db);
    ASSERT_EQ(da.rows, int(ka.size()));
    ASSERT_EQ(da.cols, 64);
    for (int i = 0; i < da.rows; ++i) ASSERT_NEAR(cv::norm(da.row(i)), 1.0, 1e-4);

    cv::FlannBasedMatcher matcher(cv::makePtr<cv::flann::KDTreeIndexParams>(4), cv::makePtr<cv::flann::SearchParams>(32, 0, true));
    std::vector<std::vector<cv::DMatch>> knn;
    matcher.knnMatch(da, db, knn, 2);
    std::vector<cv::Point2f> pa, pb;
    for (const auto& e : knn)
        if (e.size() == 2 && e[0].distance < 0.7f * e[1].distance) {
            pa.push_back(ka[e[0].queryIdx].pt);
            pb.push_back(kb[e[0].trainIdx].pt);
        }
    ASSERT_GE(pa.size(), 30u);
    cv::Mat inliers;
    const cv::Mat h = cv::findHomography(pa, pb, cv::RANSAC, 1.0, inliers, 2000, 0.995);
    ASSERT_FALSE(h.empty());
    EXPECT_GT(cv::countNonZero(inliers), 25);
    for (cv::Point2f corner : {cv::Point2f(0, 0), cv::Point2f(639, 0), cv::Point2f(0, 479), cv::Point2f(639, 479)}) {
        std::vector<cv::Point2f> in{corner}, out;
        cv::perspectiveTransform(in, out, h);
        EXPECT_LT(cv::norm(out[0] - apply(m, corner)), 1.0) << corner;
    }
}

TEST(Surf, ExtendedUprightMaskAndProvidedKeypoints) {
    const cv::Mat a = syntheticScene({320, 240}, 3);
    cv::Mat mask = cv::Mat::zeros(a.size(), CV_8U);
    mask(cv::Rect(0, 0, 160, 240)).setTo(255);
    auto surf = vexa::SURF::create(100, 2, 1, true, true);
    std::vector<cv::KeyPoint> k;
    cv::Mat d;
    surf->detectAndCompute(a, mask, k, d);
    ASSERT_FALSE(k.empty());
    EXPECT_EQ(d.cols, 128);
    for (const cv::KeyPoint& p : k) {
        EXPECT_LT(p.pt.x, 161.f);
        EXPECT_EQ(p.angle, 0.f);
    }

    // Given keypoints outside the picture cannot have a descriptor and are dropped.
    std::vector<cv::KeyPoint> given{cv::KeyPoint(50, 50, 4), cv::KeyPoint(-5, 10, 4), cv::KeyPoint(100, 400, 4)};
    surf->detectAndCompute(a, cv::noArray(), given, d, true);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(d.rows, 1);

    // A picture too small for any filter yields no keypoints rather than failing.
    std::vector<cv::KeyPoint> none;
    surf->detectAndCompute(cv::Mat(20, 20, CV_8UC3, cv::Scalar(10, 20, 30)), cv::noArray(), none, d);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(d.empty());
}

namespace {

// FNV-1a over every field the detector sets, in the list's order.
uint64_t digestOf(const std::vector<cv::KeyPoint>& keypoints) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    for (const cv::KeyPoint& k : keypoints) {
        mix(&k.pt.x, sizeof k.pt.x), mix(&k.pt.y, sizeof k.pt.y), mix(&k.size, sizeof k.size);
        mix(&k.response, sizeof k.response), mix(&k.octave, sizeof k.octave), mix(&k.class_id, sizeof k.class_id);
    }
    return h;
}

}  // namespace

// The keypoints found keep the bits recorded from the detector that evaluated every layer at
// every sample, for the alignment's settings and for more layers per octave.
TEST(Surf, DetectionKeepsItsRecordedKeypoints) {
    const cv::Mat scene = syntheticScene({640, 480}, 7);
    cv::Mat mask = cv::Mat::zeros(scene.size(), CV_8U);
    mask(cv::Rect(100, 0, 400, 480)).setTo(255);
    const struct {
        double threshold;
        int octaves, layers;
        bool masked;
        size_t count;
        uint64_t digest;
    } cases[] = {
        {100, 2, 1, false, 106, 0x004c71bb619f5847ull},
        {100, 4, 3, false, 401, 0x6cf0d6d350aeb3a5ull},
        {300, 3, 2, true, 140, 0x9969241315833eeeull},
        {40, 2, 1, false, 124, 0xb5a622d1ab17eb5aull},
    };
    for (const auto& c : cases) {
        std::vector<cv::KeyPoint> found;
        vexa::SURF::create(c.threshold, c.octaves, c.layers, false, true)->detect(scene, found, c.masked ? mask : cv::Mat());
        EXPECT_EQ(found.size(), c.count) << c.threshold << " " << c.octaves << " " << c.layers;
        EXPECT_EQ(digestOf(found), c.digest) << c.threshold << " " << c.octaves << " " << c.layers;
    }
}

// Detecting and describing on one integral image gives what the two calls give: the points of an
// upright detector's detect(), and the describable ones with compute()'s angles and descriptors.
TEST(Surf, DetectThenDescribeGivesDetectAndComputeApart) {
    for (const cv::Size size : {cv::Size(320, 240), cv::Size(517, 389)}) {
        const cv::Mat a = syntheticScene(size, 5);
        std::vector<cv::KeyPoint> wantFound, wantDescribed;
        vexa::SURF::create(100, 2, 1, false, true)->detect(a, wantFound);
        wantDescribed = wantFound;
        cv::Mat wantDesc;
        const auto surf = vexa::SURF::create(100, 2, 1, false, false);
        surf->compute(a, wantDescribed, wantDesc);
        ASSERT_GT(wantDescribed.size(), 20u);

        std::vector<cv::KeyPoint> found, described;
        cv::Mat desc;
        surf->detectThenDescribe(a, found, described, desc);
        EXPECT_EQ(digestOf(found), digestOf(wantFound)) << size;
        ASSERT_EQ(found.size(), wantFound.size());
        for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].angle, wantFound[i].angle);
        EXPECT_EQ(digestOf(described), digestOf(wantDescribed)) << size;
        ASSERT_EQ(described.size(), wantDescribed.size());
        for (size_t i = 0; i < described.size(); ++i) EXPECT_EQ(described[i].angle, wantDescribed[i].angle);
        ASSERT_EQ(desc.size(), wantDesc.size());
        EXPECT_EQ(cv::norm(desc, wantDesc, cv::NORM_INF), 0.0) << size;
    }
}

namespace {

// FNV-1a over the angles of the points and the bits of their descriptors.
uint64_t digestOfDescription(const std::vector<cv::KeyPoint>& keypoints, const cv::Mat& descriptors) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    for (const cv::KeyPoint& k : keypoints) mix(&k.angle, sizeof k.angle);
    for (int r = 0; r < descriptors.rows; ++r) mix(descriptors.ptr<float>(r), descriptors.cols * sizeof(float));
    return h;
}

}  // namespace

// Angles and descriptors keep the bits recorded from the one-point-at-a-time description: the
// detected points, and given ones at the picture's edges and corners, small and large, whose
// Haar boxes and sample squares reach outside it.
TEST(Surf, DescriptionKeepsItsRecordedBits) {
    const cv::Mat scene = syntheticScene({640, 480}, 7);
    std::vector<cv::KeyPoint> detected;
    vexa::SURF::create(100, 2, 1, false, true)->detect(scene, detected);
    ASSERT_GT(detected.size(), 50u);
    std::vector<cv::KeyPoint> edges;
    for (const float size : {3.0f, 7.5f, 21.0f, 60.0f})
        for (const cv::Point2f p :
             {cv::Point2f(0, 0), cv::Point2f(639.5f, 479.5f), cv::Point2f(2.3f, 240.7f), cv::Point2f(320.2f, 1.1f),
              cv::Point2f(636.9f, 100.4f), cv::Point2f(411.6f, 477.8f), cv::Point2f(300.5f, 200.5f)})
            edges.emplace_back(p, size);
    const struct {
        bool edgePoints, extended, upright;
        uint64_t digest;
    } cases[] = {
        {false, false, false, 0x64d0196070a4f750ull}, {false, true, false, 0x0f52785c67b63ea1ull},
        {true, false, false, 0x58b2aaa74381a61dull},  {true, true, false, 0x7e18dc5cf787a868ull},
        {true, false, true, 0xb3b09ba125ad70d4ull},
    };
    for (const auto& c : cases) {
        std::vector<cv::KeyPoint> points = c.edgePoints ? edges : detected;
        cv::Mat descriptors;
        vexa::SURF::create(100, 2, 1, c.extended, c.upright)->compute(scene, points, descriptors);
        ASSERT_EQ(points.size(), c.edgePoints ? edges.size() : detected.size());
        ASSERT_EQ(descriptors.rows, int(points.size()));
        EXPECT_EQ(digestOfDescription(points, descriptors), c.digest)
            << std::hex << digestOfDescription(points, descriptors) << std::dec << " " << c.edgePoints << " "
            << c.extended << " " << c.upright;
    }
}

// A picture too large for 32-bit integral sums (its integral is summed in doubles) finds and
// describes a scene as a small picture holding the same scene does: the same points, angles and
// descriptor bits. The scene sits on black at the same place in both, far from the small
// picture's edges, so every filter and window reads the same pixels.
TEST(Surf, PicturesTooLargeForNarrowSumsGiveTheSameBits) {
    cv::Mat scene;
    cv::cvtColor(syntheticScene({640, 480}, 3), scene, cv::COLOR_BGR2GRAY);
    auto placed = [&](cv::Size size) {
        cv::Mat picture = cv::Mat::zeros(size, CV_8UC1);
        scene.copyTo(picture(cv::Rect(120, 90, scene.cols, scene.rows)));
        return picture;
    };
    const cv::Mat small = placed({1000, 800}), large = placed({3000, 2900});
    ASSERT_GT(double(large.total()) * 255.0, double(INT32_MAX));
    const auto surf = vexa::SURF::create(100, 2, 1, false, false);
    std::vector<cv::KeyPoint> smallFound, smallDescribed, largeFound, largeDescribed;
    cv::Mat smallDesc, largeDesc;
    surf->detectThenDescribe(small, smallFound, smallDescribed, smallDesc);
    surf->detectThenDescribe(large, largeFound, largeDescribed, largeDesc);
    ASSERT_GT(smallDescribed.size(), 50u);
    EXPECT_EQ(digestOf(largeFound), digestOf(smallFound));
    ASSERT_EQ(largeDescribed.size(), smallDescribed.size());
    EXPECT_EQ(digestOfDescription(largeDescribed, largeDesc), digestOfDescription(smallDescribed, smallDesc));
}

// The orientation's windows take each Haar response by the angles it is given as atan2f's would
// take it: responses of small integer sums all round, responses on and beside every window's
// edges (every 5 degrees) at short and long lengths, the axes, and random ones of any size.
TEST(Surf, WindowAnglesFallInAtan2fsWindows) {
    std::vector<float> xs, ys;
    for (int x = -60; x <= 60; ++x)
        for (int y = -60; y <= 60; ++y)
            if (x != 0 || y != 0) xs.push_back(float(x)), ys.push_back(float(y));
    for (int m = 0; m < 72; ++m) {
        const double theta = -std::numbers::pi + m * std::numbers::pi / 36.0;
        for (const double r : {40.0, 1e3, 1e5, 3e6})
            for (int dx = -2; dx <= 2; ++dx)
                for (int dy = -2; dy <= 2; ++dy) {
                    const float x = float(std::round(r * std::cos(theta)) + dx), y = float(std::round(r * std::sin(theta)) + dy);
                    if (x != 0.0f || y != 0.0f) xs.push_back(x), ys.push_back(y);
                }
    }
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> any(-1e6f, 1e6f);
    for (int i = 0; i < 100000; ++i) xs.push_back(any(rng)), ys.push_back(i % 2 ? any(rng) : any(rng) * 1e-6f);
    std::vector<float> angles(xs.size());
    vexa::surf_detail::windowAngles(xs.data(), ys.data(), xs.size(), angles.data());
    // A window's membership as the orientation's sums decide it.
    constexpr int kSteps = 72;
    const float turn = float(2.0 * std::numbers::pi), window = float(std::numbers::pi / 3.0);
    auto inside = [&](float angle, int k) {
        const float start = float(-std::numbers::pi) + k * float(2.0 * std::numbers::pi / kSteps);
        float d = angle - start;
        d = d < 0 ? d + turn : d;
        return d < window;
    };
    size_t differing = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        const float exact = std::atan2(ys[i], xs[i]);
        ASSERT_NEAR(angles[i], exact, 1e-4f) << xs[i] << ", " << ys[i];
        for (int k = 0; k < kSteps; ++k)
            if (inside(angles[i], k) != inside(exact, k)) ++differing;
    }
    EXPECT_EQ(differing, 0u);
}

// The orientation's window sums have the bits of every window adding every response in turn (0
// where it falls outside): responses on, just before and just after each window's start and end,
// at the turn's ends, and at random, in random order.
TEST(Surf, WindowSumsAddEveryResponseInTurn) {
    constexpr int kSteps = 72;
    const float turn = float(2.0 * std::numbers::pi), window = float(std::numbers::pi / 3.0);
    std::vector<float> angles = {float(-std::numbers::pi), float(std::numbers::pi), 0.0f};
    for (int k = 0; k < kSteps; ++k) {
        const float start = float(-std::numbers::pi) + k * float(2.0 * std::numbers::pi / kSteps);
        for (float edge : {start, start + window, start + window - turn})
            for (int ulps = -3; edge < 3.15f && edge > -3.15f && ulps <= 3; ++ulps) {
                float a = edge;
                for (int u = 0; u < std::abs(ulps); ++u) a = std::nextafter(a, ulps < 0 ? -4.0f : 4.0f);
                angles.push_back(a);
            }
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> any(-float(std::numbers::pi), float(std::numbers::pi)), value(-3e4f, 3e4f);
    for (int i = 0; i < 3000; ++i) angles.push_back(any(rng));
    std::shuffle(angles.begin(), angles.end(), rng);
    std::vector<float> responses;
    for (const float a : angles) responses.insert(responses.end(), {a, value(rng), value(rng)});
    for (const size_t count : {size_t(1), size_t(113), angles.size()}) {
        float sumX[kSteps], sumY[kSteps], wantX[kSteps] = {}, wantY[kSteps] = {};
        vexa::surf_detail::windowSums(responses.data(), count, sumX, sumY);
        for (size_t n = 0; n < count; ++n)
            for (int k = 0; k < kSteps; ++k) {
                float d = responses[3 * n] - (float(-std::numbers::pi) + k * float(2.0 * std::numbers::pi / kSteps));
                d = d < 0 ? d + turn : d;
                wantX[k] += d < window ? responses[3 * n + 1] : 0.0f;
                wantY[k] += d < window ? responses[3 * n + 2] : 0.0f;
            }
        EXPECT_EQ(std::memcmp(sumX, wantX, sizeof sumX), 0) << count;
        EXPECT_EQ(std::memcmp(sumY, wantY, sizeof sumY), 0) << count;
    }
}
