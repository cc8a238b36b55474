/*
 * Holds hueSector to the hue and value of Rgb2Hsv with exact equality, and sectorColour to being
 * its inverse. Random colours, some negative or above 1, cover the round trip; chosen hues cover
 * wrapping and non-finite input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/HueSector.h>

using namespace vexa;

namespace {

TEST(HueSector, SharesTheHsvHueAndRoundTrips) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-0.5f, 2.0f);
    for (int n = 0; n < 20000; ++n) {
        const float r = d(rng), g = d(rng), b = d(rng);
        float mx, mn, h, s, v;
        const float sector = hueSector(r, g, b, mx, mn);
        Rgb2Hsv(&h, &s, &v, r, g, b);
        ASSERT_EQ(sector * 60.0f, h) << r << ' ' << g << ' ' << b;
        ASSERT_EQ(mx, v);
        // Saturation divides by the maximum, so colours whose maximum is zero or negative have no
        // round trip to test.
        if (mx <= 0.0f) continue;
        const PixelRGB<float> back = sectorColour(sector, (mx - mn) / mx, mx);
        EXPECT_NEAR(back.r, r, 1e-5f);
        EXPECT_NEAR(back.g, g, 1e-5f);
        EXPECT_NEAR(back.b, b, 1e-5f);
    }
}

TEST(HueSector, HuesOutsideTheSectorsWrapAndNonFiniteHuesCountAsRed) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const PixelRGB<float> red = sectorColour(0.0f, 1.0f, 1.0f);
    EXPECT_EQ(red.r, 1.0f);
    EXPECT_EQ(red.g, 0.0f);
    EXPECT_EQ(red.b, 0.0f);
    // 6 and 12 are whole turns of six sectors, so they land on red as well.
    for (float h : {inf, -inf, nan, 6.0f, -6.0f, 12.0f}) {
        const PixelRGB<float> c = sectorColour(h, 1.0f, 1.0f);
        EXPECT_EQ(c.r, red.r) << h;
        EXPECT_EQ(c.g, red.g) << h;
        EXPECT_EQ(c.b, red.b) << h;
    }
    // 7.5 is one turn past 1.5.
    const PixelRGB<float> yellowish = sectorColour(7.5f, 1.0f, 1.0f), same = sectorColour(1.5f, 1.0f, 1.0f);
    EXPECT_EQ(yellowish.r, same.r);
    EXPECT_EQ(yellowish.g, same.g);
    float mx, mn;
    EXPECT_TRUE(std::isfinite(hueSector(nan, 0.5f, 0.2f, mx, mn)));
    EXPECT_EQ(hueSector(0.3f, 0.3f, 0.3f, mx, mn), 0.0f);  // grey
}

}  // namespace
