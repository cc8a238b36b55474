/*
 * Tests the NL-Bayes denoiser from its helpers up to the public entry vexa::nlb. The first tests
 * pin down grid splitting, parameters, borders, parts and matrix inversion with small numbers
 * worked out by hand. Later ones run whole passes and compare them with known pictures, with a
 * second run, or with a rebuild from the step functions. Planar buffers hold one full channel
 * after another, and random inputs use fixed seeds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vexa/noise/NlBayes.h>

#include "support/Capture.h"
#include "support/TestData.h"

namespace {

using Rgb = vexa::PixelRGB<float>;

using vxtest::ConsoleCapture;

// Columns times rows gives n back, and columns are not fewer than rows. The pair need not be the
// nearest to a square: 12 gives 6 by 2, not 4 by 3, and a prime such as 7 gives a single row.
TEST(NlBayes, DetermineFactorCutsIntoColumnsAndRows) {
    const struct { unsigned n, columns, rows; } cases[] = {{1, 1, 1}, {8, 4, 2}, {9, 3, 3}, {12, 6, 2}, {7, 7, 1}};
    for (const auto& c : cases) {
        unsigned columns = 0, rows = 0;
        determineFactor(c.n, columns, rows);
        EXPECT_EQ(columns, c.columns) << c.n;
        EXPECT_EQ(rows, c.rows) << c.n;
    }
}

// beta falls as sigma grows, and 15 already belongs to the next band: 14.9 gives 1.1, 15 gives
// 1.0. tau follows the channel count, 144 for one and 3 x 144 = 432 for three.
TEST(NlBayes, ParametersFollowSigmaAndChannels) {
    nlbParams p{};
    p.firstStep = true;
    ImageSize one{1, 1, 1, 1, 1}, three{1, 1, 3, 1, 3};
    initializeNlbParameters(p, 70.f, one, false, false);
    EXPECT_FLOAT_EQ(p.beta, 0.9f);
    EXPECT_FLOAT_EQ(p.tau, 144.f);
    EXPECT_TRUE(p.firstStep);
    initializeNlbParameters(p, 14.9f, one, false, false);
    EXPECT_FLOAT_EQ(p.beta, 1.1f);
    initializeNlbParameters(p, 15.f, one, false, false);
    EXPECT_FLOAT_EQ(p.beta, 1.0f);
    // The fourth argument turns on the flat-area test. With it beta is 1.2, against the 1.0 that
    // sigma 50 gives without it.
    initializeNlbParameters(p, 49.9f, three, true, true);
    EXPECT_FLOAT_EQ(p.beta, 1.2f);
    EXPECT_FLOAT_EQ(p.tau, 432.f);
    EXPECT_EQ(p.patchSize, 3u);
    EXPECT_EQ(p.similarPatchCount, 18u);
    EXPECT_EQ(p.searchWindowSize, 9u);
    EXPECT_EQ(p.boundary, 13u);
    EXPECT_TRUE(p.maskNeighbours);
    initializeNlbParameters(p, 50.f, three, false, false);
    EXPECT_FLOAT_EQ(p.beta, 1.0f);
}

// The reflection starts with the edge value itself, so 4 appears twice in the widened row. A
// return of 0 means done; 1 means the bordered size was smaller than the plain one and the call
// refused.
TEST(NlBayes, BordersReflectRepeatingTheEdge) {
    std::vector<float> row{0, 1, 2, 3, 4}, wide;
    ASSERT_EQ(addBoundary(row, wide, {5, 1, 1, 5, 5}, {8, 1, 1, 8, 8}), 0);
    EXPECT_EQ(wide, (std::vector<float>{0, 1, 2, 3, 4, 4, 3, 2}));
    std::vector<float> small;
    ConsoleCapture out;
    EXPECT_EQ(addBoundary(row, small, {5, 1, 1, 5, 5}, {4, 1, 1, 4, 4}), 1);
    EXPECT_EQ(removeBoundary(small, row, {8, 1, 1, 8, 8}, {5, 1, 1, 5, 5}), 1);
    const std::string text = out.text();
    EXPECT_NE(text.find("o_imSym must be greater than i_im!!!\n"), std::string::npos);
    EXPECT_NE(text.find("i_imSym must be greater than o_im!!!\n"), std::string::npos);

    // A column of rows r0, r1, r2 with a border of 2: r1 r0 r0 r1 r2 r2 r1.
    std::vector<float> rows{10, 10, 10, 11, 11, 11, 12, 12, 12}, framed;
    // The size passed is that of the inner picture in both directions. With true the call adds the
    // frame, 3 + 2 x 2 = 7 on a side; with false it cuts the frame off again.
    symetrizeImage(rows, framed, {3, 3, 1, 9, 9}, 2, true);
    ASSERT_EQ(framed.size(), 7u * 7u);
    const float expected[] = {11, 10, 10, 11, 12, 12, 11};
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 7; x++) EXPECT_EQ(framed[y * 7 + x], expected[y]) << x << ", " << y;
    std::vector<float> back(9);
    symetrizeImage(framed, back, {3, 3, 1, 9, 9}, 2, false);
    EXPECT_EQ(back, rows);
}

// Eight parts form 4 columns by 2 rows, as determineFactor splits 8. The sides do not divide
// evenly and round up: 1001 / 4 gives 251 and 601 / 2 gives 301, before the border of 13 on either
// side. Joining must drop both the borders and the surplus, or the exact comparison fails.
TEST(NlBayes, PartsOfAnOddImageAndTheirJoin) {
    const unsigned w = 1001, h = 601;
    ImageSize size{w, h, 3, w * h, 3 * w * h};
    std::vector<float> im(size.valueCount);
    for (size_t i = 0; i < im.size(); i++) im[i] = float(i % 251);
    std::vector<std::vector<float>> parts;
    ImageSize partSize{};
    ASSERT_EQ(subDivide(im, parts, size, partSize, 13, 8), 0);
    EXPECT_EQ(partSize.width, 251u + 26u);
    EXPECT_EQ(partSize.height, 301u + 26u);
    ASSERT_EQ(parts.size(), 8u);
    std::vector<float> joined;
    ASSERT_EQ(subBuild(joined, parts, size, partSize, 13), 0);
    EXPECT_EQ(joined, im);
}

TEST(NlBayes, InverseMatrixByCholesky) {
    std::vector<float> a{4.f};
    EXPECT_EQ(inverseMatrix(a, 1), 0);
    EXPECT_FLOAT_EQ(a[0], 0.25f);
    // NaN compares false with everything, so a pivot test that asks only for <= 0 would let it
    // through. It has to fail just as 0 and -1 do.
    for (float bad : {0.f, -1.f, std::numeric_limits<float>::quiet_NaN()}) {
        std::vector<float> m{bad};
        EXPECT_EQ(inverseMatrix(m, 1), 1) << bad;
    }
    std::vector<float> id{1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(inverseMatrix(id, 3), 0);
    EXPECT_EQ(id, (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    const std::vector<float> spd{4, 2, 0.5f, 2, 3, 1, 0.5f, 1, 2};
    std::vector<float> inv = spd;
    ASSERT_EQ(inverseMatrix(inv, 3), 0);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            float v = 0;
            for (int t = 0; t < 3; t++) v += spd[i * 3 + t] * inv[t * 3 + j];
            EXPECT_NEAR(v, i == j ? 1.f : 0.f, 1e-5f);
        }
}

// A flat plane with one raised pixel: the four window patches over it lie at distance v^2.
TEST(NlBayes, ADistanceEqualToTheThresholdStaysOut) {
    const unsigned w = 30, h = 30;
    ImageSize size{w, h, 1, w * h, w * h};
    nlbParams p{};
    initializeNlbParameters(p, 10.f, size, false, false);
    // Must come after the initialisation, which sets tau to 144 for one channel. A raised value of
    // 3 then gives a distance of 9, equal to tau, while 2.9 gives 8.41, just below it.
    p.tau = 9.f;
    // The 9 by 9 window holds patch corners from 11 to 19 on each axis. A 3 by 3 patch covers
    // pixel (12, 12) if its corner lies at 11 or 12 on both axes, which makes 2 x 2 = 4 patches
    // and leaves 81 - 4 = 77.
    const unsigned ij = 15 * w + 15;  // its window starts at (11, 11)
    std::vector<float> gN(81 * 9), gB(81 * 9);
    std::vector<unsigned> index(81);
    for (auto [v, expected] : {std::pair{3.f, 77u}, std::pair{2.9f, 81u}}) {
        std::vector<float> im(size.valueCount, 0.f);
        im[12 * w + 12] = v;
        EXPECT_EQ(estimateSimilarPatchesStep2(im, im, gN, gB, index, ij, size, p), expected) << v;
    }
}

// All patches are equal, so their group has no spread, and a sigma of 0 does nothing to make up
// for it: the matrix cannot be inverted. Such groups are counted and the picture keeps its value
// of 100.
TEST(NlBayes, ZeroSigmaFlatGroupFailsInversionAndSaysSo) {
    const unsigned w = 40, h = 40;
    ImageSize size{w, h, 3, w * h, 3 * w * h};
    std::vector<float> flat(size.valueCount, 100.f), out;
    nlbParams p{};
    initializeNlbParameters(p, 0.f, size, false, true);
    ConsoleCapture console;
    processNlBayes(flat, flat, out, size, p);
    const std::string text = console.text();
    EXPECT_EQ(text.rfind("nInverseFailed = ", 0), 0u) << text;
    EXPECT_EQ(text.back(), '\n');
    // The label "nInverseFailed = " is 17 characters long, so the count starts at index 17.
    EXPECT_GT(std::stoul(text.substr(17)), 0u);
    for (float v : out) EXPECT_FLOAT_EQ(v, 100.f);
}

// The values put into dst beforehand show what was written: -7 must be gone after the first run,
// and -1 must still be there when a picture is refused. NaN comes out as 0.
TEST(NlBayes, EntryClipsValuesAndRefusesTinyImages) {
    const int w = 32, h = 32;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Rgb> src(w * h, Rgb{1.5f, -0.2f, nan});
    std::vector<Rgb> dst(w * h, Rgb{-7.f, -7.f, -7.f});
    vexa::nlb(src.data(), dst.data(), w, h, 0.1f);
    for (const Rgb& p : dst) {
        EXPECT_EQ(p.r, 1.f);
        EXPECT_EQ(p.g, 0.f);
        EXPECT_EQ(p.b, 0.f);
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-0.5f, 1.5f);
    for (Rgb& p : src) p = {u(rng), u(rng), u(rng)};
    vexa::nlb(src.data(), dst.data(), w, h, 0.3f);
    for (const Rgb& p : dst)
        for (float v : {p.r, p.g, p.b}) {
            EXPECT_GE(v, 0.f);
            EXPECT_LE(v, 1.f);
        }

    // A side of 12 is refused on either axis, as is an empty picture. The 13 by 13 picture further
    // down is the smallest square accepted.
    for (auto [tw, th] : {std::pair{12, 40}, std::pair{40, 12}, std::pair{0, 0}}) {
        std::vector<Rgb> s(size_t(tw) * th, Rgb{0.3f, 0.3f, 0.3f}), d(s.size(), Rgb{-1.f, -1.f, -1.f});
        vexa::nlb(s.data(), d.data(), tw, th, 0.1f);
        for (const Rgb& p : d) EXPECT_EQ(p.r, -1.f);
    }
    std::vector<Rgb> s(13 * 13, Rgb{0.3f, 0.3f, 0.3f}), d(s.size(), Rgb{-1.f, -1.f, -1.f});
    vexa::nlb(s.data(), d.data(), 13, 13, 0.1f);
    EXPECT_NEAR(d[6 * 13 + 6].r, 0.3f, 0.01f);
}

// Source and destination may be the same array, so no input pixel may be read after a result has
// been stored over it. The comparison is bitwise and allows no drift at all between the two runs.
TEST(NlBayes, InPlaceEqualsSeparateArrays) {
    const int w = 48, h = 40;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.f, 1.f);
    std::vector<Rgb> src(w * h);
    for (Rgb& p : src) p = {u(rng), u(rng), u(rng)};
    std::vector<Rgb> separate(src.size()), inPlace = src;
    vexa::nlb(src.data(), separate.data(), w, h, 0.2f);
    vexa::nlb(inPlace.data(), inPlace.data(), w, h, 0.2f);
    EXPECT_EQ(std::memcmp(separate.data(), inPlace.data(), src.size() * sizeof(Rgb)), 0);
}

// The denoiser cuts its parts straight from the picture and sums its estimate in a ring of
// rows; both must give the very values of the whole-plane road: planar copy, extended and
// bordered parts, picture-sized sums. Odd sizes put the reflections and the ring's wrap on
// uneven rows and columns, the flat-area test its own branch.
TEST(NlBayes, PartsCutFromThePictureAndRingSumsEqualTheWholePlaneRoad) {
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.f, 0.08f);
    for (const auto& [w, h, flat] : {std::tuple{61, 47, false}, std::tuple{77, 90, true}, std::tuple{40, 13, false}}) {
        std::vector<Rgb> src(size_t(w) * h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                src[size_t(y) * w + x] = {0.5f + 0.3f * std::sin(x * 0.3f) + noise(rng), 0.4f + noise(rng),
                                          float(y) / float(h) + noise(rng)};
        std::vector<Rgb> fast(src.size());
        vexa::nlb(src.data(), fast.data(), w, h, 0.15f, flat);

        const unsigned P = unsigned(w * h);
        const ImageSize size{unsigned(w), unsigned(h), 3, P, 3 * P};
        auto enter = [](float v) { return std::clamp(v, 0.f, 1.f) * 255.f; };
        std::vector<float> planar(size.valueCount);
        for (unsigned i = 0; i < P; i++)
            planar[i] = enter(src[i].r), planar[i + P] = enter(src[i].g), planar[i + 2 * P] = enter(src[i].b);
        nlbParams params{};
        initializeNlbParameters(params, 0.15f * 100.f, size, flat, false);  // as the entry scales it
        std::vector<std::vector<float>> parts;
        ImageSize partSize{};
        ASSERT_EQ(subDivide(planar, parts, size, partSize, params.boundary, 8), 0);
        std::vector<std::vector<float>> done(parts.size());
        for (size_t n = 0; n < parts.size(); n++) {
            // Whole-plane sums, in the reference order.
            const std::vector<float>& part = parts[n];
            std::vector<float> out(partSize.valueCount, 0.f), weight(partSize.pixelCount, 0.f), gN(9 * 9 * 27),
                gB(9 * 9 * 27);
            std::vector<unsigned> index(81);
            matParams mat{std::vector<float>(27), std::vector<float>(27 * 27)};
            std::vector<bool> mask(partSize.pixelCount, false);
            // Pixels within 9 of an edge are never used as a reference. Adding 9 to x and y,
            // rather than subtracting it from the unsigned sizes, keeps the bound from wrapping
            // round.
            for (unsigned y = 9; y + 9 < partSize.height; y++)
                for (unsigned x = 9; x + 9 < partSize.width; x++) mask[y * partSize.width + x] = true;
            unsigned failed = 0;
            for (unsigned ij = 0; ij < partSize.pixelCount; ij++) {
                if (!mask[ij]) continue;
                const unsigned k = estimateSimilarPatchesStep2(part, part, gN, gB, index, ij, partSize, params);
                const float threshold = params.sigma * params.sigma * params.gamma;
                // The flat-area function runs only when the switch is on. If it returns 1, the
                // Bayes estimate is left out for this group; either way gB goes on to the
                // aggregation.
                if (!(flat && computeHomogeneousAreaStep2(gN, gB, 3, k, threshold, partSize) == 1))
                    computeBayesEstimateStep2(gN, gB, mat, failed, partSize, params, k);
                computeAggregationStep2(out, weight, mask, gB, index, partSize, params, k);
            }
            computeWeightedAggregation(part, part, out, weight, params, partSize);
            std::vector<float> streamed;
            processNlBayes(part, part, streamed, partSize, params);
            ASSERT_EQ(std::memcmp(out.data(), streamed.data(), out.size() * sizeof(float)), 0) << w << "x" << h;
            done[n] = std::move(out);
        }
        std::vector<float> joined;
        ASSERT_EQ(subBuild(joined, done, size, partSize, params.boundary), 0);
        for (unsigned i = 0; i < P; i++) {
            // Multiplying by 1 / 255 and dividing by 255 can differ in the last bit, and the
            // comparison below is bitwise, so the form of this expression matters.
            const Rgb want{std::clamp(joined[i] * (1.0f / 255.0f), 0.f, 1.f),
                           std::clamp(joined[i + P] * (1.0f / 255.0f), 0.f, 1.f),
                           std::clamp(joined[i + 2 * P] * (1.0f / 255.0f), 0.f, 1.f)};
            ASSERT_EQ(std::memcmp(&want, &fast[i], sizeof(Rgb)), 0) << w << "x" << h << " at " << i;
        }
    }
}

// Takes the root of the mean squared difference over all three channels. b needs at least as many
// pixels as a, which sets the loop; two empty pictures give 0 / 0, a NaN.
double rmse(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    double s = 0;
    for (size_t i = 0; i < a.size(); i++)
        s += std::pow(a[i].r - b[i].r, 2) + std::pow(a[i].g - b[i].g, 2) + std::pow(a[i].b - b[i].b, 2);
    return std::sqrt(s / (3.0 * a.size()));
}

// One pass with the noisy image as its own pilot takes about a third of the error away at the
// true deviation (a flat plane measures the same).
TEST(NlBayes, LowersTheErrorOfGaussianNoiseOnAPhotograph) {
    VX_REQUIRE_TESTDATA(path, "brackets-ghost-people/IMG_0960.JPG");
    cv::Mat photo = cv::imread(path.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty());
    const int w = 256, h = 192;
    cv::Mat crop = photo(cv::Rect(photo.cols / 2 - w / 2, photo.rows / 2 - h / 2, w, h));
    std::vector<Rgb> clean(w * h), noisy(w * h);
    std::mt19937 rng(11);
    const float sigma = 0.1f;  // the pass's deviation is 100 x sigma on the 0..255 scale
    // For sigma 0.1 this is 10 / 255, a deviation of about 0.039 on the 0..1 scale of the pixels.
    std::normal_distribution<float> noise(0.f, sigma * 100.f / 255.f);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const cv::Vec3b bgr = crop.at<cv::Vec3b>(y, x);
            Rgb c{bgr[2] / 255.f, bgr[1] / 255.f, bgr[0] / 255.f};
            clean[y * w + x] = c;
            noisy[y * w + x] = {c.r + noise(rng), c.g + noise(rng), c.b + noise(rng)};
        }
    std::vector<Rgb> out(w * h);
    vexa::nlb(noisy.data(), out.data(), w, h, sigma);
    const double before = rmse(noisy, clean), after = rmse(out, clean);
    // Taking a third of the error away leaves a ratio near 0.67, so 0.75 has some slack.
    EXPECT_LT(after, 0.75 * before) << before << " -> " << after;
}

}  // namespace
