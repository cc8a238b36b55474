/*
 * Tests the patch match engine from the outside and in its parts. The PatchMatchMethods tests run
 * whole fills for the method values 1, 2 and 7 and judge colours inside, near and far from the
 * hole. The others take single stages in isolation: the pyramid reduction, the field of matches
 * and its distance, the similarity table, the vote that turns a field into pixels, the offset
 * search and the patch radius per level. Many of them use pictures whose numbers can be worked out
 * by hand, or a slow direct version of the rule to compare against.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <vexa/inpainting/ImageInpainting.h>
#include <vexa/inpainting/Inpaint.h>
#include <vexa/imaging/ZazeCout.h>

#include "support/TestData.h"

#include "InpaintingFixtures.h"

namespace {

using namespace inpainting_test;
using vexa::Rect;

// Divides by the same constant that truncated multiplies with, and allows a thousandth of a step
// for float rounding. The value must also lie between steps 0 and 255.
bool wholeStep(float v) {
    const float s = v / 0.003921569f;
    return std::fabs(s - std::round(s)) < 1e-3f && s > -1e-3f && s < 255.001f;
}

// Distance of (x, y) from the rectangle, in the larger of the two axis gaps.
int gap(Rect r, int x, int y) {
    // Inside the rectangle both gaps are 0. For a rectangle starting at 70 with width 14, column
    // 90 has a gap of 90 - 83 = 7.
    const int dx = std::max({r.x - x, 0, x - (r.x + r.width - 1)});
    const int dy = std::max({r.y - y, 0, y - (r.y + r.height - 1)});
    return std::max(dx, dy);
}

class PatchMatchMethods : public ::testing::TestWithParam<int> {};

TEST_P(PatchMatchMethods, UniformBackgroundFillsWithItsOwnColour) {
    const int w = 140, h = 110;
    const RGB background{0.4f, 0.5f, 0.6f};
    auto in = filled(w, h, background);
    const Rect hole{60, 45, 20, 18};
    // Red in the hole differs strongly from the background, so a fill that used the hidden pixels
    // would miss the tolerance.
    for (int y = hole.y; y < hole.y + hole.height; ++y)
        for (int x = hole.x; x < hole.x + hole.width; ++x) in->at(x, y) = {1.0f, 0.0f, 0.0f};
    auto out = filled(w, h, {});
    ASSERT_EQ(run(in, out, rectMask(w, h, hole), GetParam(), 0.5f), vexa::EImageInpaintStatusOk);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const RGB& o = out->at(x, y);
            // One step of 1/255 is allowed, because 0.4 * 255 is about 102 and truncation may land
            // on 101 when rounding puts it slightly lower.
            ASSERT_NEAR(o.r, background.r, 1.01f / 255) << x << "," << y;
            ASSERT_NEAR(o.g, background.g, 1.01f / 255) << x << "," << y;
            ASSERT_NEAR(o.b, background.b, 1.01f / 255) << x << "," << y;
        }
}

// Far from the hole every patch maps to itself, so a pixel keeps its colour up to the vote's
// truncation; the filled pixels are whole steps of 1/255.
TEST_P(PatchMatchMethods, FarPixelsKeepTheirColourAndFilledPixelsAreWholeSteps) {
    const int w = 160, h = 120;
    auto in = makeImage(w, h, [](int x, int y) {
        return RGB{0.5f + 0.3f * std::sin(x * 0.37f + y * 0.11f), 0.41f + 0.0013f * x, 0.2f + 0.002f * y};
    });
    const Rect hole{70, 50, 14, 12};
    // The hole with a margin of 50, clipped at the top: columns start at 70 - 50 = 20 and span 14
    // + 100, rows start at 0 and end at 50 + 12 + 50 = 112.
    const Rect window{20, 0, 114, 112};
    auto out = filled(w, h, {});
    ASSERT_EQ(run(in, out, rectMask(w, h, hole), GetParam(), 0.5f), vexa::EImageInpaintStatusOk);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const RGB& o = out->at(x, y);
            if (inside(hole, x, y)) {
                ASSERT_TRUE(wholeStep(o.r) && wholeStep(o.g) && wholeStep(o.b)) << x << "," << y;
            } else if (!inside(window, x, y)) {
                // Outside the window the input is copied bit for bit, without truncation.
                ASSERT_EQ(o, in->at(x, y)) << x << "," << y;
            } else if (gap(hole, x, y) > 8) {
                const RGB& i = in->at(x, y);
                ASSERT_EQ(o.r, truncated(i.r)) << x << "," << y;
                ASSERT_EQ(o.g, truncated(i.g)) << x << "," << y;
                ASSERT_EQ(o.b, truncated(i.b)) << x << "," << y;
            }
        }
}

// Runs in one process share the generator state, so the fill differs between them: every run
// has to beat the mean colour by a wide margin.
TEST_P(PatchMatchMethods, PeriodicTextureIsContinuedAcrossTheHole) {
    const int w = 180, h = 140;
    auto truth = makeImage(w, h, [](int x, int y) {
        // The pattern repeats every 12 columns and every 9 rows. The 24 x 20 hole spans two full
        // periods on both axes, so blending in from the border cannot reproduce it.
        const float a = 0.5f + 0.35f * std::sin(x * 2.0f * 3.14159265f / 12.0f);
        const float b = 0.5f + 0.35f * std::cos(y * 2.0f * 3.14159265f / 9.0f);
        return RGB{a, b, 0.5f * (a + b)};
    });
    const Rect hole{80, 60, 24, 20};
    RGB mean{};
    int known = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!inside(hole, x, y)) {
                mean.r += truth->at(x, y).r, mean.g += truth->at(x, y).g, mean.b += truth->at(x, y).b;
                ++known;
            }
    mean = {mean.r / known, mean.g / known, mean.b / known};
    // The true colours are replaced by green in the hole, so the engine cannot take them from the
    // input.
    auto in = makeImage(w, h, [&](int x, int y) { return inside(hole, x, y) ? RGB{0, 1, 0} : truth->at(x, y); });
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto out = filled(w, h, {});
        ASSERT_EQ(run(in, out, rectMask(w, h, hole), GetParam(), 0.5f), vexa::EImageInpaintStatusOk);
        double err = 0, meanErr = 0;
        for (int y = hole.y; y < hole.y + hole.height; ++y)
            for (int x = hole.x; x < hole.x + hole.width; ++x) {
                const RGB& t = truth->at(x, y);
                const RGB& o = out->at(x, y);
                err += (o.r - t.r) * (o.r - t.r) + (o.g - t.g) * (o.g - t.g) + (o.b - t.b) * (o.b - t.b);
                meanErr += (mean.r - t.r) * (mean.r - t.r) + (mean.g - t.g) * (mean.g - t.g) +
                           (mean.b - t.b) * (mean.b - t.b);
            }
        // The squared error of the fill must stay below a tenth of what painting the hole with the
        // mean colour would give.
        EXPECT_LT(err, 0.1 * meanErr) << "attempt " << attempt;
    }
}

// Images of at most 4 pixels across have a single pyramid level.
TEST_P(PatchMatchMethods, OneLevelPyramidRuns) {
    struct Case {
        int w, h;
        Rect hole;
    };
    // The holes cover 20 of 800, 12 of 900 and 1 of 4 pixels, all below the half at which a mask
    // is refused.
    const Case cases[] = {{4, 200, {1, 90, 2, 10}}, {300, 3, {140, 1, 12, 1}}, {2, 2, {0, 0, 1, 1}}};
    for (const Case& c : cases) {
        // The radius depends on the quality, so the ends and the middle of the range are tried on
        // these tiny sizes.
        for (float quality : {0.0f, 0.5f, 1.0f}) {
            auto in = filled(c.w, c.h, {0.2f, 0.4f, 0.6f});
            auto out = filled(c.w, c.h, {});
            ASSERT_EQ(run(in, out, rectMask(c.w, c.h, c.hole), GetParam(), quality), vexa::EImageInpaintStatusOk)
                << c.w << "x" << c.h;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) ASSERT_NEAR(out->at(x, y).g, 0.4f, 1.01f / 255) << x << "," << y;
        }
    }
}

// The value 7 has no engine name of its own here and must still pass the same tests as 1 and 2.
INSTANTIATE_TEST_SUITE_P(Methods, PatchMatchMethods, ::testing::Values(1, 2, 7), [](const auto& info) {
    return std::string(info.param == 1 ? "PatchMatch" : info.param == 2 ? "Wide" : "OtherValue");
});

// Red is the square of the column, so an average reveals which columns went into it. A plain ramp
// would not do: columns 9 to 12 and columns 6 to 15 both average 10.5, while their squares average
// 111.5 and 118.5.
std::shared_ptr<MaskedImageExt> squaresRamp(int w, int h) {
    auto img = std::make_shared<MaskedImageExt>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->at(x, y) = {float(x * x), float(y), 7.0f, 1.0f, 2.0f, uint8_t(MaskedImage::CLEAR), 0};
    return img;
}

// A factor of 2 with radius 1.0 gathers 4 x 4 source pixels, with 2.5 gathers 10 x 10: the only
// difference between methods 1 and 2.
TEST(PatchMatchPyramid, FilterRadiusSetsTheGatheredBlock) {
    auto src = squaresRamp(40, 40);
    const auto narrow = downsample(*src, 20, 20, 1.0f);
    const auto wide = downsample(*src, 20, 20, 2.5f);
    ASSERT_TRUE(narrow && wide);
    EXPECT_FLOAT_EQ(narrow->at(5, 5).r, (81 + 100 + 121 + 144) / 4.0f);  // columns 9..12
    EXPECT_FLOAT_EQ(wide->at(5, 5).r, 1185 / 10.0f);                     // columns 6..15
    // The average divides by the 3 columns that exist, not by the 4 of a full block, so borders do
    // not get darker.
    EXPECT_FLOAT_EQ(narrow->at(0, 0).r, (0 + 1 + 4) / 3.0f);              // clipped to columns 0..2
    EXPECT_EQ(narrow->at(5, 5).state, MaskedImage::CLEAR);

    // Two engines that differ only in the last parameter must agree on the patch radius and the
    // use of gradients.
    Inpaint one(40, 40, 40, 40, 1, nullptr, nullptr, nullptr), two(40, 40, 40, 40, 1, nullptr, nullptr, nullptr);
    one.set_params(4, true, 1.0f);
    two.set_params(4, true, 2.5f);
    EXPECT_EQ(one.pyramid_filter_radius, 1.0f);
    EXPECT_EQ(two.pyramid_filter_radius, 2.5f);
    EXPECT_EQ(one.patch_radius, two.patch_radius);
    EXPECT_EQ(one.use_gradients, two.use_gradients);
}

TEST(PatchMatchPyramid, BlocksWithoutKnownPixelsKeepTheirState) {
    auto src = squaresRamp(8, 8);
    // The upper four rows become unknown, which makes the upper two rows of the reduced picture
    // blocks without a known pixel.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) src->at(x, y).state = uint8_t(MaskedImage::MASKED);
    src->at(0, 0).state = uint8_t(MaskedImage::FORBIDDEN);
    const auto half = downsample(*src, 4, 4, 0.5f);  // 2 x 2 blocks
    ASSERT_TRUE(half);
    // One forbidden pixel among three masked ones makes the whole block forbidden.
    EXPECT_EQ(half->at(0, 0).state, MaskedImage::FORBIDDEN);
    EXPECT_EQ(half->at(1, 0).state, MaskedImage::MASKED);
    // A block with nothing known gets a filler colour instead of an average; its green is 255,
    // while the source had small row numbers there.
    EXPECT_EQ(half->at(1, 0).g, 255.0f);
    EXPECT_EQ(half->at(1, 3).state, MaskedImage::CLEAR);
    for (int y = 4; y < 8; ++y)
        for (int x = 0; x < 8; ++x) src->at(x, y).state = uint8_t(MaskedImage::MASKED);
    // Once no known pixel is left anywhere there is nothing to reduce, and the result is null
    // instead of an empty level. Callers have to test for it.
    EXPECT_EQ(downsample(*src, 4, 4, 0.5f), nullptr);
}

TEST(PatchMatchPyramid, NearHoleMarksTheSquareAroundMaskedPixels) {
    auto img = squaresRamp(30, 20);
    img->at(3, 4).state = uint8_t(MaskedImage::MASKED);
    img->at(20, 15).state = uint8_t(MaskedImage::MASKED);
    for (int r : {0, 1, 3}) {
        // The stored marks must equal a fresh search around each pixel. With radius 3 the square
        // around (3, 4) starts right at column 0, so the border is covered too.
        img->markNearHole(r);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(bool(img->at(x, y).near_hole), img->containsMasked(x, y, r, MaskedImage::MASKED))
                    << r << ": " << x << "," << y;
    }
}

// Sources beyond 32767 pixels keep their coordinates.
TEST(PatchMatchField, EntriesHoldWideWindows) {
    // A signed 16-bit coordinate ends at 32767, so a row of 40000 pixels needs wider entries.
    const int w = 40000;
    auto img = std::make_shared<MaskedImageExt>(w, 1);
    for (int x = 0; x < w; ++x) img->at(x, 0) = {float(x % 256), 0, 0, 0, 0, uint8_t(MaskedImage::CLEAR), 0};
    img->init_points();
    ASSERT_FALSE(img->clear_runs.empty());
    // The last run covers columns 39900 to 39999, so its start is itself beyond the 16-bit range.
    EXPECT_EQ(img->clear_runs.back().x, w - 100);
    EXPECT_EQ(img->clear_runs.back().length, 100u);
    NNF field(img->copy(), img, 1);
    field.randomize();
    int beyond = 0;
    for (int x = 0; x < w; ++x) {
        const NNFEntry& e = field.at(x, 0);
        ASSERT_GE(e.x, 0);
        ASSERT_LT(e.x, w);
        ASSERT_EQ(e.y, 0);
        // The stored distance must belong to the stored match. Later stages compare and weigh
        // entries by it without computing it again.
        ASSERT_EQ(e.distance, field.distance(x, 0, e.x, e.y));
        // The comparison adds 0 or 1. About 18 percent of the columns lie beyond 32767, so a
        // random field over 40000 entries practically must hit some.
        beyond += e.x > 32767;
    }
    EXPECT_GT(beyond, 0);
}

TEST(PatchMatchField, DistanceCountsMissingPixelsAndRefusesUnknownOnes) {
    auto a = squaresRamp(10, 10);
    EXPECT_EQ(MaskedImageExt::_distance(*a, 5, 5, *a, 5, 5, 2), 0);
    // A centre outside either picture gives the largest distance, 65535, on the target side here
    // and on the source side in the next check.
    EXPECT_EQ(MaskedImageExt::_distance(*a, -1, 5, *a, 5, 5, 2), 65535);
    EXPECT_EQ(MaskedImageExt::_distance(*a, 5, 5, *a, 10, 5, 2), 65535);
    // At the corner 16 of the 25 square pixels are missing and count as the largest difference.
    EXPECT_EQ(MaskedImageExt::_distance(*a, 0, 0, *a, 0, 0, 2), int(16.0 * 65535 / 25));
    auto nan = a->copy();
    // A NaN must also end as the largest distance, or it could slip through comparisons as a good
    // match.
    nan->at(5, 5).r = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(MaskedImageExt::_distance(*nan, 5, 5, *a, 5, 5, 2), 65535);
    // One masked pixel within the square rules out the whole pair, even for a patch compared with
    // itself. The square around (2, 2) spans 0 to 4 and does not reach it, so its distance stays
    // 0.
    a->at(6, 6).state = uint8_t(MaskedImage::MASKED);
    EXPECT_EQ(MaskedImageExt::_distance(*a, 5, 5, *a, 5, 5, 2), 65535);
    EXPECT_EQ(MaskedImageExt::_distance(*a, 2, 2, *a, 2, 2, 2), 0);
}

TEST(PatchMatchField, BoundedDistanceAgreesBelowTheBound) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 255.0f);
    auto a = std::make_shared<MaskedImageExt>(30, 25), b = std::make_shared<MaskedImageExt>(30, 25);
    // About 3 in 255 pixels become masked, enough for some patches to be refused while many remain
    // comparable.
    for (auto* img : {a.get(), b.get()})
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 30; ++x)
                img->at(x, y) = {u(rng), u(rng) * 0.1f, 40, u(rng) * 0.2f, 3, uint8_t(u(rng) < 3 ? MaskedImage::MASKED : MaskedImage::CLEAR), 0};
    // Centres reach one pixel beyond the picture on each side, so the refusal of outside centres
    // is compared as well.
    std::uniform_int_distribution<int> px(-1, 30), py(-1, 25), bound(0, 66000);
    int agreed = 0;
    for (int i = 0; i < 20000; ++i) {
        // The radius cycles through 1 to 4 and the limit falls between 0 and 8999.
        const int x = px(rng), y = py(rng), xp = px(rng), yp = py(rng), r = 1 + i % 4, limit = bound(rng) % 9000;
        const int full = MaskedImageExt::_distance(*a, x, y, *b, xp, yp, r);
        const int bounded = MaskedImageExt::_distanceBelow(*a, x, y, *b, xp, yp, r, limit);
        if (full < limit) {
            ASSERT_EQ(bounded, full) << i;
            ++agreed;
        } else {
            // At or above the limit the exact value does not matter, which leaves the bounded
            // version free to stop summing early. It must still not report less than the limit, or
            // a worse match would be accepted.
            ASSERT_GE(bounded, limit) << i;
        }
    }
    // Guards the test itself: without enough pairs below the limit the exact comparison would
    // hardly have run.
    EXPECT_GT(agreed, 100);
}

TEST(PatchMatchField, SimilarityFallsFromOneToTheFloor) {
    MaskedImageExt any(1, 1);
    EXPECT_FLOAT_EQ(MaskedImageExt::similarity[0], 1.0f);
    EXPECT_NEAR(MaskedImageExt::similarity[3277], 0.11f, 1e-4f);  // t = 5.0003, just past anchor 5
    EXPECT_FLOAT_EQ(MaskedImageExt::similarity[6554], 0.0001f);   // t = 10.0006, the floor
    EXPECT_FLOAT_EQ(MaskedImageExt::similarity[65535], 0.0001f);
    // The table has one weight for each distance from 0 to 65535, and a larger distance must never
    // weigh more than a smaller one.
    for (int i = 1; i < 65536; ++i) ASSERT_LE(MaskedImageExt::similarity[i], MaskedImageExt::similarity[i - 1]);
}

// The vote against a direct transcription of its rule, over a field that is settled (identity at
// distance 0) in most places and random elsewhere, with and without upscaling.
TEST(PatchMatchVote, MatchesTheDirectRule) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 255.0f);
    for (bool upscaled : {false, true}) {
        for (int r : {1, 3}) {
            const int w = 37, h = 29;
            // When upscaling, the source is twice the field's size plus one odd column. The field
            // covers columns 0 to 73 of it, so column 74 receives no vote and must keep its
            // starting value.
            const int sw = upscaled ? 2 * w + 1 : w, sh = upscaled ? 2 * h : h;
            auto source = std::make_shared<MaskedImageExt>(sw, sh);
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x)
                    source->at(x, y) = {u(rng), u(rng), u(rng), u(rng), u(rng),
                                        uint8_t((x > 20 && x < 26 && y > 8 && y < 14) ? MaskedImage::MASKED : MaskedImage::CLEAR), 0};
            auto target = std::make_shared<MaskedImageExt>(w, h);
            // The field's entries are in coarse coordinates, so with upscaling it gets a source
            // picture of the small size and the fine one goes only to the vote.
            NNF field(target, upscaled ? std::make_shared<MaskedImageExt>(w, h) : source, r);
            // Matches may lie up to two pixels outside the field, which makes the vote skip
            // sources that do not exist.
            std::uniform_int_distribution<int> px(-2, w + 1), py(-2, h + 1), pd(0, 70000);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool wild = (x > 15 && x < 30 && y > 5 && y < 20) || (x + y) % 17 == 0;
                    // The remainder keeps wild distances within 0 to 65535, the range of the
                    // similarity table. Settled entries point at themselves, some with distance 5
                    // so that identity and distance 0 do not always come together.
                    field.at(x, y) = wild ? NNFEntry{px(rng), py(rng), pd(rng) % 65536} : NNFEntry{x, y, (x * y) % 23 == 0 ? 5 : 0};
                }
            auto expected = std::make_shared<MaskedImageExt>(sw, sh);
            // Recognisable starting values and the MASKED state show whether a pixel without any
            // vote is left alone.
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x) expected->at(x, y) = {1, 2, 3, 4, 5, uint8_t(MaskedImage::MASKED), 0};
            auto got = expected->copy();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    double acc[4][5] = {}, wsum[4] = {};
                    for (int dy = -r; dy <= r; ++dy)
                        for (int dx = -r; dx <= r; ++dx) {
                            if (x + dx < 0 || x + dx >= w || y + dy < 0 || y + dy >= h) continue;
                            const NNFEntry e = field.at(x + dx, y + dy);
                            // The neighbour's match e belongs to its own centre, so this pixel's
                            // counterpart lies the same step back. With dx = 1 and a match at
                            // column 10 the source column is 9.
                            const int xs = e.x - dx, ys = e.y - dy;
                            if (!source->contains(xs, ys)) continue;
                            const double weight = MaskedImageExt::similarity[e.distance];
                            // With upscaling one coarse match votes for four fine pixels: bit 0 of
                            // k selects the column and bit 1 the row. Each of the four has its own
                            // sum, because some of its sources may be masked or missing while
                            // others are not.
                            for (int k = 0; k < (upscaled ? 4 : 1); ++k) {
                                const int sx = upscaled ? 2 * xs + (k & 1) : xs, sy = upscaled ? 2 * ys + (k >> 1) : ys;
                                if (!source->contains(sx, sy) || source->at(sx, sy).state != MaskedImage::CLEAR) continue;
                                const MaskedPixel& p = source->at(sx, sy);
                                const float v[5] = {p.r, p.g, p.b, p.gx, p.gy};
                                for (int c = 0; c < 5; ++c) acc[k][c] += weight * v[c];
                                wsum[k] += weight;
                            }
                        }
                    for (int k = 0; k < (upscaled ? 4 : 1); ++k) {
                        // Without any weight there is no average to write, and dividing would give
                        // NaN.
                        if (!(wsum[k] > 0)) continue;
                        MaskedPixel& o = expected->at(upscaled ? 2 * x + (k & 1) : x, upscaled ? 2 * y + (k >> 1) : y);
                        float* c[5] = {&o.r, &o.g, &o.b, &o.gx, &o.gy};
                        // The average is cut to a whole number, not rounded, and the filled pixel
                        // becomes CLEAR.
                        for (int i = 0; i < 5; ++i) *c[i] = float(std::trunc(acc[k][i] / wsum[k]));
                        o.state = uint8_t(MaskedImage::CLEAR);
                    }
                }
            Inpaint::VoteForPixels(field, *got, *source, upscaled, r);
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x) {
                    const MaskedPixel &a = got->at(x, y), &b = expected->at(x, y);
                    // The comparison is exact, so a shortcut for settled areas may not change even
                    // one truncated value.
                    ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.gx == b.gx && a.gy == b.gy && a.state == b.state)
                        << upscaled << " r" << r << ": " << x << "," << y << " " << a.r << " vs " << b.r;
                }
        }
    }
}

TEST(PatchMatchOffsets, WalshFeaturesOfAFlatBlockAreItsMean) {
    auto img = std::make_shared<MaskedImageExt>(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) img->at(x, y) = {100, 50, 25, 3, 4, uint8_t(MaskedImage::CLEAR), 0};
    // This pixel must spoil the block of (14, 14) but not the one of (5, 5).
    img->at(15, 15).state = uint8_t(MaskedImage::MASKED);
    img->init_walsh();
    const WalshFeature& f = img->walsh_features[size_t(5) * 20 + 5];
    EXPECT_FALSE(f.invalid);
    // A flat block has only its mean coefficient: 64 * 100 / 8 = 800 for the first channel and 64
    // * 50 / 8 = 400 for the second.
    EXPECT_NEAR(f.coeffs[0], 800.0f, 1e-3f);  // 64 values / sqrt(8) / sqrt(8)
    EXPECT_NEAR(f.coeffs[1], 400.0f, 1e-3f);
    // The two gradients are 3 * 8 = 24 and 4 * 8 = 32, joined into one length of 40.
    EXPECT_NEAR(f.coeffs[3], 40.0f, 1e-3f);   // |(24, 32)|
    for (int i = 4; i < 32; ++i) EXPECT_NEAR(f.coeffs[i], 0.0f, 1e-3f) << i;
    EXPECT_TRUE(img->walsh_features[size_t(14) * 20 + 14].invalid);
    // An invalid feature gives the largest distance, just as an unknown pixel does in the plain
    // distance.
    EXPECT_EQ(MaskedImageExt::_distanceWalsh(*img, 5, 5, *img, 14, 14), 65535);
    EXPECT_EQ(MaskedImageExt::_distanceWalsh(*img, 5, 5, *img, 6, 5), 0);
}

TEST(PatchMatchOffsets, HistogramFileAndTheMutedLeafCount) {
    vxtest::TempDir dir;
    Inpaint engine(48, 40, 48, 40, 1, nullptr, nullptr, nullptr);
    engine.set_params(4, true, 1.0f);
    engine.working_image = std::make_shared<MaskedImageExt>(48, 40);
    // The picture repeats every 12 columns and every 10 rows, so many patches have exact copies at
    // regular offsets.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x)
            engine.working_image->at(x, y) = {float((x % 12) * 20), float((y % 10) * 25), 9, 0, 0, uint8_t(MaskedImage::CLEAR), 0};
    testing::internal::CaptureStdout();
    // This small picture yields no main offsets, yet the histogram file is still written to the
    // given directory.
    EXPECT_TRUE(engine.getMainOffsets(dir.path().string()).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("kdTree leaves"), std::string::npos);
    const auto file = dir / "off_96_80.raw";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The histogram holds one byte per offset. Offsets run in both directions, so it is twice the
    // picture on each axis: 96 x 80.
    ASSERT_EQ(bytes.size(), 96u * 80u);
    EXPECT_EQ(*std::max_element(bytes.begin(), bytes.end()), 255);
    // Row 40 and column 48 are the middle of the file. A patch matched with itself must not be
    // counted, or it would dwarf the real offsets.
    EXPECT_EQ(bytes[size_t(40) * 96 + 48], 0);  // offset (0, 0)

    // The same call again with the output unmuted must print the leaf count, which shows that its
    // absence before came from the flag.
    zaze::cout.muted = false;
    testing::internal::CaptureStdout();
    engine.getMainOffsets(dir.path().string());
    const std::string said = testing::internal::GetCapturedStdout();
    zaze::cout.muted = true;
    EXPECT_NE(said.find("kdTree leaves: "), std::string::npos);
}

TEST(PatchMatchEngine, LevelRadiusFollowsTheQuality) {
    Inpaint engine(100, 100, 100, 100, 1, nullptr, nullptr, nullptr);
    // The radius of 4 set here is the one both ends share at quality 0.5.
    engine.set_params(4, true, 1.0f);
    struct Case {
        float quality;
        int finest, coarsest;
    };
    // Low quality uses a small radius on the finest level and a large one on the coarsest, 1 and
    // 5, while high quality turns this round to 5 and 2.
    for (const Case& c : {Case{0.0f, 1, 5}, Case{0.5f, 4, 4}, Case{1.0f, 5, 2}}) {
        engine.set_quality(c.quality);
        EXPECT_EQ(engine.levelRadius(0, 5), c.finest) << c.quality;
        EXPECT_EQ(engine.levelRadius(4, 5), c.coarsest) << c.quality;
        EXPECT_EQ(engine.levelRadius(0, 1), c.finest) << c.quality;  // a lone level counts as the finest
    }
}

}  // namespace
