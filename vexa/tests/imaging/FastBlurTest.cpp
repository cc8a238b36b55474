/*
 * Checks the box blur's public entry points and the demosaicing functions against slow, direct
 * definitions. The blur is compared with a window mean summed in double, within a tolerance, and
 * with cases that can be worked by hand. For demosaicing, a mosaic with its red site at (rx, ry)
 * goes in and three planes, red, green and blue one after another, come out. Full demosaicing
 * settles green first, then interpolates the difference between mosaic and green and adds green
 * back, and the small-image test rebuilds that sequence from the separate steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <vexa/imaging/CfaDemosaic.h>
#include <vexa/imaging/FastBlur.h>

namespace {

using BlurFn = void (*)(float*, const float*, int, int, int);

// Edges and gradients, different per channel.
std::vector<float> pattern(int w, int h, int c) {
    // Adds a sawtooth that differs by channel to a step of 0.5 right of the middle, so swapped
    // channels or a shifted window change the result. Pixel (1, 0) of channel 0 is (7 % 11) / 10 =
    // 0.7 before the step.
    std::vector<float> v(size_t(w) * h * c);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < c; ++k)
                v[(size_t(y) * w + x) * c + k] = float((x * 7 + y * 3 + k * 5) % 11) / 10.0f + (x > w / 2 ? 0.5f : 0.0f);
    return v;
}

std::vector<float> referenceBox(const std::vector<float>& src, int w, int h, int c, int r) {
    std::vector<float> out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < c; ++k) {
                // The whole window is summed anew in double for each value, so no running error
                // builds up in the reference. Coordinates are clamped, which repeats the edge
                // pixels.
                double s = 0;
                for (int j = -r; j <= r; ++j)
                    for (int i = -r; i <= r; ++i)
                        s += src[(size_t(std::clamp(y + j, 0, h - 1)) * w + std::clamp(x + i, 0, w - 1)) * c + k];
                out[(size_t(y) * w + x) * c + k] = float(s / double((2 * r + 1) * (2 * r + 1)));
            }
    return out;
}

struct BlurCase {
    const char* name;
    int w, h, r;
};
// The names become test names, so they must be unique and hold only letters, digits or
// underscores.
const BlurCase kBlurCases[] = {{"OnePixel", 1, 1, 1},         {"RadiusZeroCopies", 9, 5, 0},
                               {"NarrowerThanBands", 5, 6, 2}, {"RadiusBeyondImage", 13, 9, 20},
                               {"OneRow", 40, 1, 3},           {"Wide", 97, 23, 4}};

class FastBlurTable : public ::testing::TestWithParam<BlurCase> {};

TEST_P(FastBlurTable, MatchesDirectWindowMeanForEveryLayout) {
    const BlurCase& c = GetParam();
    const struct { int channels; BlurFn fn; } layouts[] = {{1, zaze_fast_blur_planar}, {3, zaze_fast_blur_rgb}, {4, zaze_fast_blur_argb}};
    for (const auto& l : layouts) {
        const std::vector<float> src = pattern(c.w, c.h, l.channels);
        std::vector<float> out(src.size(), -7.0f);
        l.fn(out.data(), src.data(), c.w, c.h, c.r);
        const std::vector<float> ref = referenceBox(src, c.w, c.h, l.channels, c.r);
        for (size_t i = 0; i < out.size(); ++i) {
            // Radius zero must copy exactly; other radii allow for the rounding of float running
            // sums.
            if (c.r == 0) ASSERT_EQ(out[i], src[i]) << "channels " << l.channels << " at " << i;
            else ASSERT_NEAR(out[i], ref[i], 2e-5f) << "channels " << l.channels << " at " << i;
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Shapes, FastBlurTable, ::testing::ValuesIn(kBlurCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(FastBlur, CornerImpulseSpreadsAsTheWindowOverlap) {
    const int w = 20, h = 16, r = 4;
    const float v = 3.0f;
    std::vector<float> src(size_t(w) * h, 0.0f), out(src.size());
    src[0] = v;
    zaze_fast_blur_planar(out.data(), src.data(), w, h, r);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Through clamping, the window at (x, y) meets the corner pixel (r + 1 - x) * (r + 1 -
            // y) times. With r = 4 the corner itself gets 3 * 25 / 81 = 0.926, pixel (4, 4) gets 3
            // / 81 = 0.037, and from x = 5 on nothing is left.
            const float expect = x <= r && y <= r ? v * float((r + 1 - x) * (r + 1 - y)) / float((2 * r + 1) * (2 * r + 1)) : 0.0f;
            ASSERT_NEAR(out[size_t(y) * w + x], expect, 1e-6f) << x << "," << y;
        }
}

TEST(FastBlur, ConstantStaysConstantAndNegativeRadiusCopies) {
    // Radius 60 is wider than the 31 by 17 image, so this also checks that the divisor stays the
    // full window size, with repeated edge pixels filling it.
    for (int r : {1, 6, 60}) {
        std::vector<float> src(size_t(31) * 17 * 3, 0.37f), out(src.size());
        zaze_fast_blur_rgb(out.data(), src.data(), 31, 17, r);
        for (float f : out) ASSERT_NEAR(f, 0.37f, 1e-5f) << "radius " << r;
    }
    const std::vector<float> src = pattern(6, 4, 1);
    std::vector<float> out(src.size());
    zaze_fast_blur_planar(out.data(), src.data(), 6, 4, -3);
    EXPECT_EQ(out, src);
}

// --- demosaic -------------------------------------------------------------------------------

std::vector<float> mosaicOf(int w, int h, int rx, int ry, float r, float g, float b) {
    std::vector<float> m(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Red sits where x and y have the parities rx and ry, and blue where both differ. With
            // rx = 1 and ry = 0, (1, 0) is red, (0, 1) is blue, and (0, 0) and (1, 1) are green.
            const bool green = ((x + y + rx + ry) & 1) != 0;
            const bool blueRow = (y & 1) != ry;
            m[size_t(y) * w + x] = green ? g : blueRow ? b : r;
        }
    return m;
}

TEST(CfaDemosaic, ConstantGreyGivesGreyPlanesForEveryLayout) {
    for (int w : {2, 4, 9})
        for (int rx : {0, 1})
            for (int ry : {0, 1}) {
                // Covers the smallest image that is interpolated, a small even one and one with
                // odd sides, where the pattern ends on an incomplete cell.
                const int h = w == 9 ? 7 : w;
                const std::vector<float> m = mosaicOf(w, h, rx, ry, 0.4f, 0.4f, 0.4f);
                std::vector<float> bil(m.size() * 3), cfa(m.size() * 3);
                BilinearDemosaic(bil.data(), m.data(), w, h, rx, ry);
                EXPECT_EQ(CFADemosaic(cfa.data(), m.data(), w, h, rx, ry), 1);
                for (size_t i = 0; i < bil.size(); ++i) {
                    ASSERT_NEAR(bil[i], 0.4f, 1e-6f) << w << " " << rx << ry;
                    ASSERT_NEAR(cfa[i], 0.4f, 1e-6f) << w << " " << rx << ry;
                }
            }
}

TEST(CfaDemosaic, MeasuredSamplesKeepTheMosaicValue) {
    const int w = 12, h = 10;
    std::vector<float> m(size_t(w) * h);
    for (size_t i = 0; i < m.size(); ++i) m[i] = float((i * 37) % 101) / 100.0f;
    for (int rx : {0, 1})
        for (int ry : {0, 1}) {
            std::vector<float> out(m.size() * 3);
            CFADemosaic(out.data(), m.data(), w, h, rx, ry);
            const size_t n = m.size();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t i = size_t(y) * w + x;
                    const bool green = ((x + y + rx + ry) & 1) != 0;
                    const bool blueRow = (y & 1) != ry;
                    // Index of the plane that holds the colour measured at this site; planes are n
                    // values long.
                    const size_t plane = green ? 1 : blueRow ? 2 : 0;
                    // A tolerance is needed because red and blue are carried as differences: green
                    // is subtracted and later added back, which can change the last bit.
                    ASSERT_NEAR(out[plane * n + i], m[i], 1e-6f) << x << "," << y;
                }
        }
}

// The bilinear planes from their definition, each missing colour the mean of the neighbours
// that carry it (the edges cutting the neighbourhood), summed from the top left: the rows
// inside, taken without the edge tests, must give the same bits.
std::vector<float> bilinearByDefinition(const std::vector<float>& m, int w, int h, int rx, int ry, bool difference,
                                        const std::vector<float>& green) {
    const size_t n = size_t(w) * h;
    std::vector<float> out(3 * n, 0.0f);
    auto at = [&](int x, int y) { return m[size_t(y) * w + x]; };
    auto mean = [&](int x, int y, std::initializer_list<std::pair<int, int>> offsets) {
        float s = 0.0f;
        int k = 0;
        // Neighbours outside the image are left out, not clamped, since a repeated edge pixel
        // could carry the wrong colour. The offsets are added in the order given, which the exact
        // comparison depends on.
        for (auto [dx, dy] : offsets)
            if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h) s += at(x + dx, y + dy), ++k;
        // The mean multiplies by the rounded reciprocal of the number of neighbours found. A
        // corner has one diagonal neighbour, which passes through unchanged.
        return k == 4 ? s * 0.25f : k == 3 ? s * 0.33333334f : k == 2 ? s * 0.5f : s;
    };
    auto line = [&](int x, int y, bool vertical) {
        // Mean of the two neighbours along one axis, or the only one at an edge. Both sides of the
        // image must be at least 2 long for that neighbour to exist.
        const int lim = vertical ? h : w, c = vertical ? y : x;
        auto p = [&](int d) { return vertical ? at(x, y + d) : at(x + d, y); };
        return c == 0 ? p(1) : c == lim - 1 ? p(-1) : (p(-1) + p(1)) * 0.5f;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const bool isGreen = ((x + y + rx + ry) & 1) != 0, blueRow = (y & 1) != ry;
            float r, g = isGreen ? at(x, y) : mean(x, y, {{0, -1}, {0, 1}, {-1, 0}, {1, 0}}), b;
            const float diagonal = mean(x, y, {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}});
            // On a green site in a red row the red samples lie left and right and the blue ones
            // above and below; in a blue row it is the other way round.
            if (isGreen) r = line(x, y, blueRow), b = line(x, y, !blueRow);
            else if (blueRow) r = diagonal, b = at(x, y);
            else r = at(x, y), b = diagonal;
            // In this mode m holds colour minus green, so adding green gives the colour back: a
            // green of 0.6 and a mean difference of -0.1 make 0.5. The green plane itself stays as
            // it was.
            if (difference) {
                out[i] = green[i] + r, out[n + i] = green[i], out[2 * n + i] = green[i] + b;
            } else {
                out[i] = r, out[n + i] = g, out[2 * n + i] = b;
            }
        }
    return out;
}

TEST(CfaDemosaic, BilinearPlanesMatchTheirDefinitionInsideAndAtTheEdges) {
    const int sizes[][2] = {{2, 2}, {3, 3}, {2, 5}, {5, 2}, {7, 4}, {12, 9}};
    for (auto [w, h] : sizes)
        for (int rx : {0, 1})
            for (int ry : {0, 1}) {
                const size_t n = size_t(w) * h;
                std::vector<float> m(n), green(n);
                for (size_t i = 0; i < n; ++i) {
                    // Values from -3 to about 7.4 show that nothing is clipped to [0, 1] on the
                    // way.
                    m[i] = float((i * 7919) % 1013) / 97.0f - 3.0f;
                    green[i] = float((i * 104729) % 211) / 13.0f;
                }
                std::vector<float> planes(3 * n);
                BilinearDemosaic(planes.data(), m.data(), w, h, rx, ry);
                EXPECT_EQ(planes, bilinearByDefinition(m, w, h, rx, ry, false, green)) << w << "x" << h << " " << rx << ry;
                // BilinearDifference takes its green from the middle plane of the output buffer,
                // so that plane must be filled before the call.
                std::copy(green.begin(), green.end(), planes.begin() + std::ptrdiff_t(n));
                BilinearDifference(planes.data(), m.data(), w, h, rx, ry);
                EXPECT_EQ(planes, bilinearByDefinition(m, w, h, rx, ry, true, green)) << w << "x" << h << " " << rx << ry;
            }
}

// Green at the red and blue sites two or more pixels inside: along the smoother direction, or
// both directions' mean where they differ by less than a level in 255; wide rows take the
// four-site steps, narrow ones the plain loop, and both must give these bits.
TEST(CfaDemosaic, RefinedGreenMatchesItsDefinition) {
    for (int w : {9, 13, 40})
        for (int rx : {0, 1})
            for (int ry : {0, 1}) {
                const int h = 11;
                std::vector<float> m(size_t(w) * h);
                for (size_t i = 0; i < m.size(); ++i) m[i] = float((i * 7919 + 13) % 509) / 509.0f;
                // A ramp in a few rows makes the two directions agree within the level.
                for (int x = 0; x < w; ++x) m[size_t(5) * w + x] = 0.5f + 0.001f * float(x);
                std::vector<float> out(m.size() * 3);
                CFADemosaic(out.data(), m.data(), w, h, rx, ry);
                auto at = [&](int x, int y) { return m[size_t(y) * w + x]; };
                // The formulas read two pixels away in each direction, so sites nearer the edge
                // are left out.
                for (int y = 2; y < h - 2; ++y)
                    for (int x = 2; x < w - 2; ++x) {
                        if (((x + y + rx + ry) & 1) != 0) continue;
                        const float c = at(x, y), we = at(x - 1, y), e = at(x + 1, y), no = at(x, y - 1), so = at(x, y + 1);
                        const float w2 = at(x - 2, y), e2 = at(x + 2, y), n2 = at(x, y - 2), s2 = at(x, y + 2);
                        // Each measure adds the step between the two green neighbours to the bend
                        // in the site's own colour two pixels out. A large value means that an
                        // edge crosses that direction.
                        const float dh = std::fabs(we - e) + std::fabs(w2 + e2 - 2.0f * c);
                        const float dv = std::fabs(no - so) + std::fabs(n2 + s2 - 2.0f * c);
                        // When the measures differ enough, the direction with the smaller one is
                        // used. Its estimate is the mean of two greens plus a quarter of the
                        // site's own bend: greens 0.4 and 0.6, centre 0.5 and outer values 0.3
                        // give 0.5 + (1.0 - 0.6) / 4 = 0.6. The last line is the mean of both
                        // estimates. Terms must keep this order, because the comparison is exact.
                        const float g = std::fabs(dh - dv) >= 0.007843138f
                                            ? (dh >= dv ? (2.0f * (no + c + so) - n2 - s2) * 0.25f
                                                        : (2.0f * (we + c + e) - w2 - e2) * 0.25f)
                                            : (4.0f * c - w2 - e2 - n2 - s2 + 2.0f * (we + e + no + so)) * 0.125f;
                        ASSERT_EQ(out[m.size() + size_t(y) * w + x], g) << w << " " << rx << ry << " at " << x << "," << y;
                    }
            }
}

TEST(CfaDemosaic, SmallImagesSkipTheRefinementAndTinyOnesAreLeftAlone) {
    const int w = 4, h = 4;
    std::vector<float> m(16);
    for (size_t i = 0; i < m.size(); ++i) m[i] = float(i % 5) * 0.2f;
    std::vector<float> cfa(48), expect(48), diff(16);
    CFADemosaic(cfa.data(), m.data(), w, h, 1, 0);
    BilinearDemosaic(expect.data(), m.data(), w, h, 1, 0);
    // The green plane starts 16 values in. At green sites the difference is zero, as green there
    // is the mosaic value.
    for (size_t i = 0; i < 16; ++i) diff[i] = m[i] - expect[16 + i];
    // Overwrites the red and blue planes of expect, using the green that the first call left in
    // it.
    BilinearDifference(expect.data(), diff.data(), w, h, 1, 0);
    EXPECT_EQ(cfa, expect);

    // A single pixel has no neighbours to interpolate from; both functions must return without
    // touching the output, so the fill stays.
    std::vector<float> one(3, -1.0f);
    const float px = 0.5f;
    CFADemosaic(one.data(), &px, 1, 1, 0, 0);
    BilinearDemosaic(one.data(), &px, 1, 1, 0, 0);
    EXPECT_EQ(one, std::vector<float>(3, -1.0f));
}

}  // namespace
