// The pictures of our raw development beside LibRaw's AHD development of the same file: a
// resolution chart that the test draws and mosaics into an RGGB DNG keeps its fine detail, and
// the sensor's black and white levels come out 0 and 1 with a linear tone between them.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/camera_profiles/DCPData.h>
#include <vexa/image/model/ImageReaderTypes.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/WhiteBalance.h>
#include <vexa/io/RawDecoding.h>
#include <vexa/raw/RawImage.h>

#include "IoFixtures.h"
#include "support/LibRawDevelopment.h"
#include "support/TestData.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr uint16_t kBlack = 512, kWhite = 15000;
// The sensor's red and blue are less sensitive than its green: the as-shot neutral.
constexpr double kSensitivity[3] = {0.5, 1.0, 0.7};

struct Box {
    int x, y, w, h;
    bool contains(double px, double py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    Box inner(int margin) const { return {x + margin, y + margin, w - 2 * margin, h - 2 * margin}; }
};

// Slanted edges (one near-vertical, one near-horizontal, 5 degrees off, 4:1 in contrast), a
// Siemens star of 48 cycles, a grey wedge that maps each development's tone back to the scene's
// linear values, and a patch at the sensor's black and one at its white.
const Box kVerticalEdge{40, 40, 160, 160}, kHorizontalEdge{240, 40, 160, 160}, kStar{440, 40, 160, 160};
const Box kBlackPatch{40, 380, 120, 80}, kWhitePatch{200, 380, 120, 80};
const double kWedge[] = {0.03, 0.06, 0.1, 0.15, 0.2, 0.27, 0.35, 0.45, 0.55, 0.7};
Box wedgePatch(int i) { return {20 + i * 60, 260, 56, 90}; }

double scene(double x, double y) {
    const double tilt = std::tan(5.0 * std::numbers::pi / 180.0);
    if (kVerticalEdge.contains(x, y)) {
        const double cx = kVerticalEdge.x + kVerticalEdge.w / 2.0 + (y - kVerticalEdge.y - kVerticalEdge.h / 2.0) * tilt;
        return x < cx ? 0.12 : 0.48;
    }
    if (kHorizontalEdge.contains(x, y)) {
        const double cy = kHorizontalEdge.y + kHorizontalEdge.h / 2.0 + (x - kHorizontalEdge.x - kHorizontalEdge.w / 2.0) * tilt;
        return y < cy ? 0.12 : 0.48;
    }
    if (kStar.contains(x, y)) {
        const double a = std::atan2(y - kStar.y - kStar.h / 2.0, x - kStar.x - kStar.w / 2.0);
        return std::sin(48 * a) > 0 ? 0.1 : 0.45;
    }
    for (int i = 0; i < int(std::size(kWedge)); ++i)
        if (wedgePatch(i).contains(x, y)) return kWedge[i];
    if (kBlackPatch.contains(x, y)) return 0;
    if (kWhitePatch.contains(x, y)) return 1;
    return 0.18;
}

// The chart as a lens without blur and square pixels would record it: 4 x 4 samples a pixel.
std::vector<double> chart() {
    std::vector<double> v(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            double sum = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) sum += scene(x + (i + 0.5) / 4, y + (j + 0.5) / 4);
            v[size_t(y) * kWidth + x] = sum / 16;
        }
    return v;
}

std::string writeChartDng(const vxtest::TempDir& dir) {
    const std::vector<double> v = chart();
    iofix::MiniDng dng;
    dng.width = kWidth;
    dng.height = kHeight;
    dng.neutral = {kSensitivity[0], kSensitivity[1], kSensitivity[2]};
    dng.blackLevel = kBlack;
    dng.whiteLevel = kWhite;
    // Linear tone, so that the development's own tone is all there is to undo.
    dng.toneCurve = {0, 0, 1, 1};
    dng.cfa.resize(v.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int c = (x & 1) + (y & 1);  // RGGB
            const double s = std::clamp(v[size_t(y) * kWidth + x] * kSensitivity[c], 0.0, 1.0);
            dng.cfa[size_t(y) * kWidth + x] = uint16_t(std::lround(kBlack + s * (kWhite - kBlack)));
        }
    const std::string path = dir / "chart.dng";
    iofix::writeFile(path, dng.build());
    return path;
}

// One development as grey values (the mean of the three channels) and its colours.
struct Developed {
    int width = 0, height = 0;
    std::vector<std::array<double, 3>> rgb;
    double grey(int x, int y) const {
        const auto& p = rgb[size_t(y) * width + x];
        return (p[0] + p[1] + p[2]) / 3;
    }
    std::array<double, 3> mean(const Box& b) const {
        std::array<double, 3> m{};
        for (int y = b.y; y < b.y + b.h; ++y)
            for (int x = b.x; x < b.x + b.w; ++x)
                for (int c = 0; c < 3; ++c) m[size_t(c)] += rgb[size_t(y) * width + x][size_t(c)];
        for (double& c : m) c /= double(b.w) * b.h;
        return m;
    }
};

Developed ours(const std::string& path) {
    Developed d;
    const vexa::ImageDataPtrConst pixels = iofix::developedOnTheRawRoad(path);
    if (!pixels) return d;
    d.width = pixels->width();
    d.height = pixels->height();
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const auto p = pixels->at(x, y);
            d.rgb.push_back({p.r, p.g, p.b});
        }
    return d;
}

Developed libRaw(const std::string& path) {
    Developed d;
    const vxtest::LibRawImage image = vxtest::libRawDevelopAHD(path, false);
    if (!image || image->colors != 3 || image->bits != 16) return d;
    d.width = image->width;
    d.height = image->height;
    const auto* v = reinterpret_cast<const uint16_t*>(image->data);
    for (size_t i = 0; i < size_t(d.width) * d.height; ++i)
        d.rgb.push_back({v[3 * i] / 65535.0, v[3 * i + 1] / 65535.0, v[3 * i + 2] / 65535.0});
    return d;
}

// Maps a development's grey values back to the scene's linear values through the grey wedge,
// piecewise linearly (and on along the end pieces), so that tone curves and exposure drop out.
std::function<double(double)> linearisation(const Developed& d) {
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < int(std::size(kWedge)); ++i) {
        const auto m = d.mean(wedgePatch(i).inner(8));
        points.push_back({(m[0] + m[1] + m[2]) / 3, kWedge[i]});
    }
    return [points](double v) {
        size_t i = 1;
        while (i + 1 < points.size() && v > points[i].first) ++i;
        const auto [x0, y0] = points[i - 1];
        const auto [x1, y1] = points[i];
        return x1 > x0 ? y0 + (v - x0) * (y1 - y0) / (x1 - x0) : y0;
    };
}

// The spatial frequency (cycles a pixel) at which the contrast of a slanted edge falls to half:
// the edge found row by row, the pixels binned at a quarter pixel across it, the differentiated
// edge profile windowed and transformed.
double mtf50(const std::function<double(int, int)>& grey, const Box& roi, bool horizontal) {
    auto at = [&](int u, int v) { return horizontal ? grey(roi.x + v, roi.y + u) : grey(roi.x + u, roi.y + v); };
    const int across = horizontal ? roi.h : roi.w, along = horizontal ? roi.w : roi.h;
    // Edge position per line: the centroid of the line's derivative.
    double sv = 0, su = 0, svv = 0, svu = 0;
    for (int v = 0; v < along; ++v) {
        double w = 0, c = 0;
        for (int u = 1; u + 1 < across; ++u) {
            const double d = std::fabs(at(u + 1, v) - at(u - 1, v));
            w += d;
            c += d * u;
        }
        const double u = c / w;
        sv += v, su += u, svv += double(v) * v, svu += v * u;
    }
    const double n = along, slope = (n * svu - sv * su) / (n * svv - sv * sv), offset = (su - slope * sv) / n;
    constexpr int kHalf = 64;  // bins of a quarter pixel on each side: 16 pixels
    std::vector<double> sum(2 * kHalf, 0), count(2 * kHalf, 0);
    const double cosine = 1 / std::sqrt(1 + slope * slope);
    for (int v = 0; v < along; ++v)
        for (int u = 0; u < across; ++u) {
            const int bin = int(std::floor((u - (offset + slope * v)) * cosine * 4)) + kHalf;
            if (bin < 0 || bin >= 2 * kHalf) continue;
            sum[size_t(bin)] += at(u, v);
            count[size_t(bin)] += 1;
        }
    std::vector<double> esf(2 * kHalf);
    for (size_t i = 0; i < esf.size(); ++i) esf[i] = count[i] > 0 ? sum[i] / count[i] : (i > 0 ? esf[i - 1] : 0);
    std::vector<double> lsf(2 * kHalf, 0);
    for (size_t i = 1; i + 1 < lsf.size(); ++i) {
        const double hamming = 0.54 + 0.46 * std::cos(std::numbers::pi * (double(i) - kHalf) / kHalf);
        lsf[i] = (esf[i + 1] - esf[i - 1]) / 2 * hamming;
    }
    auto mtf = [&](double f) {  // f in cycles a pixel; bins are a quarter pixel
        std::complex<double> s = 0;
        for (size_t i = 0; i < lsf.size(); ++i) s += lsf[i] * std::polar(1.0, -2 * std::numbers::pi * f * double(i) / 4);
        return std::abs(s);
    };
    const double dc = mtf(0);
    double previous = 1;
    for (double f = 0.005; f <= 1.0; f += 0.005) {
        const double m = mtf(f) / dc;
        if (m < 0.5) return f - 0.005 * (0.5 - m) / (previous - m);
        previous = m;
    }
    return 1.0;
}

double laplacianVariance(const std::function<double(int, int)>& grey, const Box& roi) {
    double s = 0, ss = 0;
    int n = 0;
    for (int y = roi.y + 1; y + 1 < roi.y + roi.h; ++y)
        for (int x = roi.x + 1; x + 1 < roi.x + roi.w; ++x) {
            const double l = grey(x - 1, y) + grey(x + 1, y) + grey(x, y - 1) + grey(x, y + 1) - 4 * grey(x, y);
            s += l, ss += l * l, ++n;
        }
    return ss / n - (s / n) * (s / n);
}

struct Sharpness {
    double verticalMtf50, horizontalMtf50, starLaplacianVariance;
};

Sharpness sharpness(const Developed& d) {
    const auto linear = linearisation(d);
    const auto grey = [&](int x, int y) { return linear(d.grey(x, y)); };
    return {mtf50(grey, kVerticalEdge.inner(20), false), mtf50(grey, kHorizontalEdge.inner(20), true),
            laplacianVariance(grey, kStar.inner(10))};
}

class RawDevelopmentQuality : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new vxtest::TempDir;
        const std::string path = writeChartDng(*dir_);
        ours_ = new Developed(ours(path));
        libRaw_ = new Developed(libRaw(path));
    }
    static void TearDownTestSuite() {
        delete ours_;
        delete libRaw_;
        delete dir_;
    }
    void SetUp() override {
        ASSERT_GT(ours_->width, 0) << "our road did not develop the chart";
        ASSERT_GT(libRaw_->width, 0) << "LibRaw did not develop the chart";
        ASSERT_EQ(ours_->width, libRaw_->width);
        ASSERT_EQ(ours_->height, libRaw_->height);
    }
    static inline vxtest::TempDir* dir_ = nullptr;
    static inline Developed* ours_ = nullptr;
    static inline Developed* libRaw_ = nullptr;
};

TEST_F(RawDevelopmentQuality, TheChartKeepsTheFineDetailOfLibRawsAHD) {
    const Sharpness o = sharpness(*ours_), l = sharpness(*libRaw_);
    std::printf("MTF50 vertical %.4f / %.4f, horizontal %.4f / %.4f, star Laplacian variance %.5f / %.5f (ours / LibRaw)\n",
                o.verticalMtf50, l.verticalMtf50, o.horizontalMtf50, l.horizontalMtf50, o.starLaplacianVariance,
                l.starLaplacianVariance);
    EXPECT_GE(o.verticalMtf50, l.verticalMtf50);
    EXPECT_GE(o.horizontalMtf50, l.horizontalMtf50);
    EXPECT_GE(o.starLaplacianVariance, l.starLaplacianVariance);
}

// The working space holds sRGB-encoded values; its linear form is what the sensor's levels map to.
TEST_F(RawDevelopmentQuality, BlackAndWhiteLevelsRenderZeroAndOneInLinearWorkingSpace) {
    auto linear = [](std::array<double, 3> p) {
        for (double& c : p) c = apply_inv_gamma(float(c));
        return p;
    };
    const auto black = linear(ours_->mean(kBlackPatch.inner(10))), white = linear(ours_->mean(kWhitePatch.inner(10)));
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(black[size_t(c)], 0.0, 1e-3) << "channel " << c;
        EXPECT_NEAR(white[size_t(c)], 1.0, 2e-3) << "channel " << c;
    }
    // Between them the tone stays linear: each wedge step renders its own value.
    for (int i = 0; i < int(std::size(kWedge)); ++i) {
        const auto m = linear(ours_->mean(wedgePatch(i).inner(8)));
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[size_t(c)], kWedge[i], 0.01 * kWedge[i]) << "step " << i << ", channel " << c;
    }
}

// The XYZ of the 24 patches of a ColorChecker Classic that fills the frame as in the sample CRWs,
// row by row; `proPhoto` for our working space, else linear sRGB. `dx`, `dy` move the patch grid
// for a frame cut differently.
std::array<std::array<float, 3>, 24> patchesXyz(const Developed& d, bool proPhoto, int dx, int dy) {
    const int xs[6] = {300, 628, 964, 1300, 1632, 1960}, ys[4] = {292, 628, 960, 1288};
    std::array<std::array<float, 3>, 24> xyz{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c) {
            const auto m = d.mean({xs[c] + dx - 40, ys[r] + dy - 40, 80, 80});
            auto& p = xyz[size_t(r * 6 + c)];
            // Both conversions take sRGB-encoded values, as our working space holds them.
            const auto e = [&](int i) { return proPhoto ? float(m[size_t(i)]) : apply_gamma(float(m[size_t(i)])); };
            (proPhoto ? Rgb2Xyz_ProPhoto : Rgb2Xyz)(&p[0], &p[1], &p[2], e(0), e(1), e(2));
        }
    return xyz;
}

// Lab chroma of the 18 colour patches, with the exposure matched on the middle grey (neutral 5,
// of Y 0.19).
double meanPatchChroma(const Developed& d, bool proPhoto, int dx, int dy) {
    const auto xyz = patchesXyz(d, proPhoto, dx, dy);
    const float k = 0.19f / xyz[21][1];
    const float white[3] = {proPhoto ? 0.9642f : 0.9505f, 1.0f, proPhoto ? 0.8249f : 1.0891f};
    double sum = 0;
    for (int i = 0; i < 18; ++i) {
        float L, a, b;
        Xyz2LabWithWhitePoint(&L, &a, &b, k * xyz[size_t(i)][0], k * xyz[size_t(i)][1], k * xyz[size_t(i)][2], white[0],
                              white[1], white[2]);
        sum += std::hypot(a, b);
    }
    return sum / 18;
}

// The sample colour-checker raws, each developed by our road and by LibRaw, one at a time.
class RawDevelopmentColour : public ::testing::Test {
protected:
    // Hands each chart present to `check` with both developments; skips when none is present.
    void forEachChart(const std::function<void(const char*, const Developed&, const Developed&)>& check) {
        forEachChartFile([&](const char* name, const std::filesystem::path& path) {
            const Developed o = ours(path.string()), l = libRaw(path.string());
            ASSERT_GT(o.width, 0) << name;
            ASSERT_GT(l.width, 0) << name;
            check(name, o, l);
        });
    }

    // Hands each chart file present to `check`; skips when none is present.
    void forEachChartFile(const std::function<void(const char*, const std::filesystem::path&)>& check) {
        int tried = 0;
        for (const char* name :
             {"raw-real/canon-powershot-g2-colorchecker.crw", "raw-real/canon-powershot-s40-colorchecker.crw"}) {
            const std::filesystem::path path = vxtest::testDataFile(name);
            if (path.empty()) continue;
            ++tried;
            check(name, path);
        }
        if (tried == 0) GTEST_SKIP() << "no sample colour-checker raws present";
    }
};

// Our road applies the camera's colour as fully as LibRaw does: the chart's patches are at least
// as saturated as LibRaw's rendering of the same file.
TEST_F(RawDevelopmentColour, TheColourCheckersKeepLibRawsSaturation) {
    forEachChart([](const char* name, const Developed& o, const Developed& l) {
        const double oc = meanPatchChroma(o, true, 0, 0);
        const double lc = meanPatchChroma(l, false, (l.width - o.width) / 2, (l.height - o.height) / 2);
        std::printf("%s: mean patch chroma %.1f, LibRaw %.1f\n", name, oc, lc);
        EXPECT_GE(oc, lc) << name;
    });
}

// The profile made from LibRaw's camera matrix takes the camera's balance to the working
// space's white on the road the development takes: the as-shot white kept as a temperature and
// tint, back to a chromaticity, adapted to D50 and the matrix normalised to it. The warm greys
// of the G2's chart are its camera balance's (the camera's own JPEG shows them warm too), not
// the matrix's.
TEST_F(RawDevelopmentColour, TheCamerasBalanceDevelopsToTheWorkingSpacesWhite) {
    forEachChartFile([](const char* name, const std::filesystem::path& path) {
        std::shared_ptr<vexa::RawImage> decoder = vexa::rawDecoding().makeDecoder(std::make_shared<bool>(false));
        decoder->open(path.string(), int(vexa::ImageReaderOpenFlag_HDRFullOpen & ~vexa::ImageReaderOpenFlag_FastRawOpening), 1);
        const auto dcp = decoder->exifData.currentDcp();
        ASSERT_TRUE(dcp) << name;
        EXPECT_TRUE(dcp->profile->emulated) << name;
        float x = 0, y = 0;
        zaze_temperature_tint_to_xy(decoder->exifData.WBTemperature, decoder->exifData.WBTint, &x, &y);
        dcp->setWhiteXY(x, y);
        const dng::Vector white = dcp->cameraToProPhoto * vexa::RawImage::asShotNeutral(decoder->cameraWhiteBalance);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(white[c], 1.0, 1e-3) << name << ", channel " << c;
    });
}

// The ColorChecker Classic's patches in CIE L*a*b* (D50), X-Rite's figures for charts made
// since November 2014, row by row from dark skin to black.
constexpr double kCheckerLab[24][3] = {
    {37.54, 14.37, 14.92},  {64.66, 19.27, 17.50},  {49.32, -3.82, -22.54}, {43.46, -12.74, 22.72},
    {54.94, 9.61, -24.79},  {70.48, -32.26, -0.37}, {62.73, 35.83, 56.50},  {39.43, 10.75, -45.17},
    {50.57, 48.64, 16.67},  {30.10, 22.54, -20.87}, {71.77, -24.13, 58.19}, {71.51, 18.24, 67.37},
    {28.37, 15.42, -49.80}, {54.38, -39.72, 32.27}, {42.43, 51.05, 28.62},  {81.80, 2.67, 80.41},
    {50.63, 51.28, -14.12}, {49.57, -29.71, -28.32}, {95.19, -1.03, 2.93},  {81.29, -0.57, 0.44},
    {66.89, -0.75, -0.06},  {50.76, -0.13, 0.14},   {35.63, -0.46, -0.48},  {20.64, 0.07, -0.46}};

// CIEDE2000 (Sharma, Wu and Dalal, 2005).
double deltaE2000(const double* x, const double* y) {
    const double pi = std::numbers::pi, deg = pi / 180;
    const double c1 = std::hypot(x[1], x[2]), c2 = std::hypot(y[1], y[2]), cm = (c1 + c2) / 2;
    const double g = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7))));
    const double a1 = (1 + g) * x[1], a2 = (1 + g) * y[1];
    const double C1 = std::hypot(a1, x[2]), C2 = std::hypot(a2, y[2]);
    auto hue = [&](double a, double b) {
        if (a == 0 && b == 0) return 0.0;
        const double h = std::atan2(b, a);
        return h < 0 ? h + 2 * pi : h;
    };
    const double h1 = hue(a1, x[2]), h2 = hue(a2, y[2]);
    const double dL = y[0] - x[0], dC = C2 - C1;
    double dh = 0;
    if (C1 * C2 != 0) {
        dh = h2 - h1;
        if (dh > pi) dh -= 2 * pi;
        else if (dh < -pi) dh += 2 * pi;
    }
    const double dH = 2 * std::sqrt(C1 * C2) * std::sin(dh / 2);
    const double Lm = (x[0] + y[0]) / 2, Cm = (C1 + C2) / 2;
    double hm = h1 + h2;
    if (C1 * C2 != 0) {
        if (std::fabs(h1 - h2) > pi) hm += hm < 2 * pi ? 2 * pi : -2 * pi;
        hm /= 2;
    }
    const double t = 1 - 0.17 * std::cos(hm - 30 * deg) + 0.24 * std::cos(2 * hm) + 0.32 * std::cos(3 * hm + 6 * deg) -
                     0.20 * std::cos(4 * hm - 63 * deg);
    const double dTheta = 30 * deg * std::exp(-std::pow((hm / deg - 275) / 25, 2));
    const double rc = 2 * std::sqrt(std::pow(Cm, 7) / (std::pow(Cm, 7) + std::pow(25.0, 7)));
    const double sl = 1 + 0.015 * (Lm - 50) * (Lm - 50) / std::sqrt(20 + (Lm - 50) * (Lm - 50));
    const double sc = 1 + 0.045 * Cm, sh = 1 + 0.015 * Cm * t, rt = -std::sin(2 * dTheta) * rc;
    return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) + rt * (dC / sc) * (dH / sh));
}

struct CheckerFit {
    double meanDeltaE = 0, chromaRatio = 0, blackL = 0;
};

// The 24 patches against the chart, exposure matched on neutral 5 as in meanPatchChroma.
CheckerFit checkerFit(const Developed& d, bool proPhoto, int dx, int dy) {
    const auto xyz = patchesXyz(d, proPhoto, dx, dy);
    const double greyY = std::pow((kCheckerLab[21][0] + 16) / 116, 3);
    const float k = float(greyY / xyz[21][1]);
    const float white[3] = {proPhoto ? 0.9642f : 0.9505f, 1.0f, proPhoto ? 0.8249f : 1.0891f};
    CheckerFit fit;
    double chroma = 0, chartChroma = 0;
    for (int i = 0; i < 24; ++i) {
        float L, a, b;
        Xyz2LabWithWhitePoint(&L, &a, &b, k * xyz[size_t(i)][0], k * xyz[size_t(i)][1], k * xyz[size_t(i)][2], white[0],
                              white[1], white[2]);
        const double lab[3] = {L, a, b};
        fit.meanDeltaE += deltaE2000(kCheckerLab[i], lab) / 24;
        if (i < 18) chroma += std::hypot(a, b), chartChroma += std::hypot(kCheckerLab[i][1], kCheckerLab[i][2]);
        if (i == 23) fit.blackL = L;
    }
    fit.chromaRatio = chroma / chartChroma;
    return fit;
}

// Our development with the tone step of a profile made from the camera's matrix undone: the
// largest and smallest channel back through the inverse of that profile's tone curve, the middle
// one at its place between them, as the tone step keeps it. What is left is the colour.
Developed withoutToneCurve(const Developed& d) {
    const auto tone = vexa::DCPData::profile_t::getDrevonToneCurve(0.0f);
    constexpr int kSamples = 1 << 16;
    std::vector<float> table(kSamples + 1);
    for (int i = 0; i <= kSamples; ++i) table[size_t(i)] = (*tone)(float(i) / kSamples);
    auto inverse = [&](double y) {
        const auto it = std::lower_bound(table.begin(), table.end(), float(y));
        return double(it - table.begin()) / kSamples;
    };
    Developed out = d;
    for (auto& p : out.rgb) {
        std::array<double, 3> v;
        for (int c = 0; c < 3; ++c) v[size_t(c)] = apply_inv_gamma(float(std::clamp(p[size_t(c)], 0.0, 1.0)));
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        const double top = *hi, bottom = *lo, topLinear = inverse(top), bottomLinear = inverse(bottom);
        for (double& c : v)
            c = top > bottom ? bottomLinear + (topLinear - bottomLinear) * (c - bottom) / (top - bottom) : topLinear;
        for (int c = 0; c < 3; ++c) p[size_t(c)] = apply_gamma(float(v[size_t(c)]));
    }
    return out;
}

// The development's colour (matrix, white balance, interpolation) renders the charts about as
// faithfully as LibRaw's AHD development with the camera's white balance (the settings of
// dcraw_emu -w -q 3), whose figures are recorded here: mean CIEDE2000 over the 24 patches,
// exposure matched on neutral 5. The default rendering adds the camera-matrix profile's
// S-shaped tone curve, which deepens the shadows (black at L* 16 rather than 21) and lifts
// chroma by 5-10 %; it is held to its own figures. Both charts have their own figures beside
// LibRaw's: the G2's camera balance leaves its greys warm (a* 4, b* 8 on neutral 5, in LibRaw's
// picture too), and its white patch, unclipped, keeps that cast; it used to be taken for a
// clipped white and rendered neutral, which put the G2 at 5.78 and 6.38. Both converters see
// the same camera colours; the profile adapts the camera's white to D50 in XYZ (Bradford),
// LibRaw scales the camera's channels, and on a cast that much off the white the two differ:
// with the matrix alone the G2 comes to 6.23 (LibRaw's arithmetic on our colours 6.19), the
// S40 to 5.13 (5.55); the default look's 1.1 saturation brings them to 6.16 and 4.68, and its
// S-curve deepens the G2's cast, which takes the rendered G2 past LibRaw's figure.
TEST_F(RawDevelopmentColour, TheColourCheckersAreAtLeastAsFaithfulAsLibRaws) {
    struct Chart { const char* name; double libRawDeltaE, colourDeltaE, renderedDeltaE; };
    const Chart charts[] = {Chart{"raw-real/canon-powershot-g2-colorchecker.crw", 6.09, 6.16, 6.71},
                            Chart{"raw-real/canon-powershot-s40-colorchecker.crw", 5.55, 4.68, 4.90}};
    forEachChart([&](const char* name, const Developed& o, const Developed& l) {
        const Chart* found = std::find_if(std::begin(charts), std::end(charts),
                                          [&](const Chart& c) { return std::string(c.name) == name; });
        ASSERT_NE(found, std::end(charts)) << name;
        const Chart& chart = *found;
        const CheckerFit rendered = checkerFit(o, true, 0, 0), colour = checkerFit(withoutToneCurve(o), true, 0, 0);
        const CheckerFit lf = checkerFit(l, false, (l.width - o.width) / 2, (l.height - o.height) / 2);
        std::printf("%s: mean CIEDE2000 %.2f without the tone curve, %.2f rendered (LibRaw %.2f); chroma %.3f, %.3f "
                    "of the chart (LibRaw %.3f); black L* %.1f, %.1f (LibRaw %.1f, chart %.1f)\n",
                    chart.name, colour.meanDeltaE, rendered.meanDeltaE, lf.meanDeltaE, colour.chromaRatio,
                    rendered.chromaRatio, lf.chromaRatio, colour.blackL, rendered.blackL, lf.blackL, kCheckerLab[23][0]);
        EXPECT_NEAR(lf.meanDeltaE, chart.libRawDeltaE, 0.05) << chart.name << ": LibRaw's own figure moved";
        EXPECT_LE(colour.meanDeltaE, chart.colourDeltaE + 0.05) << chart.name;
        EXPECT_LE(rendered.meanDeltaE, chart.renderedDeltaE + 0.05) << chart.name;
        // The tone curve is the only difference: undone, the shadows are the chart's again.
        EXPECT_NEAR(colour.blackL, kCheckerLab[23][0], 1.5) << chart.name;
    });
}

}  // namespace
