#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <vexa/demosaic/RawChromaticAberration.h>

namespace {

// Red top-left: 0 red, 1 green, 2 blue.
int rggb(int row, int col) { return (row & 1) == 0 ? ((col & 1) == 0 ? 0 : 1) : ((col & 1) == 0 ? 1 : 2); }

// Texture at every scale a lens blurs to, sampled analytically so a scaled copy is exact.
float scene(double x, double y) {
    return float(0.45 + 0.2 * std::sin(0.31 * x + 0.9 * std::sin(0.023 * y)) * std::cos(0.27 * y + 0.7 * std::sin(0.019 * x)) +
                 0.15 * std::sin(0.043 * x + 0.051 * y));
}

// Red and blue drawn from the scene scaled about the centre by 1 + k and 1 - k.
std::vector<float> aberrated(int w, int h, double k, bool ideal) {
    std::vector<float> plane(size_t(w) * h);
    const double cx = w / 2.0, cy = h / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = rggb(y, x);
            const double s = ideal || c == 1 ? 1.0 : (c == 0 ? 1.0 + k : 1.0 - k);
            plane[size_t(y) * w + x] = 40000.0f * scene(cx + (x - cx) * s, cy + (y - cy) * s);
        }
    return plane;
}

double redBlueError(const std::vector<float>& a, const std::vector<float>& b, int w, int h) {
    double se = 0;
    size_t n = 0;
    for (int y = 16; y < h - 16; ++y)
        for (int x = 16; x < w - 16; ++x)
            if (rggb(y, x) != 1) {
                const double d = a[size_t(y) * w + x] - b[size_t(y) * w + x];
                se += d * d, ++n;
            }
    return std::sqrt(se / double(n));
}

void expectGreenUnchanged(const std::vector<float>& before, const std::vector<float>& after, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rggb(y, x) == 1) {
                ASSERT_EQ(before[size_t(y) * w + x], after[size_t(y) * w + x]) << x << "," << y;
            }
}

}  // namespace

TEST(RawChromaticAberration, RefusalsLeaveThePlaneBitForBit) {
    const int w = 300, h = 260;
    const std::vector<float> uniform(size_t(w) * h, 20000.0f);
    {
        // A fourth filter colour in the top-left block.
        std::vector<float> plane = uniform;
        testing::internal::CaptureStderr();
        vexa::CA_correct_RT(true, 0, 0, 8, plane.data(), w, h, [](int r, int c) { return (r & 1) && (c & 1) ? 3 : 1; });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "CA correction supports only RGB Colour filter arrays\n");
        EXPECT_EQ(std::memcmp(plane.data(), uniform.data(), plane.size() * sizeof(float)), 0);
    }
    {
        // Nothing to measure on a uniform plane: both directions report and nothing moves.
        std::vector<float> plane = uniform;
        testing::internal::CaptureStderr();
        vexa::CA_correct_RT(true, 0, 0, 8, plane.data(), w, h, rggb);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "blockdenom vanishes \nblockdenom vanishes \n");
        EXPECT_EQ(std::memcmp(plane.data(), uniform.data(), plane.size() * sizeof(float)), 0);
    }
    // Planes the border mirror cannot serve, in both modes.
    for (auto [pw, ph] : {std::pair{16, 100}, std::pair{100, 16}, std::pair{3, 3}}) {
        std::vector<float> plane(size_t(pw) * ph);
        for (size_t i = 0; i < plane.size(); ++i) plane[i] = float(i * 37 % 5000);
        const std::vector<float> before = plane;
        vexa::CA_correct_RT(true, 0, 0, 8, plane.data(), pw, ph, rggb);
        vexa::CA_correct(1.5, -1.5, plane.data(), pw, ph, rggb);
        EXPECT_EQ(plane, before) << pw << "x" << ph;
    }
    EXPECT_THROW(vexa::CA_correct(0, 0, std::vector<float>(400).data(), 20, 20, {}), std::bad_function_call);
}

TEST(RawChromaticAberration, AutomaticModeShrinksLateralAberration) {
    const int w = 620, h = 540;
    const std::vector<float> ideal = aberrated(w, h, 0.0, true);
    std::vector<float> plane = aberrated(w, h, 0.004, false);
    const std::vector<float> before = plane;
    const double errorBefore = redBlueError(before, ideal, w, h);
    vexa::CA_correct_RT(true, 0, 0, 8, plane.data(), w, h, rggb);
    expectGreenUnchanged(before, plane, w, h);
    const double errorAfter = redBlueError(plane, ideal, w, h);
    EXPECT_LT(errorAfter, 0.6 * errorBefore) << errorBefore << " -> " << errorAfter;
}

TEST(RawChromaticAberration, ManualModeAmountsAndOddSizes) {
    // Amounts 0 keep every positive red and blue value; large amounts stay inside the tiles
    // (shifts are clamped) and never touch green; odd widths leave the padded column alone.
    for (auto [w, h] : {std::pair{300, 260}, std::pair{301, 227}, std::pair{117, 113}}) {
        // Integer sensor values survive the scaling into the tiles and back exactly.
        std::vector<float> plane = aberrated(w, h, 0.003, false);
        for (float& v : plane) v = std::round(v);
        const std::vector<float> before = plane;
        vexa::CA_correct(0.0, 0.0, plane.data(), w, h, rggb);
        EXPECT_EQ(plane, before) << w << "x" << h;
        for (double amount : {2.0, 50.0, -50.0}) {
            plane = before;
            vexa::CA_correct_RT(false, amount, -amount, 0, plane.data(), w, h, rggb);
            expectGreenUnchanged(before, plane, w, h);
            for (float v : plane) ASSERT_TRUE(std::isfinite(v));
        }
    }
    // A manual shift of the right sign lowers the aberration as the automatic one does.
    const int w = 620, h = 540;
    const std::vector<float> ideal = aberrated(w, h, 0.0, true);
    std::vector<float> best;
    double bestError = redBlueError(aberrated(w, h, 0.004, false), ideal, w, h);
    const double start = bestError;
    for (double amount : {-1.2, 1.2}) {
        std::vector<float> plane = aberrated(w, h, 0.004, false);
        vexa::CA_correct(amount, -amount, plane.data(), w, h, rggb);
        bestError = std::min(bestError, redBlueError(plane, ideal, w, h));
    }
    EXPECT_LT(bestError, 0.8 * start);
}
