/*
 * Checks film grain in two stages: making a grain buffer for a rectangle of an image, and blending
 * such a buffer into RGB pixels. The first is compared with the per-pixel functions of the
 * library, the second with referenceApply, a slow direct version of the blend that borrows only
 * the mirroring, the nucleus and the contrast curve. TileLimit changes the tile size of the shared
 * processors for a scope, to show that tiling leaves the grain alone and that large tiles work.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <vexa/gpu/GrainNoise.h>
#include <vexa/gpu/HIFilter.h>
#include <vexa/gpu/HIFilterGrain.h>
#include <vexa/gpu/TiledProcessorsManager.h>

namespace {

using Plane = std::vector<float>;

// Tile limits of every processor of a filter, put back afterwards.
struct TileLimit {
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* filter;
    TileLimit(const char* name, int side) : filter(name) {
        riri::HIFiltersRegister(false);
        for (auto& p : riri::TiledProcessorsManager::instance().getProcessors(filter)) p->maxTileWidth = p->maxTileHeight = side;
    }
    // Sets 1024 on both sides rather than a remembered value, so two of these should not be nested
    // on one filter.
    ~TileLimit() {
        for (auto& p : riri::TiledProcessorsManager::instance().getProcessors(filter)) p->maxTileWidth = p->maxTileHeight = 1024;
    }
};

Plane grainBuffer(vexa::Size buffer, vexa::Size image, vexa::Rect rect) {
    // -1 lies outside the 0 to 1 of grain, so a pixel left unwritten fails the comparisons and
    // range checks of the tests.
    Plane out(size_t(buffer.width) * buffer.height, -1.0f);
    vx_generate_grain_buffer(out.data(), buffer, image, rect);
    return out;
}

TEST(GrainNoise, HashesSeedsZeroAndOne) {
    EXPECT_EQ(riri::grainHash(0), 0xC0A9496Au);
    EXPECT_EQ(riri::grainHash(1), 0x27922C9Du);
}

TEST(GrainBuffer, BufferOfItsRectangleSizeTakesThePointRule) {
    const vexa::Rect rect(7, 5, 50, 40);
    const Plane b = grainBuffer({50, 40}, {300, 200}, rect);
    // One buffer pixel per image pixel: buffer (0, 0) takes image pixel (7, 5). The value depends
    // on image coordinates, so overlapping rectangles show the same grain.
    for (int j = 0; j < 40; ++j)
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(b[size_t(j) * 50 + i], riri::grainPointValue(rect.x + i, rect.y + j, 300, 200)) << i << "," << j;
}

TEST(GrainBuffer, EnlargedBufferRepeatsEachImageValue) {
    const Plane b = grainBuffer({40, 20}, {300, 200}, {10, 10, 20, 10});
    // The scale is 2 in both directions, and the integer division finds the image pixel: columns 4
    // and 5 both read 10 + 2 = 12.
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 40; ++i) ASSERT_EQ(b[size_t(j) * 40 + i], riri::grainPointValue(10 + i / 2, 10 + j / 2, 300, 200));
}

// The ratio of rectangle to buffer in each direction decides how grain is sampled: 300 / 37 is
// about 8.1 image pixels per column, while 30 rows spread over 90 give a third of a pixel per row.
struct BufferCase {
    const char* name;
    vexa::Size buffer;
    vexa::Rect rect;
};

// Point rule, supersampling, and the mixed case in which one direction is enlarged and the
// other reduced, so that some buffer pixels have an empty interval.
const BufferCase kBufferCases[] = {
    {"Point", {70, 45}, {3, 4, 70, 45}},
    {"Reduced", {37, 23}, {0, 0, 300, 200}},
    {"WideReducedTallEnlarged", {40, 90}, {0, 0, 300, 30}},
};

class GrainBufferShapes : public ::testing::TestWithParam<BufferCase> {};

TEST_P(GrainBufferShapes, DoesNotDependOnTheTilingAndStaysInRange) {
    const BufferCase& c = GetParam();
    // Made once with the limit in force and once with tiles of at most 9 x 9. The two must be
    // equal without tolerance, so a value may not depend on where its pixel lies in a tile.
    const Plane whole = grainBuffer(c.buffer, {300, 200}, c.rect);
    Plane tiled;
    {
        TileLimit small("HIFilterGrain", 9);
        tiled = grainBuffer(c.buffer, {300, 200}, c.rect);
    }
    ASSERT_EQ(whole, tiled);
    for (float v : whole) {
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GrainBufferShapes, ::testing::ValuesIn(kBufferCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(GrainBuffer, SupersamplingAveragesTheCoveredPixels) {
    // 4 x 2 image pixels per buffer pixel.
    const Plane b = grainBuffer({5, 3}, {300, 200}, {20, 30, 20, 6});
    // Buffer pixel (1, 0) covers columns 24 to 27 and rows 30 and 31, eight values. A reduced
    // buffer averages grainSuperValue, which takes no image height, and not grainPointValue.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i) {
            float sum = 0.0f;
            for (int gx = 20 + 4 * i; gx < 24 + 4 * i; ++gx)
                for (int gy = 30 + 2 * j; gy < 32 + 2 * j; ++gy) sum += riri::grainSuperValue(gx, gy, 300);
            EXPECT_FLOAT_EQ(b[size_t(j) * 5 + i], sum / 8.0f);
        }
}

TEST(GrainBuffer, EmptySizeWritesNothing) {
    Plane sentinel(4, -1.0f);
    vx_generate_grain_buffer(sentinel.data(), {0, 4}, {300, 200}, {0, 0, 300, 200});
    vx_generate_grain_buffer(sentinel.data(), {4, 0}, {300, 200}, {0, 0, 300, 200});
    for (float v : sentinel) EXPECT_EQ(v, -1.0f);
    // An image size of 0 would divide by zero in the hash: its noise is that of width 1.
    const Plane b = grainBuffer({3, 2}, {0, 0}, {0, 0, 3, 2});
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(b[size_t(j) * 3 + i], riri::grainPointValue(i, j, 1, 1));
}

TEST(GrainNucleus, RadiusOneAndAHalfIsFiveByFiveSummingToOne) {
    int side = 0;
    std::vector<float> n;
    riri::buildGrainNucleus(1.5f, side, n);
    ASSERT_EQ(side, 5);
    ASSERT_EQ(n.size(), 25u);
    float sum = 0.0f;
    for (float w : n) sum += w;
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    // Index 12 is the centre, row 2 and column 2. The next two checks hold the symmetry: 0 and 24
    // are opposite corners, 1 and 5 swap row and column.
    EXPECT_EQ(*std::max_element(n.begin(), n.end()), n[12]);
    EXPECT_EQ(n[0], n[24]);
    EXPECT_EQ(n[1], n[5]);
    for (float bad : {0.0f, -2.0f, NAN}) {
        // side and n still hold the earlier result, so a refused radius must overwrite both. A
        // single weight of 1 leaves the grain as it is. NaN is tried too because a check such as
        // radius <= 0 is false for it.
        riri::buildGrainNucleus(bad, side, n);
        EXPECT_EQ(side, 1);
        EXPECT_EQ(n, std::vector<float>{1.0f});
    }
}

// The blend of one tile covering the whole image, written out directly.
Plane referenceApply(const Plane& src, const Plane& grain, int w, int h, float amount, float roughness, float grainRadius,
                     float imageRadius) {
    int side = 0;
    std::vector<float> nucleus;
    riri::buildGrainNucleus(grainRadius, side, nucleus);
    // side is odd, so the nucleus reaches R to either side. An image radius of 3 gives a box of 7
    // x 7 samples; 0 or less gives B = 0, and o is then the source pixel itself.
    const int R = side / 2, B = imageRadius > 0 ? int(std::ceil(imageRadius)) : 0;
    Plane g(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float s = 0.0f;
            for (int dx = -R; dx <= R; ++dx)
                for (int dy = -R; dy <= R; ++dy)
                    s += grain[size_t(riri::mirror(y + dy, h)) * w + riri::mirror(x + dx, w)] * nucleus[size_t(R + dy) * side + R + dx];
            g[size_t(y) * w + x] = s;
        }
    const auto [lo, hi] = std::minmax_element(g.begin(), g.end());
    // The range is that of the blurred grain. It must not be 0, so callers pass grain that varies;
    // the constant plane is tested without this function.
    const float mn = *lo, span = *hi - *lo;
    // The curve of the stretched grain, continued above 0.85 by the line to its value at 1.
    auto f = [&](float t) { return riri::nonDestructiveContrast((t - mn) / span, roughness); };
    // t is the blurred grain before stretching. At t = 0.925 the line is halfway, at the mean of
    // f(0.85) and f(1).
    auto curve = [&](float t) { return t <= 0.85f ? f(t) : f(0.85f) + (t - 0.85f) * (f(1.0f) - f(0.85f)) / 0.15f; };
    Plane out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float gv = std::clamp(curve(g[size_t(y) * w + x]), 0.0f, 1.0f);
            for (int k = 0; k < 3; ++k) {
                float s = 0.0f;
                for (int dy = -B; dy <= B; ++dy)
                    for (int dx = -B; dx <= B; ++dx)
                        s += src[(size_t(riri::mirror(y + dy, h)) * w + riri::mirror(x + dx, w)) * 3 + k];
                const float o = s / float((2 * B + 1) * (2 * B + 1));
                // Grain of 0.5 leaves o alone, less darkens and more lightens. With o = 0.4 and
                // amount 0.7, gv = 1 blends to 0.64 and gives 0.4 + 0.24 * 0.7 = 0.568; gv = 0
                // blends to 0.16 and gives 0.232.
                out[(size_t(y) * w + x) * 3 + k] = o + (((1 - 2 * gv) * o + 2 * gv) * o - o) * amount;
            }
        }
    return out;
}

// Values stay between 0.1 and 0.9. They climb twice as fast along y as along x and differ between
// channels, so swapped axes or channels show.
Plane ramp(int w, int h) {
    Plane p(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) p[(size_t(y) * w + x) * 3 + k] = 0.1f + 0.8f * float(x + 2 * y + k) / float(w + 2 * h + 2);
    return p;
}

// With 3 x 2 pixels and an image radius of 5 the box is 11 x 11, so a mirrored index must be
// folded more than once.
struct ApplyCase {
    const char* name;
    int w, h;
    float grainRadius, imageRadius;
};

// The edge tiles read mirrored pixels; in the last case the border is larger than the image.
const ApplyCase kApplyCases[] = {{"Small", 40, 30, 2.5f, 3.0f}, {"OneRow", 17, 1, 1.5f, 1.0f}, {"BorderPastTheImage", 3, 2, 4.0f, 5.0f}};

class GrainApplyShapes : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(GrainApplyShapes, MatchesTheDirectBlendWithMirroredEdges) {
    const ApplyCase& c = GetParam();
    const Plane src = ramp(c.w, c.h);
    const Plane grain = grainBuffer({c.w, c.h}, {c.w, c.h}, {0, 0, c.w, c.h});
    Plane dst(src.size(), -1.0f);
    // 0.7 is the amount and 0.8 the roughness. The 0.3 and the 1.0 have no counterpart in the
    // reference, so at these values they must leave the result alone.
    vx_apply_grain_to_image(src.data(), dst.data(), grain.data(), {c.w, c.h}, 0.7f, 0.3f, 0.8f, 1.0f, c.grainRadius, c.imageRadius);
    const Plane expected = referenceApply(src, grain, c.w, c.h, 0.7f, 0.8f, c.grainRadius, c.imageRadius);
    for (size_t i = 0; i < dst.size(); ++i) ASSERT_NEAR(dst[i], expected[i], 2e-4f) << i;
}

INSTANTIATE_TEST_SUITE_P(Shapes, GrainApplyShapes, ::testing::ValuesIn(kApplyCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(GrainApply, AmountZeroGivesTheBoxBlurAndWithoutRadiusTheSource) {
    const int w = 33, h = 21;
    const Plane src = ramp(w, h);
    const Plane grain = grainBuffer({w, h}, {w, h}, {0, 0, w, h});
    Plane dst(src.size());
    vx_apply_grain_to_image(src.data(), dst.data(), grain.data(), {w, h}, 0.0f, 0.5f, 1.0f, 1.0f, 1.5f, 0.0f);
    EXPECT_EQ(dst, src);
    vx_apply_grain_to_image(src.data(), dst.data(), grain.data(), {w, h}, 0.0f, 0.5f, 1.0f, 1.0f, 1.5f, 2.0f);
    // The reference still stretches its grain at amount 0. Grain without a range would spoil it,
    // because NaN * 0 is NaN.
    const Plane expected = referenceApply(src, grain, w, h, 0.0f, 1.0f, 1.5f, 2.0f);
    for (size_t i = 0; i < dst.size(); ++i) ASSERT_NEAR(dst[i], expected[i], 1e-5f) << i;
}

TEST(GrainApply, ConstantGrainAndNoGrainRadiusAreDefined) {
    const int w = 20, h = 12;
    const Plane src = ramp(w, h);
    Plane dst(src.size());
    // A constant plane has no range to stretch: neutral grain, the picture unchanged.
    const Plane flat(size_t(w) * h, 0.3f);
    vx_apply_grain_to_image(src.data(), dst.data(), flat.data(), {w, h}, 1.0f, 0.5f, 1.0f, 1.0f, 1.5f, 0.0f);
    for (size_t i = 0; i < dst.size(); ++i) ASSERT_NEAR(dst[i], src[i], 1e-6f) << i;
    // No grain blur: the grain is only stretched and shaped.
    const Plane grain = grainBuffer({w, h}, {w, h}, {0, 0, w, h});
    for (float r : {0.0f, -1.0f}) {
        vx_apply_grain_to_image(src.data(), dst.data(), grain.data(), {w, h}, 0.6f, 0.5f, 0.4f, 1.0f, r, 0.0f);
        const Plane expected = referenceApply(src, grain, w, h, 0.6f, 0.4f, r, 0.0f);
        for (size_t i = 0; i < dst.size(); ++i) ASSERT_NEAR(dst[i], expected[i], 2e-4f) << i;
    }
}

TEST(GrainApply, TilesLargerThanTheScratchMadeAtConstructionAreServed) {
    const int w = 1100, h = 1000;  // one tile of 1.1 M pixels, past the 1024 x 1024 scratch
    TileLimit large("HIFilterGrainApply", 2048);
    const Plane src(size_t(w) * h * 3, 0.4f);
    const Plane grain = grainBuffer({w, h}, {w, h}, {0, 0, w, h});
    Plane dst(src.size(), -1.0f);
    vx_apply_grain_to_image(src.data(), dst.data(), grain.data(), {w, h}, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f);
    // 997 leaves remainder 1 when divided by 3, so the samples go through all three channels. The
    // last float is checked apart, as the step may miss it.
    for (size_t i = 0; i < dst.size(); i += 997) {
        ASSERT_GE(dst[i], 0.0f) << i;
        ASSERT_LE(dst[i], 1.0f) << i;
    }
    EXPECT_GE(dst.back(), 0.0f);
}

TEST(GrainApply, NeutralGreyAndTheExtremesOfTheBlend) {
    // g = 0.5 leaves o; g = 0 gives o^2 and g = 1 gives 2o - o^2 at amount 1.
    const float o = 0.3f;
    // The formula is written out as in referenceApply, without a library call. For o = 0.3 the
    // results are 0.3, 0.09 and 0.51.
    for (auto [g, expected] : {std::pair{0.5f, o}, std::pair{0.0f, o * o}, std::pair{1.0f, 2 * o - o * o}}) {
        const float s = ((1 - 2 * g) * o + 2 * g) * o;
        EXPECT_NEAR(s, expected, 1e-7f);
    }
    // Roughness 0 is the identity, and values outside 0 to 1 pass unchanged even at roughness 1.
    // In between, positive roughness lowers 0.25 and negative raises it.
    EXPECT_FLOAT_EQ(riri::nonDestructiveContrast(0.3f, 0.0f), 0.3f);
    EXPECT_FLOAT_EQ(riri::nonDestructiveContrast(1.25f, 1.0f), 1.25f);
    EXPECT_FLOAT_EQ(riri::nonDestructiveContrast(-0.5f, 1.0f), -0.5f);
    EXPECT_LT(riri::nonDestructiveContrast(0.25f, 1.0f), 0.25f);
    EXPECT_GT(riri::nonDestructiveContrast(0.25f, -1.0f), 0.25f);
}

}  // namespace
