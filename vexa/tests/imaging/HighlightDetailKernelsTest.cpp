#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/HighlightDetailKernels.h>

namespace {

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
    hot[3 * 20] = 2.5f;
    hot[3 * 30 + 1] = 2.0f;
    EXPECT_TRUE(std::isfinite(LGFX_HighlightsEstimateRGB(hot.data(), 8, 8, 1.0f)));
}

TEST(HighlightDetailKernels, FastApplyingCarriesTheReducedEffect) {
    const int w = 9, h = 5;
    const auto src = argbImage(w, h, 0.8f);
    std::vector<float> dst(src.size(), 0.0f);
    int seenW = 0, seenH = 0;
    LGFX_FastApplying(src.data(), dst.data(), w, h, [&](float*, float*, int rw, int rh) { seenW = rw; seenH = rh; });
    EXPECT_EQ(seenW, 4);
    EXPECT_EQ(seenH, 2);
    for (size_t i = 0; i < src.size(); ++i) ASSERT_NEAR(dst[i], src[i], 1e-3f) << i;
    // A uniform gain on the reduced image is a uniform gain at full size, also in place.
    auto inPlace = src;
    LGFX_FastApplying(inPlace.data(), inPlace.data(), w, h, [](float* s, float* d, int rw, int rh) {
        for (int i = 0; i < rw * rh * 4; ++i) d[i] = s[i] * 0.5f;
    });
    for (size_t i = 0; i < src.size(); ++i) ASSERT_NEAR(inPlace[i], src[i] * 0.5f, 1e-3f) << i;
    // Too small to halve: the operation runs at full size.
    std::vector<float> one = {1, 2, 3, 4}, out(4);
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
    zaze_guided_filter_gray(plane.data(), base.data(), w, h, 3.0f, 0.05f);
    auto flat = plane;
    applyDetailsGray(flat.data(), w, h, -1.0f, 0.3f, 0.5f);
    for (size_t i = 0; i < plane.size(); ++i) EXPECT_NEAR(flat[i], base[i], 1e-6f);
}

TEST(HighlightDetailKernels, TimeFollowsTheClock) {
    const double t0 = getTimeMS();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double dt = getTimeMS() - t0;
    EXPECT_GE(dt, 9.0);
    EXPECT_LT(dt, 5000.0);
}
