// The clip mask's helpers against their plain forms: the largest window median behind the clip
// levels (every window's median by sorting, and the median filter's own windows) and the box mean
// of the clipped areas' level and weight (every sample summed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <vexa/imaging/MedianFilter.h>
#include <vexa/raw/RawImageData.h>

namespace {

using Plane = std::vector<uint8_t>;

// Every window's median with the edges repeated, the largest of them.
int plainLargestMedian(const Plane& p, int w, int h, int r) {
    // Brute force on purpose: it shares no idea with a faster search, so agreement means
    // something. It costs (2r + 1)² samples per pixel, which limits it to small planes.
    std::vector<uint8_t> window;
    int best = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            window.clear();
            for (int j = -r; j <= r; ++j)
                for (int i = -r; i <= r; ++i)
                    window.push_back(p[size_t(std::clamp(y + j, 0, h - 1)) * size_t(w) + size_t(std::clamp(x + i, 0, w - 1))]);
            // The count is odd, so size / 2 is the true middle: for r = 3 it is index 24 of 49,
            // with 24 values on either side. nth_element places just that one value correctly,
            // which is all that is read.
            const auto mid = window.begin() + std::ptrdiff_t(window.size() / 2);
            std::nth_element(window.begin(), mid, window.end());
            best = std::max(best, int(*mid));
        }
    return best;
}

// Repeatable values from 0 to spread - 1, the same for a given seed on every platform because
// uint32_t wraps on overflow. The top byte is taken since the low bits of such a generator repeat
// after a short cycle. `spread` must not be 0.
Plane noise(int w, int h, uint32_t seed, int spread) {
    Plane p(size_t(w) * size_t(h));
    for (auto& v : p) {
        seed = seed * 1664525u + 1013904223u;
        v = uint8_t((seed >> 24) % uint32_t(spread));
    }
    return p;
}

// A dark plane with a bright block of bw x bh at (bx, by).
Plane block(int w, int h, int bx, int by, int bw, int bh, uint8_t level) {
    // The dark level is 3 rather than 0, so a median of dark samples can be told from the 0
    // returned for an empty plane. The block is not clipped, so it has to lie within the plane.
    Plane p(size_t(w) * size_t(h), 3);
    for (int y = by; y < by + bh; ++y)
        for (int x = bx; x < bx + bw; ++x) p[size_t(y) * size_t(w) + size_t(x)] = level;
    return p;
}

// `plane` must hold w * h samples, as both searches index it from these sizes without a check.
struct Case {
    const char* what;
    int w, h, r;
    Plane plane;
};

TEST(WindowMedian, LargestMedianMatchesEveryWindowSorted) {
    // The checks after the loop pick cases 8 to 11 by position, so a new case belongs after those
    // or the indices there must move with it.
    const Case cases[] = {
        {"noise, full range", 53, 41, 3, noise(53, 41, 1, 256)},
        {"noise, few levels", 37, 29, 3, noise(37, 29, 7, 4)},
        {"noise, radius 0", 19, 11, 0, noise(19, 11, 3, 256)},
        {"noise, radius 1", 20, 17, 1, noise(20, 17, 5, 256)},
        {"noise, radius 7", 40, 33, 7, noise(40, 33, 9, 256)},
        {"narrower than a window", 3, 30, 3, noise(3, 30, 11, 256)},
        {"one sample", 1, 1, 3, Plane{200}},
        {"one row", 45, 1, 3, noise(45, 1, 13, 256)},
        // 25 bright samples of 49 make a median, 24 do not.
        {"5 x 5 block", 30, 30, 3, block(30, 30, 10, 12, 5, 5, 250)},
        {"4 x 6 block", 30, 30, 3, block(30, 30, 10, 12, 4, 6, 250)},
        // In a corner the repeated edges count the block's samples more than once.
        {"3 x 3 block in a corner", 30, 30, 3, block(30, 30, 0, 0, 3, 3, 255)},
        {"3 x 3 block inside", 30, 30, 3, block(30, 30, 12, 12, 3, 3, 255)},
        {"block on the last column", 33, 18, 3, block(33, 18, 31, 5, 2, 8, 128)},
        {"flat at 255", 17, 9, 3, Plane(17 * 9, 255)},
        {"flat at 0", 17, 9, 3, Plane(17 * 9, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vexa::largestWindowMedian(c.plane.data(), c.w, c.h, c.r), plainLargestMedian(c.plane, c.w, c.h, c.r));
    }
    // The blocks' cases are not trivially equal: some reach the block's level, some do not.
    EXPECT_EQ(vexa::largestWindowMedian(cases[8].plane.data(), 30, 30, 3), 250);
    // At most 24 of 49 samples are bright, so the middle one is still dark.
    EXPECT_EQ(vexa::largestWindowMedian(cases[9].plane.data(), 30, 30, 3), 3);
    // The window centred on the corner sample reads columns 0, 0, 0, 0, 1, 2, 3, and rows alike: 6
    // x 6 = 36 of its 49 samples are bright. Away from the border the same block supplies 9, too
    // few.
    EXPECT_EQ(vexa::largestWindowMedian(cases[10].plane.data(), 30, 30, 3), 255);
    EXPECT_EQ(vexa::largestWindowMedian(cases[11].plane.data(), 30, 30, 3), 3);
}

TEST(WindowMedian, LargestMedianIsTheMedianFiltersLargest) {
    for (const auto& [w, h, spread] : {std::tuple{512, 512, 256}, std::tuple{300, 77, 40}, std::tuple{7, 7, 256}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        const Plane p = noise(w, h, uint32_t(w * 31 + h), spread);
        Plane filtered(p.size());
        // Both strides equal the width as the planes have no padding; radius 3 and one channel
        // match the call below.
        ctmf(p.data(), filtered.data(), w, h, w, w, 3, 1, 0x80000);
        EXPECT_EQ(vexa::largestWindowMedian(p.data(), w, h, 3), int(*std::max_element(filtered.begin(), filtered.end())));
    }
}

TEST(WindowMedian, EmptyPlanesAndRadiiOutsideTheRange) {
    // Parentheses make 16 samples of value 9, enough for 4 x 4; braces would make two samples, 16
    // and 9.
    const Plane p(16, 9);
    EXPECT_EQ(vexa::largestWindowMedian(p.data(), 0, 4, 3), 0);
    EXPECT_EQ(vexa::largestWindowMedian(p.data(), 4, -1, 3), 0);
    EXPECT_EQ(vexa::largestWindowMedian(nullptr, 4, 4, 3), 0);
    // Radius 7 is accepted in the cases above, so 8 is the first one past the upper end, as -1 is
    // past the lower.
    EXPECT_THROW(vexa::largestWindowMedian(p.data(), 4, 4, 8), std::invalid_argument);
    EXPECT_THROW(vexa::largestWindowMedian(p.data(), 4, 4, -1), std::invalid_argument);
}

}  // namespace

namespace {

// A plane of zeros (some of them negative) with bright blobs at the given places, a few samples
// that are not numbers or infinite among them when `specials`.
std::vector<float> sparsePlane(int w, int h, std::initializer_list<std::pair<int, int>> blobs, bool specials) {
    std::vector<float> p(size_t(w) * size_t(h), 0.0f);
    uint32_t state = uint32_t(w * 131 + h);
    // Every seventh sample is -0, which equals 0 in a comparison but has other bits, so a skip
    // that loses the sign can show up.
    for (size_t i = 0; i < p.size(); i += 7) p[i] = -0.0f;
    for (const auto& [bx, by] : blobs)
        for (int y = std::max(by - 2, 0); y < std::min(by + 3, h); ++y)
            for (int x = std::max(bx - 3, 0); x < std::min(bx + 4, w); ++x) {
                state = state * 1664525u + 1013904223u;
                // Values run from 0.3 to about 0.301, uneven in their low bits, so sums taken in
                // another order would tend to round differently.
                p[size_t(y) * size_t(w) + size_t(x)] = float(state >> 8) / float(1 << 24) * 1e-3f + 0.3f;
            }
    if (specials && !p.empty()) {
        p[p.size() / 2] = std::nanf("");
        p[p.size() / 3] = INFINITY;
    }
    return p;
}

// Every row's zeros before its first sample that is not zero, from its fifth on, as -0.
std::vector<float> negativeZerosBefore(std::vector<float> plane, int w) {
    for (size_t y = 0; y < plane.size() / size_t(w); ++y)
        for (size_t x = 4; x < size_t(w) && plane[y * size_t(w) + x] == 0.0f; ++x) plane[y * size_t(w) + x] = -0.0f;
    return plane;
}

TEST(BoxMean, SkippingLeadingZerosGivesTheBitsOfSummingEverySample) {
    // Hides the Case of the median tests inside this body; its plane holds floats.
    struct Case {
        const char* what;
        int w, h, radius;
        std::vector<float> plane;
    };
    const Case cases[] = {
        {"blobs inside", 150, 90, 6, sparsePlane(150, 90, {{40, 30}, {120, 70}}, false)},
        {"blob at a row's end and the last rows", 131, 77, 6, sparsePlane(131, 77, {{130, 76}, {3, 40}}, false)},
        {"blob in the first rows and columns", 200, 50, 6, sparsePlane(200, 50, {{0, 0}, {70, 1}}, false)},
        {"no blob", 90, 40, 6, sparsePlane(90, 40, {}, false)},
        {"not numbers and infinities", 100, 60, 6, sparsePlane(100, 60, {{50, 45}}, true)},
        {"radius 0", 70, 30, 0, sparsePlane(70, 30, {{20, 10}}, false)},
        {"radius past the plane", 20, 9, 30, sparsePlane(20, 9, {{15, 6}}, false)},
        {"one row", 80, 1, 6, sparsePlane(80, 1, {{60, 0}}, false)},
        {"one column", 1, 80, 6, sparsePlane(1, 80, {{0, 60}}, false)},
        {"negative zeros before the blobs", 150, 90, 6, negativeZerosBefore(sparsePlane(150, 90, {{40, 30}, {120, 33}}, false), 150)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // boxMean works in place, so each way needs its own copy of the plane.
        std::vector<float> skipped = c.plane, plain = c.plane;
        vexa::raw_detail::boxMean(skipped.data(), c.w, c.h, c.radius, true);
        vexa::raw_detail::boxMean(plain.data(), c.w, c.h, c.radius, false);
        // Bytes are compared because == would reject a NaN that matches and let +0 pass for -0.
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(std::memcmp(&skipped[i], &plain[i], sizeof(float)), 0)
                << "sample " << i % size_t(c.w) << "," << i / size_t(c.w) << ": " << skipped[i] << " against " << plain[i];
    }
    // A lone sample of 1 spreads to 1 / 169 over the 13 x 13 window around it, and the
    // negative zeros come out as +0.
    std::vector<float> lone(size_t(60) * 40, -0.0f);
    lone[size_t(20) * 60 + 30] = 1.0f;
    vexa::raw_detail::boxMean(lone.data(), 60, 40, 6);
    EXPECT_NEAR(lone[size_t(20) * 60 + 30], 1.0f / 169.0f, 1e-7f);
    // Six columns left of and six rows below the lone sample is the corner of its window, the
    // farthest place it still reaches; a radius one too small would leave 0 here.
    EXPECT_NEAR(lone[size_t(26) * 60 + 24], 1.0f / 169.0f, 1e-7f);
    // signbit is needed, as -0 compares equal to 0.
    EXPECT_FALSE(std::signbit(lone[0]));
}

}  // namespace

namespace {

TEST(ClippedFinish, EightPixelsAtATimeGiveTheBitsAndSumsOfOneAtATime) {
    uint32_t state = 2024;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        // 24 bits fit a float exactly, so the result stays below 1; more bits could round up to 1.
        return float(state >> 8) / float(1 << 24);
    };
    const float specials[] = {std::nanf(""), INFINITY, -INFINITY, -0.0f, 0.0f, -0.25f, 3.0f};
    // Widths 1 and 7 never fill a group of eight, 8 and 64 leave no remainder, 13 leaves five
    // pixels and 203 leaves three, so both the groups and the tail are covered.
    for (int width : {1, 7, 8, 13, 64, 203}) {
        SCOPED_TRACE(testing::Message() << width << " pixels");
        std::vector<vexa::PixelRGB<float>> row(static_cast<size_t>(width));
        std::vector<float> before(static_cast<size_t>(width));
        std::vector<uint8_t> mask(static_cast<size_t>(width));
        for (int x = 0; x < width; ++x) {
            // Braces fix the order of the three draws as red, green, blue; in a plain call's
            // arguments the order would be open and the data could differ between compilers.
            row[size_t(x)] = {1.2f * next(), 1.2f * next(), 1.2f * next()};
            // The earlier green lies up to 0.4 below the current one and can be negative.
            before[size_t(x)] = row[size_t(x)].g - 0.4f * next();
            // Fully clipped, partly clipped, clear, and a stray high bit beside full clipping.
            const uint8_t kinds[] = {15, 7, 0, 0, 8, 31};
            mask[size_t(x)] = kinds[state % 6];
        }
        // Pixel 0 gets a NaN, pixel 5 an infinity and so on; the seven values are used up only
        // from 31 pixels on.
        for (int x = 0; x < width; x += 5) row[size_t(x)].r = specials[size_t(x / 5) % std::size(specials)];
        // A step of 11 shares no factor with the seven values, so a wide row meets all of them
        // here too, at other pixels than the reds.
        for (int x = 3; x < width; x += 11) before[size_t(x)] = specials[size_t(x) % std::size(specials)];
        auto lanes = row, plain = row;
        vexa::raw_detail::ClipSums lanesSums, plainSums;
        // Each pass gets its own row and sums, while `before` and `mask` are common to both.
        vexa::raw_detail::finishClippedRow(lanes.data(), before.data(), mask.data(), width, lanesSums, true);
        vexa::raw_detail::finishClippedRow(plain.data(), before.data(), mask.data(), width, plainSums, false);
        int changed = 0;
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(std::memcmp(&lanes[size_t(x)], &plain[size_t(x)], sizeof(lanes[0])), 0)
                << "pixel " << x << ": " << lanes[size_t(x)].r << " " << lanes[size_t(x)].g << " " << lanes[size_t(x)].b
                << " against " << plain[size_t(x)].r << " " << plain[size_t(x)].g << " " << plain[size_t(x)].b;
            changed += std::memcmp(&plain[size_t(x)], &row[size_t(x)], sizeof(row[0])) != 0;
        }
        EXPECT_EQ(lanesSums.count, plainSums.count);
        // Floating-point sums depend on the order of addition, so equal bits demand more than a
        // close total. Comparing bytes also lets two equal NaN sums match.
        EXPECT_EQ(std::memcmp(&lanesSums.r, &plainSums.r, sizeof(double)), 0) << lanesSums.r << " against " << plainSums.r;
        EXPECT_EQ(std::memcmp(&lanesSums.g, &plainSums.g, sizeof(double)), 0) << lanesSums.g << " against " << plainSums.g;
        EXPECT_EQ(std::memcmp(&lanesSums.b, &plainSums.b, sizeof(double)), 0) << lanesSums.b << " against " << plainSums.b;
        // Two passes that both did nothing would agree as well; this makes sure that more than
        // half of the row was really altered.
        EXPECT_GT(changed, width / 2);
    }
}

}  // namespace
