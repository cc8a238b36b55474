/*
 * Pins the tone and blur kernels to tabulated numbers, neutral settings that must give the source
 * back, and slow reference computations. Most inputs come from rgbRamp or a short formula. Several
 * tests run one kernel along two routes, such as in place and separate, copying and consuming, or
 * whole plane and single rows, and demand identical floats, so a change to one route has to be
 * made in the other too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <algorithm>
#include <utility>

#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/LegacyBlur.h>
#include <vexa/imaging/LegacyTone.h>

using vexa::PixelRGB;
using namespace vexa::legacy;

namespace {

// Red grows with x and green with y, both staying below 1, while blue cycles through 0, 0.5 and 1
// along the diagonals. No channel exceeds 1, which the glow test relies on.
std::vector<PixelRGB<float>> rgbRamp(int w, int h) {
    std::vector<PixelRGB<float>> v(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[size_t(y) * w + x] = {float(x) / float(w), float(y) / float(h), 0.5f * float((x + y) % 3)};
    return v;
}

TEST(LegacyTone, BlackBodyRowsAndLookupEnds) {
    struct Case { float kelvin, r, g, b; };
    // 1950 and 2099 expect the same colour: temperatures below 2000 take the first row, and others
    // round down to a multiple of 100. 50000 lies past the last row the loop below visits.
    const Case cases[] = {{1950, 1, 0.2647f, 0.0100f}, {2099, 1, 0.2647f, 0.0100f}, {6550, 1, 0.9436f, 0.9621f},
                          {50000, 0.3563f, 0.4745f, 1}, {5400, 1, 0.8437f, 0.7032f}, {6700, 0.9937f, 0.9526f, 1},
                          {10000, 0.6268f, 0.7039f, 1}};
    for (const Case& c : cases) {
        float r, g, b;
        getBlackBodyColorR(&r, &g, &b, c.kelvin);
        EXPECT_FLOAT_EQ(r, c.r) << c.kelvin;
        EXPECT_FLOAT_EQ(g, c.g) << c.kelvin;
        EXPECT_FLOAT_EQ(b, c.b) << c.kelvin;
    }
    // Every row: brightest channel 1, red until 6600 K, blue from 6700 K.
    for (float k = 2000; k <= 40000; k += 100) {
        float r, g, b;
        // The extra 1 puts the request just inside the row that starts at k, clear of its
        // boundary.
        getBlackBodyColorR(&r, &g, &b, k + 1);
        EXPECT_EQ(k <= 6600 ? r : b, 1.0f) << k;
        EXPECT_LE(g, 1.0f);
    }
}

TEST(LegacyTone, ColourTemperatureMultipliers) {
    const auto src = rgbRamp(7, 5);
    auto dst = src;
    // 5400 K at full strength is neutral, and the call works in place.
    LGFX_ColorTemperatureF(dst.data(), dst.data(), 7, 5, 5400, 1);
    for (size_t i = 0; i < src.size(); ++i) {
        EXPECT_NEAR(dst[i].g, src[i].g, 1e-6f);
        EXPECT_NEAR(dst[i].b, src[i].b, 1e-6f);
    }
    const PixelRGB<float> one{1, 1, 1};
    PixelRGB<float> out;
    // The multipliers are the 6500 K row divided by the 5400 K row checked above: 0.9436 / 0.8437
    // = 1.1184 for green and 0.9621 / 0.7032 = 1.3682 for blue.
    LGFX_ColorTemperatureF(&out, &one, 1, 1, 6500, 1);
    EXPECT_NEAR(out.r, 1.0f, 1e-6f);
    EXPECT_NEAR(out.g, 1.1184f, 1e-4f);
    EXPECT_NEAR(out.b, 1.3682f, 1e-4f);
}

TEST(LegacyTone, WarmthCoefficients) {
    struct Case { float warmth, r, b, tol; };
    for (const Case c : {Case{0, 1, 1, 1e-5f}, Case{-1, 0.580f, 4.926f, 2e-3f}, Case{1, 1.094f, 0.412f, 2e-3f}}) {
        float k[3];
        LGFX_WarmthToRGBTransformCoeff(c.warmth, k);
        EXPECT_NEAR(k[0], c.r, c.tol) << c.warmth;
        EXPECT_EQ(k[1], 1.0f);
        // Blue's tolerance is relative because its coefficient varies widely: at warmth -1 it is
        // 2e-3 * 4.926, or about 0.01.
        EXPECT_NEAR(k[2], c.b, c.tol * c.b) << c.warmth;
    }
}

TEST(LegacyTone, BlackWhiteClippingNeutralSettings) {
    auto src = rgbRamp(16, 8);
    src[0] = {0, 0, 0};
    std::vector<PixelRGB<float>> a(src.size()), b(src.size());
    LGFX_BlackWhiteClipping(a.data(), src.data(), 16, 8, 0, 0, 0.5f, true);
    for (size_t i = 0; i < src.size(); ++i) {
        const float y = 0.299f * src[i].r + 0.587f * src[i].g + 0.114f * src[i].b;
        // Neutral settings are held to the source only for luma above 0.05 and up to 1; pixels
        // outside that range are not compared.
        if (y > 0.05f && y <= 1.0f) { EXPECT_NEAR(a[i].g, src[i].g, 2e-3f) << i; }
    }
    EXPECT_NEAR(a[0].r, 0.0f, 1e-9f);
    // Keep saturation only acts on negative blacks.
    LGFX_BlackWhiteClipping(a.data(), src.data(), 16, 8, 0.4f, 0.3f, 0.5f, true);
    LGFX_BlackWhiteClipping(b.data(), src.data(), 16, 8, 0.4f, 0.3f, 0.5f, false);
    for (size_t i = 0; i < src.size(); ++i) EXPECT_EQ(a[i], b[i]);
}

TEST(LegacyTone, ClipAndUnclipHighlights) {
    // Clipping and unclipping at 1.0 restores the 1.5 but turns the negative blue into 0, so the
    // pair gives back only non-negative channels.
    PixelRGB<float> img{1.5f, 0.5f, -0.2f}, excess;
    LGFX_ClipHighlights(&img, &excess, 1, 1, 1.0f);
    LGFX_UnclipHighlights(&img, &excess, 1, 1, 1.0f);
    EXPECT_EQ(img, (PixelRGB<float>{1.5f, 0.5f, 0.0f}));
    img = {1.5f, 0.5f, 0.2f};
    // The limit is 1 whatever the last argument, which scales the clipped colour: 1.5 leaves an
    // excess of 0.5, then 1, 0.5 and 0.2 are halved to 0.5, 0.25 and 0.1.
    LGFX_ClipHighlights(&img, &excess, 1, 1, 0.5f);
    EXPECT_EQ(img, (PixelRGB<float>{0.5f, 0.25f, 0.1f}));
    EXPECT_EQ(excess, (PixelRGB<float>{0.5f, 0.0f, 0.0f}));
}

TEST(LegacyBlur, ByteBoxBlur) {
    const int w = 9, h = 6;
    std::vector<unsigned char> src(size_t(w) * h), dst(src.size());
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>((i * 29) % 256);
    // The scratch buffer needs one int per column.
    std::vector<int> sums(static_cast<size_t>(w));
    // After the size come the source and destination row strides, their pixel steps, then the
    // vertical and horizontal radii. Zero radii must copy the bytes.
    fast_blur(src.data(), dst.data(), w, h, w, w, 1, 1, 0, 0, sums.data());
    EXPECT_EQ(dst, src);
    unsigned char one = 77, out = 0;
    int s = 0;
    fast_blur(&one, &out, 1, 1, 1, 1, 1, 1, 1, 1, &s);
    EXPECT_EQ(out, 77);
    // Against a direct clamped window mean, and strided into the second byte of pairs.
    std::vector<unsigned char> pairs(src.size() * 2, 0);
    // A row stride of 2 * w and a step of 2 put pixel (x, y) at byte y * 2 * w + 2 * x.
    fast_blur(src.data(), pairs.data(), w, h, w, 2 * w, 1, 2, 1, 2, sums.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -2; i <= 2; ++i) sum += src[size_t(std::clamp(y + j, 0, h - 1)) * w + std::clamp(x + i, 0, w - 1)];
            // The window is 3 rows by 5 columns, and integer division drops the remainder, so the
            // kernel must truncate and not round.
            ASSERT_EQ(pairs[size_t(y) * 2 * w + 2 * x], sum / 15) << x << "," << y;
        }
    fast_blur(src.data(), dst.data(), w, h, w, w, 1, 1, -3, -4, sums.data());  // negative radii stay in bounds
}

TEST(LegacyBlur, FastGaussianSmallRadiusCopiesAndInPlaceMatches) {
    const auto src = rgbRamp(20, 12);
    auto dst = src;
    // A radius of 2 is still small enough to be a plain copy, while 9 below has to change the
    // picture.
    LGFX_FastGaussianBlur(dst.data(), src.data(), 20, 12, 2);
    EXPECT_EQ(dst, src);
    std::vector<PixelRGB<float>> separate(src.size());
    auto inPlace = src;
    LGFX_FastGaussianBlur(separate.data(), src.data(), 20, 12, 9);
    LGFX_FastGaussianBlur(inPlace.data(), inPlace.data(), 20, 12, 9);
    EXPECT_EQ(separate, inPlace);
    EXPECT_NE(separate, src);
}

// The planar blur that takes its source as scratch gives the copying blur's floats bit for bit.
TEST(LegacyBlur, FastGaussianPlanarConsumingItsSourceGivesTheSameFloats) {
    const int w = 37, h = 23;
    std::vector<float> src(size_t(w) * h);
    // Values run from -0.2 to 0.8, so negative input is covered.
    for (size_t i = 0; i < src.size(); ++i) src[i] = float((i * 7919) % 101) / 100.0f - 0.2f;
    // 60 exceeds both sides of the 37 x 23 plane, so the blur window reaches past the borders
    // everywhere.
    for (int radius : {1, 9, 60}) {
        // scratch is filled afresh for each radius because the consuming blur may overwrite it.
        std::vector<float> copied(src.size()), consumed(src.size()), scratch = src;
        LGFX_FastGaussianBlurPlanarF(copied.data(), src.data(), w, h, radius);
        LGFX_FastGaussianBlurPlanarFConsuming(consumed.data(), scratch.data(), w, h, radius);
        EXPECT_EQ(consumed, copied) << "radius " << radius;
    }
}

TEST(LegacyBlur, GaussianKernelSizeAndConstantImages) {
    // A unit impulse shows the kernel: 3x3 for sigma 0.5, 11x11 for sigma 5.
    for (const auto& [sigma, half] : {std::pair{0.5f, 1}, std::pair{5.0f, 5}}) {
        // The impulse has 15 pixels on every side and the widest kernel reaches 5, so nothing
        // meets a border and the output must sum to 1.
        const int side = 31, c = 15;
        std::vector<float> src(size_t(side) * side, 0.0f), dst(src.size());
        src[size_t(c) * side + c] = 1.0f;
        LGFX_GaussianBlurF(dst.data(), src.data(), side, side, sigma);
        double sum = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const float v = dst[size_t(y) * side + x];
                sum += v;
                if (std::abs(x - c) > half || std::abs(y - c) > half) { ASSERT_NEAR(v, 0.0f, 1e-7f); }
            }
        EXPECT_NEAR(sum, 1.0, 1e-5);
        // The outermost tap must be positive, which together with the zeros beyond it fixes the
        // kernel size from both sides.
        EXPECT_GT(dst[size_t(c) * side + c + half], 0.0f);
    }
    // At 6 x 4 the image is smaller than the 11 x 11 kernel. A constant stays constant only if the
    // weights still add up to 1 where the kernel overhangs the edge.
    std::vector<float> argb(size_t(6) * 4 * 4, 0.3f), out(argb.size());
    LGFX_GaussianBlurARGBFFFF(out.data(), argb.data(), 6, 4, 5.0f);
    for (float v : out) EXPECT_NEAR(v, 0.3f, 1e-5f);
    std::vector<PixelRGB<float>> rgb(24, PixelRGB<float>{0.2f, 0.4f, 0.6f});
    LGFX_GaussianBlur(rgb.data(), rgb.data(), 6, 4, 2.0f);
    for (const auto& p : rgb) { EXPECT_NEAR(p.r, 0.2f, 1e-5f); EXPECT_NEAR(p.b, 0.6f, 1e-5f); }
    std::vector<float> plane(24, 0.7f), copy(24);
    // Sigma 0 must copy exactly.
    LGFX_GaussianBlurF(copy.data(), plane.data(), 6, 4, 0.0f);
    EXPECT_EQ(copy, plane);
}

TEST(LegacyBlur, EdgeMaskOfFlatAndRampPlanes) {
    const int w = 40, h = 30;
    std::vector<float> flat(size_t(w) * h, 0.5f), mask(flat.size());
    LGFX_MakeEdgesMaskPlanarF(flat.data(), mask.data(), w, h, 0.2f, 10);
    // A flat plane has no gradient, so its mask is the exposure curve at 0, clamped to 0..1. The
    // second argument is 0.2 to the fourth power plus 1, or 1.0016.
    const float zero = std::clamp(apply_exposure(0.0f, 0.2f * 0.2f * 0.2f * 0.2f + 1.0f, 0.8f, 0.5f), 0.0f, 1.0f);
    for (float m : mask) EXPECT_NEAR(m, zero, 1e-6f);
    std::vector<float> argb(size_t(w) * h * 4), amask(argb.size());
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const float v = float(i % w) / float(w);
        argb[i * 4] = 0.1f;
        argb[i * 4 + 1] = argb[i * 4 + 2] = argb[i * 4 + 3] = v;
    }
    LGFX_MakeEdgesMaskARGBFFFF(argb.data(), amask.data(), w, h, 0.0f, 1);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        // Output alpha is 1 whatever the input's 0.1, and equal colour channels must give equal
        // masks.
        EXPECT_EQ(amask[i * 4], 1.0f);
        EXPECT_EQ(amask[i * 4 + 1], amask[i * 4 + 3]);
    }
    // Interior of a ramp versus its first column: the first column sees half the gradient.
    const size_t row = size_t(h / 2) * w;
    EXPECT_GT(amask[(row + w / 2) * 4 + 1], amask[row * 4 + 1]);
}

TEST(LegacyBlur, GlowWithoutAmountOrHighlights) {
    const auto src = rgbRamp(24, 16);
    std::vector<PixelRGB<float>> dst(src.size());
    LGFX_GlowPixels(src.data(), dst.data(), 24, 16, 1, 0, 1, 0.1f, 0.3f, 1);
    for (size_t i = 0; i < src.size(); ++i) {
        EXPECT_NEAR(dst[i].r, src[i].r, 1e-7f);
        EXPECT_NEAR(dst[i].b, src[i].b, 1e-7f);
    }
    // rgbRamp stays at or below 1, so a threshold of 5 cannot be reached even with the amount at
    // 1.
    LGFX_GlowPixels(src.data(), dst.data(), 24, 16, 1, 1, 1, 5.0f, 0.3f, 1);  // nothing above the threshold
    for (size_t i = 0; i < src.size(); ++i) EXPECT_NEAR(dst[i].g, src[i].g, 1e-7f);
}

}  // namespace

// The mask a row at a time, rows asked for bottom first into memory that held other values, has
// the plane's values, on planes below and above the size from which the exposure is tabulated;
// a step's edge stands out of the flat rows round it. An unusable size gives no mask.
TEST(LegacyBlur, EdgeMaskRowsGiveThePlanesMask) {
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{40, 30}, std::pair{1100, 1000}}) {
        std::vector<float> src(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) src[size_t(y) * w + x] = (x > w / 2 ? 0.8f : 0.2f) + 0.01f * float((x * 7 + y * 3) % 5);
        // Starting rows at -1 exposes any value that row() fails to write.
        std::vector<float> plane(src.size()), rows(src.size(), -1.0f);
        LGFX_MakeEdgesMaskPlanarF(src.data(), plane.data(), w, h, 0.65f, 10.0f);
        const EdgesMaskRows mask(src.data(), size_t(w), size_t(h), 0.65f, 10.0f);
        ASSERT_TRUE(bool(mask));
        // The test y-- > 0 visits h - 1 down to 0, so a row cannot depend on the one above having
        // been made first.
        for (int y = h; y-- > 0;) mask.row(y, rows.data() + size_t(y) * w);
        EXPECT_EQ(rows, plane) << w << "x" << h;
        if (w >= 40) {
            // At a width of 40 the bright side starts at column 21, which is compared with column
            // 2 in the flat part. The ripple of at most 0.04 keeps the flat part from being
            // perfectly even.
            EXPECT_GT(plane[size_t(h / 2) * w + w / 2 + 1], plane[size_t(h / 2) * w + 2] + 0.1f) << w << "x" << h;
        }
    }
    const float one = 0.5f;
    // A zero width and a null source both have to leave the object testing false.
    EXPECT_FALSE(bool(EdgesMaskRows(&one, 0, 4, 0.65f, 10.0f)));
    EXPECT_FALSE(bool(EdgesMaskRows(nullptr, 4, 4, 0.65f, 10.0f)));
}
