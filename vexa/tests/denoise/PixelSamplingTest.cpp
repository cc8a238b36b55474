/*
 * Checks the pixel helpers against small hand-computed values: blending one pixel over another,
 * bilinear reads from an image, and conversion from RGB to HSV. The blend and HSV tests walk
 * tables of inputs and expected results. The sampler test builds a small picture whose pixels
 * encode their own coordinates, so a sampled colour tells which position was read. The tests share
 * no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <vexa/denoise/PixelSampling.h>

using vexa::PixelARGB;
using vexa::PixelRGB;
using RGB = PixelRGB<float>;

TEST(PixelSampling, BlendModes) {
    struct Case { int mode; float base, blend, opacity, want; };
    const Case cases[] = {
        {3, 0.25f, 0.5f, 1, 0.25f}, {3, 0.75f, 0.5f, 1, 0.75f},          // overlay tests the base
        {4, 0.5f, 0.4f, 1, 0.2f}, {2, 0.5f, 0.4f, 1, 0.2f}, {7, 0.5f, 0.4f, 1, 0.2f},  // multiply
        {0, 0.2f, 0.6f, 1, 0.4f}, {0, 0.2f, 0.6f, 0.5f, 0.3f},           // average
        {5, 0.5f, 0.5f, 1, 0.75f},                                        // screen
        {1, 0.25f, 0.25f, 1, 2 * 0.25f * 0.25f + 0.0625f * 0.5f},         // soft light, dark blend
        {1, 0.25f, 0.75f, 1, 2 * 0.25f * 0.25f + 0.5f * 0.5f},            // soft light, light blend
        {1, 0.0f, 0.75f, 1, 0.0f},                                        // sqrt(0) = 0
        {5, 0.5f, 0.5f, 2, 1.0f},                                         // opacity not clamped
    };
    for (const Case& c : cases) {
        // The expected mix is base + opacity * (blended - base): averaging 0.2 and 0.6 at opacity
        // 0.5 gives 0.2 + 0.5 * (0.4 - 0.2) = 0.3.
        const RGB out = LG_Blend_Pixel({c.base, c.base, c.base}, {c.blend, c.blend, c.blend}, c.opacity, LGBlendMode(c.mode));
        EXPECT_NEAR(out.g, c.want, 1e-6f) << "mode " << c.mode << " base " << c.base;
    }
    // At opacity 0 the base must come back whatever the mode, including 9, which the table leaves
    // out.
    for (int mode : {0, 1, 2, 3, 4, 5, 9}) {
        const RGB base{0.3f, 0.6f, 0.9f};
        EXPECT_EQ(LG_Blend_Pixel(base, {0.8f, 0.1f, 0.5f}, 0.0f, LGBlendMode(mode)), base) << mode;
    }
}

TEST(PixelSampling, BilinearSamplers) {
    const int w = 4, h = 3;
    std::vector<RGB> img(w * h);
    std::vector<PixelARGB<float>> argb(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Channels are linear in x and y, so interpolation returns the fractional position
            // itself.
            img[y * w + x] = {float(x), float(y), float(x + 10 * y)};
            argb[y * w + x] = {1.0f, float(x), float(y), float(x + 10 * y)};
        }
    EXPECT_EQ(getPixelBilinear(1, 1, w, h, img.data()), img.back());
    EXPECT_EQ(getPixelBilinear(0, 0, w, h, img.data()), img.front());
    EXPECT_EQ(getPixelBilinear(1.0001f, 0.5f, w, h, img.data()), (RGB{0, 0, 0}));
    // NaN fails every ordered comparison, so testing only for x < 0 or x > 1 would let it through.
    EXPECT_EQ(getPixelBilinear(NAN, 0.5f, w, h, img.data()), (RGB{0, 0, 0}));
    const RGB mid = getPixelBilinear(0.5f, 0.5f, w, h, img.data());  // (1.5, 1)
    EXPECT_FLOAT_EQ(mid.r, 1.5f);
    EXPECT_FLOAT_EQ(mid.g, 1.0f);

    // Scaled by the width: x = 1 on 4 columns samples columns 2 and 3 with fx = 2.
    const RGB f = getPixelBilinearF(1.0f, 0.0f, w, h, img.data());
    // Extrapolated from the two columns: 2 + 2 * (3 - 2) = 4.
    EXPECT_FLOAT_EQ(f.r, 4.0f);
    const RGB g = getPixelBilinearF(0.25f, 1.0f / 3.0f, w, h, img.data());  // column 1, row 1
    EXPECT_FLOAT_EQ(g.r, 1.0f);
    EXPECT_FLOAT_EQ(g.g, 1.0f);
    // Scaled by width - 1: x = 1 lands on the last column with fx = 1.
    const PixelARGB<float> a = getPixelBilinearF(1.0f, 1.0f, w, h, argb.data());
    EXPECT_EQ(a, argb.back());
    // Far outside, indices stay inside the image: extrapolation, never a stray read.
    EXPECT_FLOAT_EQ(getPixelBilinearF(-2.0f, 0.0f, w, h, img.data()).r, -8.0f);
    // One column leaves no neighbour to interpolate with, so the result is zero.
    EXPECT_EQ(getPixelBilinearF(0.5f, 0.5f, 1, 5, img.data()), (RGB{0, 0, 0}));
}

TEST(PixelSampling, FastHsv) {
    struct Case { RGB in; RGB want; };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 1}},           {{1, 1, 0}, {1.0f / 6, 1, 1}}, {{0, 1, 0}, {1.0f / 3, 1, 1}},
        {{0, 0, 1}, {2.0f / 3, 1, 1}},    {{1, 0, 1}, {5.0f / 6, 1, 1}}, {{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
        {{0.2f, 0.4f, 0.8f}, {0.6111111f, 0.75f, 0.8f}},
    };
    for (const Case& c : cases) {
        // Hue comes back in r as a fraction of a turn, saturation in g, value in b. {0.2, 0.4,
        // 0.8} spreads over 0.6, so hue is (4 + (0.2 - 0.4) / 0.6) / 6 = 0.611 and saturation 0.6
        // / 0.8 = 0.75. Grey has no spread and must give 0 for both.
        const RGB hsv = rgb2hsvF_n(c.in);
        EXPECT_NEAR(hsv.r, c.want.r, 1e-6f) << c.in.r << c.in.g << c.in.b;
        EXPECT_NEAR(hsv.g, c.want.g, 1e-6f);
        EXPECT_NEAR(hsv.b, c.want.b, 1e-6f);
    }
}
