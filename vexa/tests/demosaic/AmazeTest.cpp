/*
 * Runs the Amaze demosaic on synthetic mosaics and on a photograph turned back into a mosaic. The
 * tests judge it by its output planes alone, so these are filled beforehand with a value that an
 * unwritten pixel would keep. The synthetic mosaics check flat colour, coverage and the limits of
 * the window; the photograph checks quality against the full-colour picture it came from, with a
 * bilinear result as the mark to beat.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vexa/demosaic/Amaze.h>
#include <vexa/imaging/CfaDemosaic.h>

#include "support/TestData.h"

namespace {

// 0 red, 1 green, 2 blue for a red site at column parity ex, row parity ey.
int colourAt(int x, int y, int ex, int ey) {
    // A row or column is red when its parity equals that of the red site. With ex 1 and ey 0,
    // pixel (1, 0) is red, (0, 0) shares only the row and is green, and (0, 1) shares neither and
    // is blue.
    const bool rowRed = ((y ^ ey) & 1) == 0, colRed = ((x ^ ex) & 1) == 0;
    if (rowRed && colRed) return 0;
    if (!rowRed && !colRed) return 2;
    return 1;
}

struct Planes {
    std::vector<float> r, g, b;
    explicit Planes(size_t n, float fill) : r(n, fill), g(n, fill), b(n, fill) {}
};

// Linear floats 0 .. 65535 of the sample photograph reduced to 400 wide, or empty.
cv::Mat photo() {
    const auto path = vxtest::testDataFile("brackets-stlouis-arch/1_StLouisArchMultExpEV-1.82.jpeg");
    if (path.empty()) return {};
    cv::Mat m = cv::imread(path.string(), cv::IMREAD_COLOR);
    if (m.empty()) return {};
    cv::Mat small, f;
    cv::resize(m, small, cv::Size(400, int(400.0 * m.rows / m.cols)), 0, 0, cv::INTER_AREA);
    small.convertTo(f, CV_32FC3, 1.0 / 255.0);
    // The power has to come before the scaling: it maps 0 .. 1 onto itself, so the product below
    // stays within 65535.
    cv::pow(f, 2.2, f);
    return f * 65535.0f;
}

}  // namespace

TEST(Amaze, UniformPlaneGivesItsValueEverywhereInEveryPhase) {
    const int w = 200, h = 170;
    const std::vector<float> raw(size_t(w) * h, 30000.0f);
    // The low bit is the parity of the red column and the high bit that of the red row, so 0 to 3
    // cover each place red can take in a 2 x 2 cell.
    for (int phase = 0; phase < 4; ++phase) {
        Planes out(raw.size(), -1.0f);
        vexa::amaze_demosaic(raw.data(), out.r.data(), out.g.data(), out.b.data(), 0, 0, w, h, phase & 1, phase >> 1);
        for (size_t i = 0; i < raw.size(); ++i) {
            ASSERT_NEAR(out.r[i], 30000.0f, 1.0f) << "phase " << phase << " at " << i;
            ASSERT_NEAR(out.g[i], 30000.0f, 1.0f) << "phase " << phase << " at " << i;
            ASSERT_NEAR(out.b[i], 30000.0f, 1.0f) << "phase " << phase << " at " << i;
        }
    }
}

TEST(Amaze, EveryWindowPixelWrittenOnceAroundTheTileSteps) {
    // Tiles step by 128 with a 160 square: sizes on both sides of the steps, the smallest allowed,
    // and a window lower in the planes. Output rows outside the window must stay untouched.
    const float kSentinel = -12345.0f;
    struct Case { int w, h, y0; };
    for (const Case c : {Case{36, 33, 0}, Case{127, 129, 0}, Case{128, 128, 0}, Case{145, 160, 0}, Case{161, 143, 0},
                         Case{290, 257, 0}, Case{100, 40, 7}}) {
        // The planes are as wide as the window, so only rows can lie outside it: those before y0
        // and three after. For 100 x 40 at y0 7 there are 50 rows, and rows 0 to 6 and 47 to 49
        // must keep the sentinel.
        const int rows = c.y0 + c.h + 3;
        std::vector<float> raw(size_t(c.w) * rows);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < c.w; ++x) raw[size_t(y) * c.w + x] = float(1000 + (x * 37 + y * 91) % 20000);
        Planes out(raw.size(), kSentinel);
        vexa::amaze_demosaic(raw.data(), out.r.data(), out.g.data(), out.b.data(), 0, c.y0, c.w, c.h, 1, 0);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < c.w; ++x) {
                const size_t i = size_t(y) * c.w + x;
                const bool inside = y >= c.y0 && y < c.y0 + c.h;
                for (float v : {out.r[i], out.g[i], out.b[i]}) {
                    if (inside) ASSERT_TRUE(v != kSentinel && std::isfinite(v)) << c.w << "x" << c.h << " at " << x << "," << y;
                    else ASSERT_EQ(v, kSentinel) << c.w << "x" << c.h << " at " << x << "," << y;
                }
            }
    }
}

TEST(Amaze, WindowsTheMirrorCannotServeAreRefused) {
    const int w = 64, h = 64;
    const std::vector<float> raw(size_t(w) * h, 100.0f);
    struct Case { int x0, y0, w, h; };
    // One limit is broken at a time: start column 2, width 35, height 32, start row -1. The 36 x
    // 33 window of the test above is still accepted. A refusal leaves the three planes at 7, hence
    // the sum of 21.
    for (const Case c : {Case{2, 0, 60, 60}, Case{0, 0, 35, 60}, Case{0, 0, 60, 32}, Case{0, -1, 60, 40}}) {
        Planes out(raw.size(), 7.0f);
        vexa::amaze_demosaic(raw.data(), out.r.data(), out.g.data(), out.b.data(), c.x0, c.y0, c.w, c.h, 0, 0);
        for (size_t i = 0; i < raw.size(); ++i) ASSERT_EQ(out.r[i] + out.g[i] + out.b[i], 21.0f);
    }
}

TEST(Amaze, PhotographInAllFourPhasesKeepsOwnSitesAndBeatsBilinear) {
    const cv::Mat img = photo();
    if (img.empty()) GTEST_SKIP() << "sample photograph not present";
    const int w = img.cols, h = img.rows;
    const size_t n = size_t(w) * h;
    auto truth = [&](int x, int y, int c) { return img.at<cv::Vec3f>(y, x)[2 - c]; };  // OpenCV holds BGR
    auto psnr = [&](const float* r, const float* g, const float* b) {
        double se = 0;
        size_t count = 0;
        for (int y = 8; y < h - 8; ++y)
            for (int x = 8; x < w - 8; ++x) {
                const size_t i = size_t(y) * w + x;
                const float v[3] = {r[i], g[i], b[i]};
                for (int c = 0; c < 3; ++c) se += std::pow((v[c] - truth(x, y, c)) / 65535.0, 2);
                count += 3;
            }
        // The errors were divided by 65535, so the peak is 1: a root mean square error of 0.01
        // gives 40 dB. The lead of 4 dB asked for below means about 2.5 times less mean square
        // error.
        return 10 * std::log10(double(count) / se);
    };
    for (int phase = 0; phase < 4; ++phase) {
        const int ex = phase & 1, ey = phase >> 1;
        std::vector<float> raw(n);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) raw[size_t(y) * w + x] = truth(x, y, colourAt(x, y, ex, ey));
        Planes out(n, 0.0f);
        vexa::amaze_demosaic(raw.data(), out.r.data(), out.g.data(), out.b.data(), 0, 0, w, h, ex, ey);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                const int c = colourAt(x, y, ex, ey);
                const float own = c == 0 ? out.r[i] : (c == 1 ? out.g[i] : out.b[i]);
                ASSERT_NEAR(own, raw[i], 0.05f) << x << "," << y;
            }
        std::vector<float> unit(n), bil(3 * n);
        // The bilinear reference gets samples in 0 .. 1 and writes its three colours as whole
        // planes, one after the other, hence the offsets n and 2 * n. Its result is scaled back so
        // that psnr can treat both alike.
        for (size_t i = 0; i < n; ++i) unit[i] = raw[i] / 65535.0f;
        ::BilinearDemosaic(bil.data(), unit.data(), w, h, ex, ey);
        for (float& v : bil) v *= 65535.0f;
        const double bilinear = psnr(bil.data(), bil.data() + n, bil.data() + 2 * n);
        const double amaze = psnr(out.r.data(), out.g.data(), out.b.data());
        EXPECT_GT(amaze, bilinear + 4.0) << "phase " << phase;
    }
}
