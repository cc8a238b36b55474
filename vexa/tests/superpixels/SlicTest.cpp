/*
 * Runs the segmenter on small synthetic images whose seeds, contours and labels can be worked out
 * by hand, first stage by stage and then through its complete entry points. A helper takes a
 * segmenter through Lab conversion and edge detection before seeding, because seeding relies on
 * the channels left in the object. The last test uses the float entry point, which quantises
 * colours before it labels them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include <vexa/superpixels/SLIC.h>
#include <vexa/superpixels/SuperpixelExports.h>

namespace {

std::vector<unsigned int> uniformWords(int w, int h, unsigned int word = 0x808080) {
    return std::vector<unsigned int>(size_t(w) * h, word);
}

// Blocks 17 pixels wide and 13 high switch red and green, and blue is x * y modulo 256. At (20, 5)
// that gives 220, 40 and 100, packed as 0xDC2864.
std::vector<unsigned int> blobs(int w, int h) {
    std::vector<unsigned int> words(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned r = ((x / 17) % 2) ? 220 : 30, g = ((y / 13) % 2) ? 200 : 40, b = (x * y) % 256;
            words[size_t(y) * w + x] = (r << 16) | (g << 8) | b;
        }
    return words;
}

struct Seeds {
    std::vector<double> l, a, b, x, y;
};

Seeds seedsForK(SLIC& s, const std::vector<unsigned int>& words, int w, int h, int K, bool perturb) {
    // The conversion is handed no size, so the object's width and height must be set before it
    // runs.
    s.width = w;
    s.height = h;
    s.DoRGBtoLABConversion(words.data(), s.lChannel, s.aChannel, s.bChannel);
    std::vector<double> edges;
    s.DetectLabEdges(s.lChannel, s.aChannel, s.bChannel, w, h, edges);
    Seeds seeds;
    s.GetLABXYSeeds_ForGivenK(seeds.l, seeds.a, seeds.b, seeds.x, seeds.y, K, perturb, edges);
    return seeds;
}

TEST(Slic, HexagonalSeedsForK) {
    SLIC s;
    const Seeds seeds = seedsForK(s, uniformWords(100, 100), 100, 100, 100, false);
    std::vector<std::vector<int>> rows;
    for (size_t i = 0; i < seeds.x.size(); ++i) {
        const int y = int(seeds.y[i]);
        // With n rows open, the current one lies at y = n * 10 - 5. A seed at y = 15 after one row
        // therefore opens the second, and the assertion below fails on a skipped row.
        if (rows.empty() || int(rows.size()) * 10 - 5 != y) rows.emplace_back();
        rows.back().push_back(int(seeds.x[i]));
        ASSERT_EQ(y, int(rows.size() - 1) * 10 + 5);
    }
    ASSERT_EQ(rows.size(), 10u);
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<int> want;
        // Odd rows are shifted by half a step: even rows hold 5 to 95, ten seeds, and odd rows 10
        // to 90, nine seeds.
        for (int x = (r % 2) ? 10 : 5; x <= 95; x += 10) {
            if ((r % 2) && x > 90) break;
            want.push_back(x);
        }
        EXPECT_EQ(rows[r], want) << "row " << r;
    }
}

TEST(Slic, GridSeedsForStepSpreadTheError) {
    SLIC s;
    const auto words = uniformWords(95, 95);
    s.width = s.height = 95;
    s.DoRGBtoLABConversion(words.data(), s.lChannel, s.aChannel, s.bChannel);
    std::vector<double> edges;
    s.DetectLabEdges(s.lChannel, s.aChannel, s.bChannel, 95, 95, edges);
    Seeds seeds;
    s.GetLABXYSeeds_ForGivenStepSize(seeds.l, seeds.a, seeds.b, seeds.x, seeds.y, 10, true, edges);
    ASSERT_EQ(seeds.x.size(), 100u);  // int(9.5 + 0.5) = 10 strips a side
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) {
            const size_t k = size_t(j) * 10 + i;
            // Ten strips of 10 need 5 pixels more than the image has, so each gives back half a
            // pixel. The cast truncates toward zero: strip 1 stays at 15, and strip 9 moves from
            // 95, just outside the image, to 91.
            EXPECT_EQ(int(seeds.x[k]), i * 10 + 5 + int(i * -0.5)) << i;  // -0.5 pixel a strip
            EXPECT_EQ(int(seeds.y[k]), j * 10 + 5 + int(j * -0.5)) << j;
        }
}

TEST(Slic, UniformImageKeepsItsSeedsAndSegmentsIntoTheGrid) {
    SLIC plain, perturbed;
    const auto words = uniformWords(100, 100);
    const Seeds a = seedsForK(plain, words, 100, 100, 100, false);
    const Seeds b = seedsForK(perturbed, words, 100, 100, 100, true);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);

    SLIC segmenter;
    std::vector<int> labels(100 * 100);
    int count = 0;
    segmenter.PerformSLICO_ForGivenK(words.data(), 100, 100, labels.data(), count, 100, 10.0);
    // The hexagonal grid starts from 95 seeds, so the final count may differ a little from the 100
    // asked for.
    EXPECT_GE(count, 80);
    EXPECT_LE(count, 110);
    for (int l : labels) ASSERT_TRUE(l >= 0 && l < count);
}

// Edges draw seeds away from strong colour steps.
TEST(Slic, SeedsMoveToLowerEdgeMagnitude) {
    SLIC s;
    auto words = uniformWords(30, 30);
    for (int y = 0; y < 30; ++y) words[size_t(y) * 30 + 16] = 0xFFFFFF;  // a bright column at x = 16
    const Seeds seeds = seedsForK(s, words, 30, 30, 9, true);  // s = 10: seeds at x = 5, 15, 25 and 10, 20
    ASSERT_EQ(seeds.x.size(), 8u);
    // x = 15 sits on the step's gradient; its left neighbour, the first one looked at, has none.
    EXPECT_EQ(std::count(seeds.x.begin(), seeds.x.end(), 15.0), 0);
    // The rows at y = 5 and y = 25 each have a seed at x = 15, hence two at 14; the row at y = 15
    // has its seeds at 10 and 20.
    EXPECT_EQ(std::count(seeds.x.begin(), seeds.x.end(), 14.0), 2);
    EXPECT_EQ(std::count(seeds.x.begin(), seeds.x.end(), 25.0), 2);
}

TEST(Slic, ContourNeedsMoreThanOneDifferentNeighbour) {
    std::vector<int> labels(25, 0);
    labels[0] = 1;  // corner pixel: three differently labelled neighbours
    std::vector<unsigned int> one(25, 0x123456), two(25, 0x123456);
    SLIC s;
    s.DrawContoursAroundSegments(one.data(), labels.data(), 5, 5, 0xABCDEF);
    EXPECT_EQ(one[0], 0xABCDEFu);
    EXPECT_EQ(one[1], 0x123456u);  // a single other label next to it
    EXPECT_EQ(one[5], 0x123456u);
    EXPECT_EQ(one[6], 0x123456u);
    s.DrawContoursAroundSegmentsTwoColors(two.data(), labels.data(), 5, 5);
    EXPECT_EQ(two[0], 0xFFFFFFu);
    // The contour pixel turns white and its neighbours black, even those that are no contour
    // themselves; pixel 2 does not touch it and keeps its colour.
    EXPECT_EQ(two[1], 0u);
    EXPECT_EQ(two[6], 0u);
    EXPECT_EQ(two[2], 0x123456u);
}

TEST(Slic, ConnectivityMergesSmallSegments) {
    // A 10 x 10 label image of two halves with a 2-pixel stray segment in the left half.
    std::vector<int> in(100), out(100);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) in[size_t(y) * 10 + x] = x < 5 ? 0 : 1;
    // Pixels 44 and 54 are (4, 4) and (4, 5), touching the right half at 45 and 55. Two pixels are
    // below the limit of 12, so they cannot remain a segment.
    in[44] = in[54] = 7;
    SLIC s;
    int count = 0;
    s.EnforceLabelConnectivity(in.data(), 10, 10, out.data(), count, 2);  // limit 100 / 2 / 4 = 12
    EXPECT_EQ(count, 2);
    // The stray takes the last labelled 4-neighbour of its first pixel: left, up, then right.
    EXPECT_EQ(out[44], out[45]);
    EXPECT_EQ(out[54], out[45]);
    EXPECT_EQ(std::set<int>(out.begin(), out.end()).size(), 2u);
}

// Nonsense sizes and counts give labels inside [0, count) without dividing by zero.
TEST(Slic, DegenerateArgumentsStayInRange) {
    struct Case {
        // The value is a step size when byStep is set and a segment count otherwise.
        int w, h, value;
        bool byStep;
    };
    const Case cases[] = {{40, 30, 0, false},  {40, 30, -5, false}, {40, 30, 100000, false}, {1000, 2, 2, false},
                          {1, 1, 1, false},    {40, 30, 0, true},   {40, 30, -3, true},      {40, 30, 1000, true},
                          {1, 50, 1, true},    {3, 3, 2, true},     {0, 10, 4, false},       {10, 0, 4, true}};
    for (const Case& c : cases) {
        const auto words = blobs(std::max(c.w, 1), std::max(c.h, 1));
        // The extra element keeps the buffer non-empty for a zero-sized image, and -2 marks pixels
        // that were never labelled, which fail the range check below.
        std::vector<int> labels(size_t(std::max(c.w, 0)) * std::max(c.h, 0) + 1, -2);
        int count = -1;
        SLIC s;
        if (c.byStep)
            s.PerformSLICO_ForGivenStepSize(words.data(), c.w, c.h, labels.data(), count, c.value, 0.0);
        else
            s.PerformSLICO_ForGivenK(words.data(), c.w, c.h, labels.data(), count, c.value, 0.0);
        const size_t n = size_t(std::max(c.w, 0)) * std::max(c.h, 0);
        if (n == 0) {
            EXPECT_EQ(count, 0);
            continue;
        }
        EXPECT_GE(count, 1) << c.w << "x" << c.h << " " << c.value;
        for (size_t i = 0; i < n; ++i) ASSERT_TRUE(labels[i] >= 0 && labels[i] < count) << c.w << "x" << c.h << " " << c.value;
    }
}

TEST(SlicEntry, QuantisesLikeTheSegmenterAndIgnoresCompactness) {
    std::vector<vexa::PixelRGB<float>> pixels(60 * 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            pixels[size_t(y) * 60 + x] = {x < 30 ? 1.0f : 0.1f, 0.5f, y < 20 ? 0.0f : 0.9f};
    pixels[0] = {1.0f, 0.5f, 0.0f};
    pixels[1] = {1.7f, -0.2f, 0.5f};  // outside [0, 1]: clamped, not wrapped
    std::vector<int> a(pixels.size()), b(pixels.size()), c(pixels.size());
    std::vector<float> q(pixels.size() * 3);
    vexa::slic(pixels.data(), a.data(), 60, 40, 12, 0.0f, q.data());
    // Compactness goes from 0 to 50 and the quantised output is left out; neither may change a
    // label.
    vexa::slic(pixels.data(), b.data(), 60, 40, 12, 50.0f, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_FLOAT_EQ(q[0], 1.0f);
    // 0.5 * 255 is 127.5, cut down to 127 rather than rounded up, hence about 0.498.
    EXPECT_NEAR(q[1], 0.498039f, 1e-6f);
    EXPECT_FLOAT_EQ(q[2], 0.0f);
    EXPECT_FLOAT_EQ(q[3], 1.0f);
    EXPECT_FLOAT_EQ(q[4], 0.0f);
    EXPECT_NEAR(q[5], 127 * 0.003921569f, 1e-7f);
    EXPECT_GT(std::set<int>(a.begin(), a.end()).size(), 3u);
    // Labels follow the colour edges: no label spans both sides of x = 30 in the top rows.
    for (int y = 2; y < 18; ++y) EXPECT_NE(a[size_t(y) * 60 + 27], a[size_t(y) * 60 + 32]);

    std::vector<int> none(1, 42);
    // A zero size leaves the labels alone, so the 42 survives, while a negative width must throw
    // instead of passing as empty.
    vexa::slic(pixels.data(), none.data(), 0, 0, 5, 1.0f, q.data());
    EXPECT_EQ(none[0], 42);
    EXPECT_THROW(vexa::slic(pixels.data(), a.data(), -2, 5, 5, 1.0f, nullptr), std::length_error);
}

}  // namespace
