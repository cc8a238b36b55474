/*
 * Checks image kernels against results worked out in the tests: hand-made pixels, a uniform gain,
 * a guided base and a brute-force median. Inputs are small and computed by formula, so each run
 * sees the same data. argbImage supplies interleaved pixels with alpha first, while the RGB
 * variants get three floats per pixel. The guided filter serves as a reference both for the detail
 * adjustment and for predicting which pixel decides the highlight estimate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/HighlightDetailKernels.h>

namespace {

// Alpha is 0.5 throughout and colour lies between 0.3 * peak and peak. The multipliers 3, 4 and 5
// share no factor with 17, so each channel walks the 17 levels in its own order; pixel 0 has all
// three at 0.3 * peak.
std::vector<float> argbImage(int w, int h, float peak) {
    std::vector<float> v(size_t(w) * h * 4);
    for (int i = 0; i < w * h; ++i) {
        v[size_t(i) * 4] = 0.5f;
        for (int c = 1; c < 4; ++c) v[size_t(i) * 4 + c] = peak * (0.3f + 0.7f * float((i * (c + 2)) % 17) / 16.0f);
    }
    return v;
}

}  // namespace

TEST(HighlightDetailKernels, HighlightsEstimate) {
    // A peak of 0.99 keeps all colour below 1, so the estimate has to be exactly 0, as it has to
    // be for a height of 0.
    const auto dark = argbImage(16, 12, 0.99f);
    EXPECT_EQ(LGFX_HighlightsEstimate(dark.data(), 16, 12, 1.0f), 0.0f);
    EXPECT_EQ(LGFX_HighlightsEstimate(dark.data(), 16, 0, 1.0f), 0.0f);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_NEAR(LGFX_HighlightsEstimate(white, 1, 1, 1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(LGFX_HighlightsEstimateRGB(white, 1, 1, 1.0f), 0.0f, 1e-6f);
    // Over-white pixels give a finite estimate; channels at or beyond 2 never make it NaN.
    std::vector<float> hot(8 * 8 * 3, 0.2f);
    hot[3 * 10] = 1.3f;
    const float e = LGFX_HighlightsEstimateRGB(hot.data(), 8, 8, 1.0f);
    EXPECT_TRUE(std::isfinite(e));
    // The tie test below writes the estimate with log(1 / (2 - peak)), which has no finite value
    // at a peak of 2 and no real one beyond it.
    hot[3 * 20] = 2.5f;
    hot[3 * 30 + 1] = 2.0f;
    EXPECT_TRUE(std::isfinite(LGFX_HighlightsEstimateRGB(hot.data(), 8, 8, 1.0f)));
}

TEST(HighlightDetailKernels, FastApplyingCarriesTheReducedEffect) {
    const int w = 9, h = 5;
    const auto src = argbImage(w, h, 0.8f);
    std::vector<float> dst(src.size(), 0.0f);
    int seenW = 0, seenH = 0;
    // This callback only records the reduced size, 9 x 5 halved and rounded down to 4 x 2. Writing
    // nothing must count as no effect, so dst has to match src.
    LGFX_FastApplying(src.data(), dst.data(), w, h, [&](float*, float*, int rw, int rh) { seenW = rw; seenH = rh; });
    EXPECT_EQ(seenW, 4);
    EXPECT_EQ(seenH, 2);
    for (size_t i = 0; i < src.size(); ++i) ASSERT_NEAR(dst[i], src[i], 1e-3f) << i;
    // A uniform gain on the reduced image is a uniform gain at full size, also in place.
    auto inPlace = src;
    // Alpha is scaled and compared along with colour, 0.5 becoming 0.25.
    LGFX_FastApplying(inPlace.data(), inPlace.data(), w, h, [](float* s, float* d, int rw, int rh) {
        for (int i = 0; i < rw * rh * 4; ++i) d[i] = s[i] * 0.5f;
    });
    for (size_t i = 0; i < src.size(); ++i) ASSERT_NEAR(inPlace[i], src[i] * 0.5f, 1e-3f) << i;
    // Too small to halve: the operation runs at full size.
    std::vector<float> one = {1, 2, 3, 4}, out(4);
    // The match is exact, which leaves no room for any resampling of the single pixel.
    LGFX_FastApplying(one.data(), out.data(), 1, 1, [](float* s, float* d, int, int) { for (int i = 0; i < 4; ++i) d[i] = s[i] + 1; });
    EXPECT_EQ(out, (std::vector<float>{2, 3, 4, 5}));
}

TEST(HighlightDetailKernels, DetailsAroundGuidedBase) {
    const int w = 24, h = 16;
    std::vector<float> plane(size_t(w) * h);
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = 0.3f + 0.2f * std::sin(float(i) * 0.37f);
    auto same = plane;
    applyDetailsGray(same.data(), w, h, 0.0f, 0.3f, 0.5f);
    for (size_t i = 0; i < plane.size(); ++i) EXPECT_NEAR(same[i], plane[i], 1e-6f);
    std::vector<float> base(plane.size());
    // With an amount of -1 the detail vanishes and this base is left. The 3.0 and 0.05 here belong
    // to the 0.3 and 0.5 given to applyDetailsGray, so change them together.
    zaze_guided_filter_gray(plane.data(), base.data(), w, h, 3.0f, 0.05f);
    auto flat = plane;
    applyDetailsGray(flat.data(), w, h, -1.0f, 0.3f, 0.5f);
    for (size_t i = 0; i < plane.size(); ++i) EXPECT_NEAR(flat[i], base[i], 1e-6f);
}

TEST(HighlightDetailKernels, TimeFollowsTheClock) {
    // Bracketed by readings of the same (wall) clock, so no bound depends on how long the
    // machine takes between the calls.
    using namespace std::chrono;
    const auto msNow = [] {
        return double(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
    };
    const double before = msNow();
    const double t = getTimeMS();
    const double after = msNow();
    EXPECT_GE(t, before - 1.0);
    EXPECT_LE(t, after + 1.0);
}

TEST(HighlightDetailKernels, MedianFilter8) {
    const int w = 9, h = 7;
    std::vector<unsigned char> src(size_t(w) * h), dst(src.size(), 0);
    // 251 is prime and there are only 63 pixels, so all the values differ and a wrongly chosen
    // neighbour shows up.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>((i * 37) % 251);
    LGFX_MedianFilter8(dst.data(), src.data(), w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Clamped coordinates repeat border pixels, so the window holds nine values even at a
            // corner, where pixel (0, 0) counts four times.
            std::vector<unsigned char> win;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i)
                    win.push_back(src[size_t(std::clamp(y + j, 0, h - 1)) * w + size_t(std::clamp(x + i, 0, w - 1))]);
            std::nth_element(win.begin(), win.begin() + 4, win.end());
            ASSERT_EQ(dst[size_t(y) * w + x], win[4]) << x << "," << y;
        }
    std::vector<unsigned char> untouched(src.size(), 9);
    testing::internal::CaptureStderr();
    // A width of 2^40 must be refused before any pixel is touched: the buffers hold 63 bytes. The
    // refusal is reported on stderr and the output keeps its 9s.
    LGFX_MedianFilter8(untouched.data(), src.data(), uint64_t(1) << 40, h, 1);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(untouched, std::vector<unsigned char>(src.size(), 9));
}

TEST(HighlightDetailKernels, HighlightTieGoesToTheLaterPixel) {
    const int w = 16, h = 16;
    std::vector<float> rgb(size_t(w) * h * 3, 0.98f);  // bright, so candidates stay at or below 1
    auto set = [&](int x, int y, float r, float g, float b) {
        float* p = rgb.data() + (size_t(y) * w + x) * 3;
        p[0] = r, p[1] = g, p[2] = b;
    };
    set(1, 1, 1.1f, 1.0f, 1.05f);    // earlier in the scan
    set(14, 14, 1.1f, 1.06f, 1.08f); // same peak, later, brighter around
    // V is 0.51 on the background, 0.5 at (1, 1) and 0.47 at (14, 14); S is its guided smoothing
    // with a radius of 0.0225 * 16 = 0.36.
    std::vector<float> V(size_t(w) * h), S(V.size());
    for (size_t i = 0; i < V.size(); ++i)
        V[i] = 1.0f - std::min({rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]}) / 2.0f;
    const float amount = 1.0f;
    zaze_guided_filter_gray_fast(V.data(), S.data(), w, h, amount * 0.0225f * float(w), 0.04f);
    auto candidate = [&](size_t i) {
        const float s = S[i];
        return (1.0f - (std::log(1.0f / (2.0f - 1.1f)) / std::log(s) + (1.0f - s)) / (1.0f - s)) * 1.5384616f;
    };
    const float later = candidate(14 * 16 + 14), earlier = candidate(1 * 16 + 1);
    // The gap is ten times the tolerance of the last check, so the earlier pixel's value cannot
    // pass for the later one's.
    ASSERT_GT(std::fabs(later - earlier), 1e-4f);
    ASSERT_LE(later, 1.0f);
    ASSERT_LE(earlier, 1.0f);
    EXPECT_NEAR(LGFX_HighlightsEstimateRGB(rgb.data(), w, h, amount), later, 1e-5f);
}
