/*
 * Tests the exported functions that work on raw ARGB float buffers: smoothness masks written to
 * alpha, pixel validation and superpixel contours. Helpers build flat images and paint seeded
 * noise into them. Several mask tests put group and patch sizes right at their limits, which pins
 * down the side of each limit that counts as smooth.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <vexa/superpixels/SuperpixelExports.h>

namespace {

// ARGB floats, alpha 0.25 so that written alphas show.
std::vector<float> argb(int w, int h, float grey) {
    std::vector<float> v(size_t(w) * h * 4);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        v[4 * i] = 0.25f;
        v[4 * i + 1] = v[4 * i + 2] = v[4 * i + 3] = grey;
    }
    return v;
}

// Fills the rectangle from (x0, y0) up to but excluding (x1, y1). One random value goes to the
// three colour channels, so the noise is grey, and alpha is kept.
void noiseIn(std::vector<float>& img, int w, int x0, int y0, int x1, int y1, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t i = size_t(y) * w + x;
            img[4 * i + 1] = img[4 * i + 2] = img[4 * i + 3] = u(rng);
        }
}

float alphaAt(const std::vector<float>& img, int w, int x, int y) { return img[4 * (size_t(y) * w + x)]; }

TEST(SmoothGroup, UniformImageIsOneSmoothGroup) {
    auto in = argb(50, 40, 0.5f);
    auto out = argb(50, 40, 0.0f);
    // 50 x 40 is 2000 pixels, exactly the minimum group size, so a group at the limit already
    // counts as smooth.
    _smoothGroup(in.data(), out.data(), 50, 40, 2000, 2000, 0.001f);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(alphaAt(out, 50, x, y), 1.0f);
    EXPECT_EQ(out[1], 0.0f);  // colour untouched
    EXPECT_EQ(in[0], 0.25f);
}

TEST(SmoothGroup, LargeNoisePatchIsNotSmoothSmallIslandIs) {
    const int w = 200, h = 150;
    auto in = argb(w, h, 0.5f);
    noiseIn(in, w, 10, 10, 70, 70, 1);    // 3600 pixels of noise
    noiseIn(in, w, 120, 40, 140, 60, 2);  // 400 pixels
    // The sign of the threshold must not matter. The 3600-pixel patch exceeds 2000 and stays
    // rough, while the 400-pixel island is absorbed as smooth. The patch is checked from two
    // pixels inside its border.
    for (float threshold : {0.001f, -0.001f}) {
        auto out = argb(w, h, 0.0f);
        _smoothGroup(in.data(), out.data(), w, h, 2000, 2000, threshold);
        for (int y = 12; y < 68; ++y)
            for (int x = 12; x < 68; ++x) ASSERT_EQ(alphaAt(out, w, x, y), 0.0f) << threshold << ": " << x << "," << y;
        for (int y = 40; y < 60; ++y)
            for (int x = 120; x < 140; ++x) ASSERT_EQ(alphaAt(out, w, x, y), 1.0f) << threshold << ": " << x << "," << y;
        EXPECT_EQ(alphaAt(out, w, 150, 120), 1.0f);
    }
}

TEST(SmoothGroup, MinimumGroupSizeDecidesForFlatAreas) {
    const int w = 60, h = 20;
    auto in = argb(w, h, 0.2f);
    for (int y = 0; y < h; ++y)
        for (int x = 30; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            in[4 * i + 1] = in[4 * i + 2] = in[4 * i + 3] = 0.8f;
        }
    auto out = argb(w, h, 0.0f);
    // Two flat halves of 600 pixels: too small as groups; together one patch of 1200.
    _smoothGroup(in.data(), out.data(), w, h, 601, 1199, 0.01f);
    EXPECT_EQ(alphaAt(out, w, 5, 5), 0.0f);
    _smoothGroup(in.data(), out.data(), w, h, 600, 1199, 0.01f);
    EXPECT_EQ(alphaAt(out, w, 5, 5), 1.0f);
    // A patch stays rough when it is larger than the limit: 1200 pixels are rough against 1199 but
    // smooth against 1200.
    _smoothGroup(in.data(), out.data(), w, h, 601, 1200, 0.01f);
    EXPECT_EQ(alphaAt(out, w, 5, 5), 1.0f);
}

// One group of 24 million pixels grows from two lists, not from the call stack.
TEST(SmoothGroup, FlatFullFrameNeedsNoDeepRecursion) {
    const int w = 6000, h = 4000;
    std::vector<float> img = argb(w, h, 0.5f);
    // Input and output are the same buffer: alpha is overwritten while the colours must survive.
    _smoothGroup(img.data(), img.data(), w, h, 2000, 2000, 0.001f);
    EXPECT_EQ(img[0], 1.0f);
    EXPECT_EQ(img[img.size() - 4], 1.0f);
    EXPECT_EQ(img[1], 0.5f);
}

TEST(ValidatePixels, OnlyColourNaNCounts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto img = argb(4, 3, 0.5f);
    EXPECT_EQ(_validatePixelsARGBFFFF(img.data(), 4, 3), 1);
    img[4 * 7] = nan;
    EXPECT_EQ(_validatePixelsARGBFFFF(img.data(), 4, 3), 1);
    img[4 * 5 + 2] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(_validatePixelsARGBFFFF(img.data(), 4, 3), 1);
    // This is the blue of the last pixel, so the scan has to reach the end. The NaN stays for the
    // next two calls, which return 1 because their sizes leave no pixels to check.
    img[4 * 11 + 3] = nan;
    EXPECT_EQ(_validatePixelsARGBFFFF(img.data(), 4, 3), 0);
    EXPECT_EQ(_validatePixelsARGBFFFF(img.data(), 0, 3), 1);
    EXPECT_EQ(_validatePixelsARGBFFFF(img.data(), 4, -1), 1);
}

TEST(SlicContours, UniformImageShowsTheSeedGrid) {
    const int w = 100, h = 80;
    auto in = argb(w, h, 0.5f);
    auto out = argb(w, h, 0.0f);
    _slic(in.data(), out.data(), w, h, 2.0f, 0.5f);  // step int(2 * 0.1 * 100) = 20
    int white = 0, black = 0, grey = 0;
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        ASSERT_EQ(out[4 * i], 0.25f);
        const float r = out[4 * i + 1];
        ASSERT_EQ(r, out[4 * i + 2]);
        // The input's 0.5 is quantised to 127 of 255. The sum checked below shows that nothing but
        // this grey and the contours' white and black is drawn.
        white += r == 1.0f, black += r == 0.0f, grey += r == 127.0f / 255.0f;
    }
    EXPECT_GT(white, 0);
    EXPECT_GT(black, 0);
    EXPECT_EQ(white + black + grey, w * h);
    EXPECT_GT(grey, w * h / 2);

    auto again = argb(w, h, 0.0f);
    _slic(in.data(), again.data(), w, h, 2.0f, 3.0f);
    EXPECT_EQ(out, again);
    // A step below one pixel or beyond the image still draws something sound.
    for (float size : {0.0f, -1.0f, 50.0f}) _slic(in.data(), again.data(), w, h, size, 0.5f);
}

}  // namespace
