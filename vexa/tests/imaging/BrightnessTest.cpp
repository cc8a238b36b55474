/*
 * Tests the brightness curve on packed RGB and ARGB floats, applied either to each channel or to
 * the lightness of the pixel. Most cases go through rgbOnce, which processes a single pixel and
 * watches for writes past its end. Fixed points, values above 1, empty sizes and in-place use are
 * covered beside the curve itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <vexa/imaging/Brightness.h>

namespace {

std::vector<float> rgbOnce(float r, float g, float b, float amount, bool lightness) {
    // The fourth element is a guard: -9 must survive the call, and it is removed before the result
    // is returned.
    std::vector<float> src = {r, g, b}, dst = {-1, -1, -1, -9};
    zaze_brightness_rgb(src.data(), dst.data(), 1, 1, amount, lightness);
    EXPECT_EQ(dst[3], -9.0f);  // exactly three floats per pixel
    dst.resize(3);
    return dst;
}

}  // namespace

TEST(Brightness, ChannelCurveValues) {
    struct Case { float c, amount, want; };
    // With k = 1 - 0.7 * |amount| the curve is 1 - (1 - c)^(1/k) when brightening and 1 - (1 -
    // c)^k when darkening. For 0.5 and full amount k is 0.3, giving 0.9008 and 0.1877. 0 and 1
    // stay fixed, and 1.5 passes through unchanged, as a negative base would make the power NaN.
    const Case cases[] = {{0.5f, 1.0f, 1.0f - std::pow(0.5f, 1.0f / 0.3f)}, {0.5f, -1.0f, 1.0f - std::pow(0.5f, 0.3f)},
                          {0.3f, 0.0f, 0.3f}, {1.5f, 1.0f, 1.5f}, {0.0f, 0.7f, 0.0f}, {1.0f, -0.7f, 1.0f}};
    for (const Case& c : cases) {
        const auto out = rgbOnce(c.c, c.c, c.c, c.amount, false);
        for (float v : out) EXPECT_NEAR(v, c.want, 1e-6f) << c.c << " " << c.amount;
    }
    EXPECT_NEAR(rgbOnce(0.5f, 0.5f, 0.5f, 1.0f, false)[0], 0.9008f, 1e-4f);
    EXPECT_NEAR(rgbOnce(0.5f, 0.5f, 0.5f, -1.0f, false)[0], 0.1877f, 1e-4f);
}

TEST(Brightness, LightnessKeepsHueAndCarriesExcess) {
    for (float amount : {-0.8f, 0.0f, 0.5f, 1.0f}) {
        for (const auto& px : std::vector<std::vector<float>>{{0, 0, 0}, {1, 1, 1}}) {
            const auto out = rgbOnce(px[0], px[1], px[2], amount, true);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[size_t(k)], px[size_t(k)], 1e-5f) << amount;
        }
        // 1.5 enters the curve as 1 and gets its 0.5 back.
        const auto hot = rgbOnce(1.5f, 1.0f, 1.0f, amount, true);
        EXPECT_NEAR(hot[0], 1.5f, 1e-5f);
    }
    // Grey stays grey and follows the curve on its lightness.
    const auto grey = rgbOnce(0.5f, 0.5f, 0.5f, 0.5f, true);
    // For amount 0.5 k is 0.65, so grey 0.5 rises to about 0.656 in the three channels alike.
    const float k = 1.0f - 0.7f * 0.5f;
    for (float v : grey) EXPECT_NEAR(v, 1.0f - std::pow(0.5f, 1.0f / k), 1e-4f);
    EXPECT_NEAR(rgbOnce(0.3f, 0.3f, 0.3f, 0.0f, true)[0], 0.3f, 1e-5f);
}

TEST(Brightness, ArgbAlphaAndEmptySizes) {
    // Alpha comes first in each group of four. It enters as 0.25 and must leave as 1 in both
    // modes, so input alpha is not preserved.
    alignas(16) float argb[8] = {0.25f, 0.2f, 0.4f, 0.6f, 0.25f, 1.0f, 0.0f, 0.0f};
    for (bool lightness : {true, false}) {
        alignas(16) float out[8] = {};
        zaze_brightness_argb(argb, out, 2, 1, 0.3f, lightness);
        EXPECT_EQ(out[0], 1.0f);
        EXPECT_EQ(out[4], 1.0f);
    }
    float dst[4] = {7, 7, 7, 7};
    // A zero or negative width or height means no pixels, and the destination must keep its
    // sevens.
    zaze_brightness_argb(argb, dst, 1, 0, 0.3f, false);
    zaze_brightness_argb(argb, dst, 0, 1, 0.3f, true);
    zaze_brightness_argb(argb, dst, 1, -3, 0.3f, true);
    for (float v : dst) EXPECT_EQ(v, 7.0f);
    // In place.
    zaze_brightness_argb(argb, argb, 2, 1, -1.0f, false);
    EXPECT_NEAR(argb[1], 1.0f - std::pow(0.8f, 0.3f), 1e-6f);
}
