#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vexa/demosaic/BayerDemosaic.h>
#include <vexa/demosaic/XTransDemosaic.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/imaging/CfaDemosaic.h>
#include <vexa/noise/NoiseProfile.h>

#include "support/TestData.h"

using vexa::PixelRGB;

namespace {

const unsigned char kXTrans[6][6] = {{1, 1, 0, 1, 1, 2}, {1, 1, 2, 1, 1, 0}, {2, 0, 1, 0, 2, 1},
                                     {1, 1, 2, 1, 1, 0}, {1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 0, 1}};

std::shared_ptr<vexa::ImageProcessingStatus> status() { return std::make_shared<vexa::ImageProcessingStatus>(); }

int bayerColour(int x, int y, int redX, int redY) { return ((x ^ redX) & 1) + ((redY & 1) ^ (y & 1)); }

struct Photo {
    int w = 0, h = 0;
    std::vector<PixelRGB<float>> px;
};

// A crop of a real photograph as linear floats.
Photo photo() {
    Photo p;
    const auto path = vxtest::testDataFile("brackets-stlouis-arch/1_StLouisArchMultExpEV-1.82.jpeg");
    if (path.empty()) return p;
    cv::Mat m = cv::imread(path.string(), cv::IMREAD_COLOR);
    if (m.empty()) return p;
    // The whole frame reduced to 480 wide: detail at every scale, as a sensor sees it.
    cv::Mat crop;
    cv::resize(m, crop, cv::Size(480, int(480.0 * m.rows / m.cols)), 0, 0, cv::INTER_AREA);
    p.w = crop.cols, p.h = crop.rows;
    p.px.resize(size_t(p.w) * p.h);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const cv::Vec3b c = crop.at<cv::Vec3b>(y, x);
            p.px[size_t(y) * p.w + x] = {std::pow(c[2] / 255.0f, 2.2f), std::pow(c[1] / 255.0f, 2.2f),
                                         std::pow(c[0] / 255.0f, 2.2f)};
        }
    return p;
}

// PSNR over the interior (a border of 8 left out, where every method guesses).
double psnr(const Photo& p, const std::vector<PixelRGB<float>>& out) {
    double se = 0;
    size_t n = 0;
    for (int y = 8; y < p.h - 8; ++y)
        for (int x = 8; x < p.w - 8; ++x) {
            const auto& a = p.px[size_t(y) * p.w + x];
            const auto& b = out[size_t(y) * p.w + x];
            se += double(a.r - b.r) * (a.r - b.r) + double(a.g - b.g) * (a.g - b.g) + double(a.b - b.b) * (a.b - b.b);
            n += 3;
        }
    return 10 * std::log10(1.0 / (se / double(n)));
}

float channel(const PixelRGB<float>& p, int c) { return c == 0 ? p.r : (c == 1 ? p.g : p.b); }

}  // namespace

TEST(BayerDemosaic, FlatPlaneGivesGreyInEveryPhase) {
    const int w = 32, h = 24;
    std::vector<float> cfa(size_t(w) * h, 0.37f);
    std::vector<PixelRGB<float>> out(cfa.size());
    for (int phase = 0; phase < 4; ++phase) {
        vexa::CFABayerInterpolate(cfa.data(), out.data(), w, h, phase & 1, phase >> 1, false, status());
        for (const auto& p : out) {
            ASSERT_NEAR(p.r, 0.37f, 1e-4f);
            ASSERT_NEAR(p.g, 0.37f, 1e-4f);
            ASSERT_NEAR(p.b, 0.37f, 1e-4f);
        }
        // The denoising road maps a flat plane back onto itself as well.
        vexa::QuarnelExifData exif;
        vexa::CFABayerDenoiseAndInterpolate(cfa.data(), out.data(), w, h, phase & 1, phase >> 1, 1.0f, status(),
                                            true, nullptr, exif);
        for (const auto& p : out) {
            ASSERT_NEAR(p.r, 0.37f, 2e-3f);
            ASSERT_NEAR(p.g, 0.37f, 2e-3f);
            ASSERT_NEAR(p.b, 0.37f, 2e-3f);
        }
    }
}

TEST(BayerDemosaic, PlanesUnderTheMinimumSizesStayInside) {
    // 1-wide and 3 x 3 planes: the neighbour rules would read outside a 1-wide plane.
    for (auto [w, h] : {std::pair{1, 5}, std::pair{5, 1}, std::pair{3, 3}}) {
        std::vector<float> cfa(size_t(w) * h, 0.5f);
        std::vector<PixelRGB<float>> out(cfa.size());
        vexa::CFABayerInterpolate(cfa.data(), out.data(), w, h, 0, 0, false, status());
        vexa::QuarnelExifData exif;
        vexa::CFABayerDenoiseAndInterpolate(cfa.data(), out.data(), w, h, 0, 0, 2.0f, status(), false, nullptr,
                                            exif);
        for (const auto& p : out) EXPECT_NEAR(p.g, 0.5f, 1e-3f);
    }
}

TEST(BayerDemosaic, CancelledStatusThrows) {
    auto flag = std::make_shared<bool>(true);
    auto s = std::make_shared<vexa::ImageProcessingStatus>(flag);
    std::vector<float> cfa(64 * 64, 0.2f);
    std::vector<PixelRGB<float>> out(cfa.size());
    EXPECT_THROW(vexa::CFABayerInterpolate(cfa.data(), out.data(), 64, 64, 0, 0, false, s),
                 vexa::ImageProcessingStatus::cancelException);
}

TEST(BayerDemosaic, RealPhotographInAllFourPhasesBeatsBilinear) {
    const Photo p = photo();
    if (p.w == 0) GTEST_SKIP() << "sample photograph not present";
    for (int phase = 0; phase < 4; ++phase) {
        const int rx = phase & 1, ry = phase >> 1;
        std::vector<float> cfa(size_t(p.w) * p.h);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) cfa[size_t(y) * p.w + x] = channel(p.px[size_t(y) * p.w + x], bayerColour(x, y, rx, ry));
        std::vector<float> planes(cfa.size() * 3);
        ::BilinearDemosaic(planes.data(), cfa.data(), p.w, p.h, rx, ry);
        std::vector<PixelRGB<float>> ref(cfa.size());
        for (size_t i = 0; i < cfa.size(); ++i) ref[i] = {planes[i], planes[cfa.size() + i], planes[2 * cfa.size() + i]};
        const double bilinear = psnr(p, ref);

        std::vector<PixelRGB<float>> out(cfa.size());
        vexa::CFABayerInterpolate(cfa.data(), out.data(), p.w, p.h, rx, ry, false, status());
        const double good = psnr(p, out);
        EXPECT_GE(good, bilinear) << "phase " << phase;
        // The denoising road keeps the detail of a clean frame.
        vexa::QuarnelExifData exif;
        vexa::CFABayerDenoiseAndInterpolate(cfa.data(), out.data(), p.w, p.h, rx, ry, 0.5f, status(), false,
                                            nullptr, exif);
        EXPECT_GE(psnr(p, out), bilinear) << "denoised, phase " << phase;
        // A wrong phase falls far below.
        vexa::CFABayerInterpolate(cfa.data(), out.data(), p.w, p.h, rx ^ 1, ry, false, status());
        EXPECT_LT(psnr(p, out), good - 3) << "phase " << phase << " bilinear " << bilinear << " good " << good;
    }
}

TEST(XTransDemosaic, EveryPixelWrittenOnce) {
    // NaN-filled outputs show a pixel nobody wrote; the flat plane shows a pixel written with
    // anything but its own colour mean.
    for (auto [w, h] : {std::pair{23, 23}, std::pair{150, 131}, std::pair{260, 240}}) {
        std::vector<float> cfa(size_t(w) * h, 0.25f);
        std::vector<PixelRGB<float>> out(cfa.size(), {NAN, NAN, NAN});
        vexa::CFAXTransInterpolate(cfa.data(), out.data(), w, h, kXTrans);
        for (const auto& p : out) {
            ASSERT_NEAR(p.r, 0.25f, 1e-5f) << w << "x" << h;
            ASSERT_NEAR(p.g, 0.25f, 1e-5f);
            ASSERT_NEAR(p.b, 0.25f, 1e-5f);
        }
    }
}

TEST(XTransDemosaic, SmallPlanesAndNoProfile) {
    // Under 23 x 23 the fast road fills everything; without a camera profile the denoising road
    // works in the camera space.
    for (auto [w, h] : {std::pair{10, 30}, std::pair{30, 10}, std::pair{40, 40}}) {
        std::vector<float> cfa(size_t(w) * h, 0.4f);
        std::vector<PixelRGB<float>> out(cfa.size(), {NAN, NAN, NAN});
        const noiseprofile_t noise;
        vexa::QuarnelExifData exif;
        vexa::CFAXTransDenoiseAndInterpolate(cfa.data(), out.data(), w, h, kXTrans, 0.0f, noise, status(), false,
                                             nullptr, exif);
        for (const auto& p : out) {
            ASSERT_NEAR(p.r, 0.4f, 2e-3f);
            ASSERT_NEAR(p.g, 0.4f, 2e-3f);
            ASSERT_NEAR(p.b, 0.4f, 2e-3f);
        }
    }
}

TEST(XTransDemosaic, RealPhotographBeatsBilinear) {
    const Photo p = photo();
    if (p.w == 0) GTEST_SKIP() << "sample photograph not present";
    std::vector<float> cfa(size_t(p.w) * p.h);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) cfa[size_t(y) * p.w + x] = channel(p.px[size_t(y) * p.w + x], kXTrans[y % 6][x % 6]);
    // Plain interpolation for X-Trans: each missing colour as the distance-weighted mean of its
    // samples in the 5 x 5 window.
    std::vector<PixelRGB<float>> ref(cfa.size());
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            float s[3] = {0, 0, 0}, wsum[3] = {0, 0, 0};
            for (int yy = std::max(0, y - 2); yy <= std::min(p.h - 1, y + 2); ++yy)
                for (int xx = std::max(0, x - 2); xx <= std::min(p.w - 1, x + 2); ++xx) {
                    const int c = kXTrans[yy % 6][xx % 6];
                    const float wgt = 1.0f / float(1 + std::abs(xx - x) + std::abs(yy - y));
                    s[c] += cfa[size_t(yy) * p.w + xx] * wgt;
                    wsum[c] += wgt;
                }
            float v[3] = {s[0] / wsum[0], s[1] / wsum[1], s[2] / wsum[2]};
            v[kXTrans[y % 6][x % 6]] = cfa[size_t(y) * p.w + x];
            ref[size_t(y) * p.w + x] = {v[0], v[1], v[2]};
        }
    const double bilinear = psnr(p, ref);
    std::vector<PixelRGB<float>> out(cfa.size());
    vexa::CFAXTransInterpolate(cfa.data(), out.data(), p.w, p.h, kXTrans);
    const double good = psnr(p, out);
    EXPECT_GE(good, bilinear);
    // A pattern shifted by one column falls far below.
    unsigned char shifted[6][6];
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) shifted[y][x] = kXTrans[y][(x + 1) % 6];
    vexa::CFAXTransInterpolate(cfa.data(), out.data(), p.w, p.h, shifted);
    EXPECT_LT(psnr(p, out), good - 3) << "bilinear " << bilinear << " good " << good;
}

TEST(BayerDemosaic, LensRecordGetsTheChromaticAberrationDetection) {
    const int w = 64, h = 48;
    std::vector<float> cfa(size_t(w) * h, 0.3f);
    std::vector<PixelRGB<float>> out(cfa.size());
    vexa::QuarnelExifData exif;
    vexa::LensCorrectionData lens;
    vexa::CFABayerDenoiseAndInterpolate(cfa.data(), out.data(), w, h, 0, 0, 1.0f, status(), false, &lens, exif);
    ASSERT_TRUE(lens.autoCA);
    const auto ca = lens.autoCA->get();  // a flat frame has no edges
    EXPECT_EQ(ca.red, 1.0f);
    EXPECT_EQ(ca.blue, 1.0f);
    EXPECT_NEAR(out[100].g, 0.3f, 2e-3f);  // the detection works on a copy
}

TEST(BayerDemosaic, GreenEqualisationInLanesGivesTheBitsOfTheOneGreenForm) {
    // Greens of red rows a little above those of blue rows on a smooth ramp with faint noise, so
    // that many greens pass both tests; widths that leave blocks of four after the blocks of
    // eight, every Bayer phase, and samples that are not numbers or are signed zeros.
    struct Case {
        int w, h, redX, redY;
        float threshold, imbalance;
    };
    const Case cases[] = {{64, 20, 0, 0, 0.05f, 0.05f}, {61, 17, 1, 0, 0.05f, 0.05f}, {45, 13, 0, 1, 0.05f, -0.05f},
                          {131, 24, 1, 1, 0.1f, 0.03f},  {29, 10, 0, 0, 0.05f, 0.05f}, {200, 30, 1, 0, 0.5f, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", red at " << c.redX << "," << c.redY);
        std::vector<float> cfa(size_t(c.w) * size_t(c.h));
        uint32_t state = uint32_t(c.w * 977 + c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                state = state * 1664525u + 1013904223u;
                const bool green = ((x + y + c.redX + c.redY) & 1) == 1;
                const bool redRow = (y & 1) == c.redY;
                float v = 0.3f + 0.02f * float(x) / float(c.w) + 0.0003f * float(state >> 24) / 255.0f;
                if (green && redRow) v += c.imbalance;
                cfa[size_t(y) * size_t(c.w) + size_t(x)] = v;
            }
        const float specials[] = {std::nanf(""), -0.0f, 0.0f, INFINITY, -INFINITY, 1e-38f};
        for (size_t i = 0; i < std::size(specials); ++i) cfa[(size_t(c.w) * 5 + 7 + 13 * i) % cfa.size()] = specials[i];
        std::vector<float> lanes = cfa, plain = cfa;
        vexa::green_equilibrate(lanes.data(), c.w, c.h, c.threshold, c.redX, c.redY);
        vexa::green_equilibrate_plain(plain.data(), c.w, c.h, c.threshold, c.redX, c.redY);
        size_t changed = 0;
        for (size_t i = 0; i < cfa.size(); ++i) {
            changed += std::memcmp(&plain[i], &cfa[i], sizeof(float)) != 0;
            ASSERT_EQ(std::memcmp(&lanes[i], &plain[i], sizeof(float)), 0)
                << "sample " << i % size_t(c.w) << "," << i / size_t(c.w) << ": " << lanes[i] << " against " << plain[i];
        }
        // The greens are evened out, so the comparison covers the lanes' writes too.
        EXPECT_GT(changed, size_t(c.w - 16) * size_t(c.h - 8) / 8);
    }
}

TEST(BayerDemosaic, DirectionalGreenInLanesGivesTheBitsOfTheOneSampleForm) {
    // Edges along both directions, flat patches where the two directions are alike, and
    // samples that are not numbers or infinite; widths that leave samples after the blocks of
    // eight, and every Bayer phase.
    struct Case {
        int w, h, redX, redY;
    };
    for (const Case& c : {Case{64, 12, 0, 0}, Case{45, 9, 1, 0}, Case{21, 7, 0, 1}, Case{130, 16, 1, 1}, Case{5, 5, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", red at " << c.redX << "," << c.redY);
        std::vector<float> e(size_t(c.w) * size_t(c.h));
        uint32_t state = uint32_t(c.w * 31 + c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                state = state * 1664525u + 1013904223u;
                const float noise = float(state >> 8) / float(1 << 24);
                // Vertical stripes on the left third, horizontal ones in the middle, faint noise on the right.
                float v = x < c.w / 3 ? float((x / 3) & 1) : x < 2 * c.w / 3 ? float((y / 2) & 1) : 0.5f;
                e[size_t(y) * size_t(c.w) + size_t(x)] = v * 0.8f + 0.004f * noise;
            }
        const float specials[] = {std::nanf(""), INFINITY, -INFINITY, -0.0f};
        for (size_t i = 0; i < std::size(specials); ++i) e[(size_t(c.w) * 3 + 5 + 17 * i) % e.size()] = specials[i];
        const PixelRGB<float> unset{-7.0f, -7.0f, -7.0f};
        std::vector<PixelRGB<float>> lanes(e.size(), unset), plain(e.size(), unset);
        vexa::demosaic_detail::directionalGreen(e.data(), lanes.data(), c.w, c.h, c.redX, c.redY, true);
        vexa::demosaic_detail::directionalGreen(e.data(), plain.data(), c.w, c.h, c.redX, c.redY, false);
        for (size_t i = 0; i < e.size(); ++i)
            ASSERT_EQ(std::memcmp(&lanes[i], &plain[i], sizeof(PixelRGB<float>)), 0)
                << "sample " << i % size_t(c.w) << "," << i / size_t(c.w) << ": " << lanes[i].g << " against " << plain[i].g;
        // Every red and blue sample two or more from the edges, and nothing else.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool inside = x >= 2 && x < c.w - 2 && y >= 2 && y < c.h - 2;
                const bool green = ((x + y + c.redX + c.redY) & 1) == 1;
                ASSERT_EQ(plain[size_t(y) * size_t(c.w) + size_t(x)].g != -7.0f, inside && !green) << x << "," << y;
            }
    }
}

// The plain road as it runs (the bilinear step forming green alone, the directional green and
// the differences eight pixels at a time) against its plain form (the whole bilinear picture,
// whose red and blue are formed again later, one pixel at a time): bit for bit, on planes from
// the smallest through those too small for the directional green to wide ones, in every phase;
// and the green alone against the whole bilinear picture's green, every sample where nothing is
// skipped and exactly the directional green's samples left alone where they are.
TEST(BayerDemosaic, BilinearGreenAloneGivesTheBitsOfTheWholeBilinearStep) {
    struct Case {
        int w, h, redX, redY;
    };
    for (const Case& c : {Case{2, 2, 0, 0}, Case{3, 7, 1, 0}, Case{9, 4, 0, 1}, Case{4, 9, 1, 1}, Case{5, 5, 0, 0},
                          Case{37, 11, 1, 0}, Case{64, 12, 0, 1}, Case{130, 16, 1, 1}, Case{1001, 61, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", red at " << c.redX << "," << c.redY);
        std::vector<float> cfa(size_t(c.w) * size_t(c.h));
        uint32_t state = uint32_t(c.w * 131 + c.h);
        for (float& v : cfa) {
            state = state * 1664525u + 1013904223u;
            v = float(state >> 8) / float(1 << 24);
        }
        cfa[cfa.size() / 2] = -0.0f;
        const PixelRGB<float> unset{-7.0f, -7.0f, -7.0f};
        for (bool fast : {false, true}) {
            std::vector<float> a = cfa, b = cfa;
            std::vector<PixelRGB<float>> alone(cfa.size(), unset), whole(cfa.size(), unset);
            vexa::demosaic_detail::interpolateInPlace(a.data(), alone.data(), c.w, c.h, c.redX, c.redY, fast, true, true,
                                                      status());
            vexa::demosaic_detail::interpolateInPlace(b.data(), whole.data(), c.w, c.h, c.redX, c.redY, fast, false, false,
                                                      status());
            ASSERT_EQ(std::memcmp(alone.data(), whole.data(), alone.size() * sizeof(PixelRGB<float>)), 0) << "fast " << fast;
        }
        std::vector<PixelRGB<float>> bilinear(cfa.size(), unset);
        vexa::CFABayerBilinearInterpolate(bilinear.data(), cfa.data(), c.w, c.h, c.redX, c.redY, status());
        for (bool skipInner : {false, true}) {
            std::vector<PixelRGB<float>> green(cfa.size(), unset);
            vexa::demosaic_detail::bilinearGreen(green.data(), cfa.data(), c.w, c.h, c.redX, c.redY, skipInner, status());
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    const size_t i = size_t(y) * size_t(c.w) + size_t(x);
                    const bool site = ((x + y + c.redX + c.redY) & 1) == 1;
                    const bool skipped = skipInner && !site && c.w >= 5 && c.h > 4 && x >= 2 && x < c.w - 2 && y >= 2 && y < c.h - 2;
                    ASSERT_EQ(green[i].r, -7.0f);
                    ASSERT_EQ(green[i].b, -7.0f);
                    if (skipped)
                        ASSERT_EQ(green[i].g, -7.0f) << x << "," << y;
                    else
                        ASSERT_EQ(std::memcmp(&green[i].g, &bilinear[i].g, sizeof(float)), 0) << x << "," << y << " skip " << skipInner;
                }
        }
    }
}

TEST(BayerDemosaic, GreenEquilibration) {
    // Greens of even rows at 0.4, of odd rows at 0.6: the global pass meets them at 0.5 inside
    // its two-sample border; the local pass leaves planes of 8 rows or fewer alone.
    const int w = 20, h = 12;
    std::vector<float> cfa(size_t(w) * h, 0.2f);
    for (int y = 0; y < h; ++y)
        for (int x = (y + 1) & 1; x < w; x += 2) cfa[size_t(y) * w + x] = (y & 1) ? 0.6f : 0.4f;
    std::vector<float> local(cfa.begin(), cfa.begin() + w * 8);
    const std::vector<float> before = local;
    vexa::green_equilibrate(local.data(), w, 8, 2.0f, 0, 0);
    EXPECT_EQ(local, before);
    vexa::green_equilibrate_global(cfa.data(), w, h, 0, 0);
    for (int y = 2; y <= h - 3; ++y)
        for (int x = 2 + ((y + 1) & 1); x < w - 2; x += 2) ASSERT_NEAR(cfa[size_t(y) * w + x], 0.5f, 1e-6f) << x << "," << y;
    EXPECT_EQ(cfa[1], 0.4f);   // row 0 is outside
    EXPECT_EQ(cfa[3 * w + 3], 0.2f);  // red and blue untouched
}
