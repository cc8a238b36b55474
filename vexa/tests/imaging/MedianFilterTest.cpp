/*
 * Checks a median filter on bytes against a brute-force median that sorts every window, using
 * repeatable pseudo-random pictures. The table cases vary size, radius, channel count and memory
 * budget, so the split into stripes is exercised through the filter as well as on its own. Refused
 * calls must report on stderr and leave the output as it was. The last test takes the filter's own
 * output as its yardstick for the maximum found without a filtered picture, so it relies on the
 * table cases passing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <vexa/imaging/MedianFilter.h>

namespace {

// A linear congruential generator that wraps modulo 2^32, so a seed gives the same bytes on every
// run. Bits 23 to 30 are taken because the low bits of such a generator repeat after short
// periods.
std::vector<unsigned char> noise(size_t n, unsigned seed) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        v[i] = static_cast<unsigned char>(seed >> 23);
    }
    return v;
}

// Clamping the coordinates repeats the edge samples, so each window holds (2r + 1)^2 values even
// at a corner. That count is odd and index size / 2 is the true middle: radius 1 gives 9 values
// and index 4. Input rows are `step` bytes apart, output rows are packed.
std::vector<unsigned char> referenceMedian(const std::vector<unsigned char>& src, int w, int h, int step, int cn, int r) {
    std::vector<unsigned char> out(size_t(h) * w * cn);
    std::vector<unsigned char> window;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < cn; ++c) {
                window.clear();
                for (int j = -r; j <= r; ++j)
                    for (int i = -r; i <= r; ++i)
                        window.push_back(src[size_t(std::clamp(y + j, 0, h - 1)) * step + size_t(std::clamp(x + i, 0, w - 1)) * cn + c]);
                std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
                out[(size_t(y) * w + x) * cn + c] = window[window.size() / 2];
            }
    return out;
}

struct MedianCase {
    const char* name;
    int w, h, r, cn;
    unsigned long memsize;
};
// ExactlyOneKernelWide is 2 * 3 + 1 = 7 on both sides, the smallest picture radius 3 allows.
// StripesOfTheMinimum has 2r + 1 = 5 units of 544 for radius 2; StripeSplit below shows that 2r
// units are too few.
const MedianCase kMedianCases[] = {{"RadiusOne", 17, 9, 1, 1, 524288},        {"ThreeChannels", 20, 11, 2, 3, 524288},
                                   {"ExactlyOneKernelWide", 7, 7, 3, 1, 524288}, {"ManyStripes", 61, 13, 3, 1, 544 * 12},
                                   {"StripesOfTheMinimum", 40, 9, 2, 2, 544 * 5}, {"RadiusZero", 6, 4, 0, 1, 524288}};

class MedianTable : public ::testing::TestWithParam<MedianCase> {};

TEST_P(MedianTable, MatchesTheSortedWindowMedian) {
    const MedianCase& c = GetParam();
    // Source and destination strides differ by the 5 padding bytes, so mixing them up would shear
    // the picture. The padding holds noise too, which would disturb the medians if it were read.
    const int step = c.w * c.cn + 5;  // padded rows
    const auto src = noise(size_t(step) * c.h, 7u + unsigned(c.w));
    std::vector<unsigned char> dst(size_t(c.w) * c.h * c.cn, 0xAB);
    ctmf(src.data(), dst.data(), c.w, c.h, step, c.w * c.cn, c.r, c.cn, c.memsize);
    EXPECT_EQ(dst, referenceMedian(src, c.w, c.h, step, c.cn, c.r));
}
// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, MedianTable, ::testing::ValuesIn(kMedianCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(MedianFilter, StripeSplit) {
    using S = std::vector<std::pair<int, int>>;
    // Pairs are first column and width. Neighbours overlap by 2r = 6 columns, so starts advance by
    // 863 - 6 = 857; the seventh starts at 6 * 857 = 5142 and takes the remaining 858 columns up
    // to 6000.
    EXPECT_EQ(vexa::medianStripes(6000, 3, 524288),
              (S{{0, 863}, {857, 863}, {1714, 863}, {2571, 863}, {3428, 863}, {4285, 863}, {5142, 858}}));
    EXPECT_EQ(vexa::medianStripes(7, 3, 524288), (S{{0, 7}}));
    EXPECT_TRUE(vexa::medianStripes(100, 3, 544 * 6).empty());
}

TEST(MedianFilter, BlocksAndSpecks) {
    const int w = 12, h = 12;
    std::vector<unsigned char> img(size_t(w) * h, 10), out(img.size());
    img[size_t(6) * w + 6] = 250;
    // The speck is one of 9 values in any window, and 5 are needed to move the median.
    ctmf(img.data(), out.data(), w, h, w, w, 1, 1, 524288);
    EXPECT_EQ(out, std::vector<unsigned char>(img.size(), 10));
    std::fill(img.begin(), img.end(), 10);
    for (int y = 4; y < 7; ++y)
        for (int x = 4; x < 7; ++x) img[size_t(y) * w + x] = 200;
    ctmf(img.data(), out.data(), w, h, w, w, 1, 1, 524288);
    int bright = 0;
    for (unsigned char v : out) bright += v == 200;
    // At radius 1 a corner of the 3x3 block sees 4 bright values of 9 and goes dark, a side pixel
    // sees 6 and the centre 9. Four sides and the centre remain.
    EXPECT_EQ(bright, 5);
    EXPECT_EQ(out[size_t(4) * w + 4], 10);
    EXPECT_EQ(out[size_t(5) * w + 4], 200);
    // A radius 2 window has 25 values, and the block's 9 fall short of the 13 needed.
    ctmf(img.data(), out.data(), w, h, w, w, 2, 1, 524288);
    EXPECT_EQ(out, std::vector<unsigned char>(img.size(), 10));
}

TEST(MedianFilter, BrokenPreconditionsAreRefused) {
    std::vector<unsigned char> src(64 * 64, 5), dst(src.size(), 0);
    struct Case { int w, h, r; unsigned long memsize; int step; };
    // In order: radius 128, a width and then a height below 2r + 1 = 7, a negative radius, a
    // budget of only 2r units, and a stride shorter than the row.
    const Case cases[] = {{64, 64, 128, 524288, 64}, {6, 64, 3, 524288, 64}, {64, 6, 3, 524288, 64},
                          {64, 64, -1, 524288, 64}, {64, 64, 3, 544 * 6, 64}, {64, 64, 1, 524288, 10}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        ctmf(src.data(), dst.data(), c.w, c.h, c.step, c.step, c.r, 1, c.memsize);
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << c.w << "x" << c.h << " r " << c.r;
        // The source is all 5, so even a partly filtered output would differ from the zeros.
        EXPECT_EQ(dst, std::vector<unsigned char>(dst.size(), 0));
    }
    testing::internal::CaptureStderr();
    ctmf(src.data(), src.data() + 8, 32, 32, 64, 64, 1, 1, 524288);  // overlapping
    // The word is looked for because other refusals print to stderr as well.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("overlap"), std::string::npos);
}

// The largest filtered value, found without the filtered picture, against the filter's own output:
// noise, which lands between the extremes, and bright patches at an edge and a corner, where the
// repeated edge samples decide whether a window reaches half.
TEST(MedianFilter, MaximumMatchesTheFilteredPicture) {
    struct Case { const char* name; int w, h, r; };
    // Radius 8 gives 17 * 17 = 289 samples per window, more than an 8-bit counter can hold. Tall
    // is just one radius 3 window wide.
    const Case shapes[] = {{"Square", 40, 40, 3}, {"Wide", 61, 9, 3}, {"Tall", 7, 30, 3}, {"RadiusOne", 13, 11, 1}, {"CountsPastAByte", 40, 37, 8}};
    for (const Case& c : shapes) {
        const int step = c.w + 3;
        std::vector<std::vector<unsigned char>> pictures;
        for (unsigned seed : {1u, 2u, 3u}) pictures.push_back(noise(size_t(step) * c.h, seed * 31u + unsigned(c.w)));
        // With radius 3 and side 2, the window at the corner pixel has 5 of 7 columns and 5 of 7
        // rows in the patch: 25 of 49, just enough. On the left edge the same patch fills 5 * 2 =
        // 10 and vanishes, while side 4 fills 7 * 4 = 28 and stays.
        for (int side : {2, 3, 4, 5}) {
            std::vector<unsigned char> corner(size_t(step) * c.h, 20), edge = corner;
            for (int y = 0; y < std::min(side, c.h); ++y)
                for (int x = 0; x < std::min(side, c.w); ++x) {
                    corner[size_t(y) * step + x] = 240;
                    edge[size_t(c.h / 2 + y - side / 2) * step + x] = 250;
                }
            pictures.push_back(corner);
            pictures.push_back(edge);
        }
        pictures.emplace_back(size_t(step) * c.h, 77);
        for (const auto& src : pictures) {
            std::vector<unsigned char> dst(size_t(c.w) * c.h);
            ctmf(src.data(), dst.data(), c.w, c.h, step, c.w, c.r, 1, 524288);
            EXPECT_EQ(vexa::medianMaximum(src.data(), c.w, c.h, step, c.r), int(*std::max_element(dst.begin(), dst.end())))
                << c.name;
        }
    }
    const std::vector<unsigned char> small = noise(36, 5);
    // Radius 0 makes each window a single sample, so the answer is the brightest pixel.
    EXPECT_EQ(vexa::medianMaximum(small.data(), 6, 6, 6, 0), int(*std::max_element(small.begin(), small.end())));
    // -1 cannot be mistaken for a byte value. It answers a picture narrower than 2r + 1 = 7 here,
    // and a stride below the width in the next call.
    EXPECT_EQ(vexa::medianMaximum(small.data(), 6, 6, 6, 3), -1);
    EXPECT_EQ(vexa::medianMaximum(small.data(), 6, 6, 5, 1), -1);
}

}  // namespace
