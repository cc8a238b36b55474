/*
 * Tests two edge-preserving smoothers, first through a shared set of parameterised cases that
 * needs only their common signature, then one by one. The bilateral grid is driven through its
 * steps in order: init, splat, blur, slice, free. Several tests rebuild a step with a plain scalar
 * loop and demand equal results, so the order of float operations in those loops is part of the
 * check. Tests that swap the grid allocator put the default back through a guard object, because
 * the allocator setting outlives the call that makes it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <vexa/denoise/BilateralGrid.h>
#include <vexa/denoise/TruncatedBilateral.h>

#include "support/Capture.h"

namespace {

using Filter = void (*)(float*, float*, unsigned long, unsigned long, float, float);

// One filter with its sigmas. The name ends up in the test name, so it must be unique and hold
// only characters that gtest accepts there.
struct FilterCase {
    const char* name;
    Filter filter;
    float sigmaS, sigmaR;
};

// Each filter runs with a wide and a narrow pair of sigmas, so the shared tests see both coarse
// and fine sampling.
const FilterCase kFilters[] = {
    {"Grid", dt_bilateral_gray, 8.0f, 0.1f},
    {"GridFine", dt_bilateral_gray, 2.0f, 0.05f},
    {"Truncated", truncated_kernel_bf_gray, 8.0f, 0.1f},
    {"TruncatedFine", truncated_kernel_bf_gray, 1.2f, 0.05f},
};

class EdgePreservingFilters : public ::testing::TestWithParam<FilterCase> {};

// For w = 96, columns 0 to 47 get left and 48 to 95 get right; with an odd width the right side is
// one column wider.
std::vector<float> stepPlane(int w, int h, float left, float right) {
    std::vector<float> v(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) v[size_t(y) * w + x] = x < w / 2 ? left : right;
    return v;
}

// Works on the flat index range [from, to), which must not be empty because the sums are divided
// by its length. Rounding can push s2 / n - m * m slightly below zero on near-constant data; the
// max keeps sqrt from returning NaN.
double stddev(const std::vector<float>& v, size_t from, size_t to) {
    double s = 0, s2 = 0;
    for (size_t i = from; i < to; ++i) s += v[i], s2 += double(v[i]) * v[i];
    const double n = double(to - from), m = s / n;
    return std::sqrt(std::max(0.0, s2 / n - m * m));
}

}  // namespace

TEST_P(EdgePreservingFilters, ConstantPlaneStaysConstantClamped) {
    const FilterCase& f = GetParam();
    // The last two values lie outside 0..1: 1.7 must come out as 1 and -0.2 as 0.
    for (float value : {0.0f, 0.37f, 0.53f, 1.0f, 1.7f, -0.2f}) {
        for (auto [w, h] : {std::pair{61, 43}, std::pair{1, 30}, std::pair{30, 1}}) {
            // The output starts at -5, which no expected value comes near, so a pixel the filter
            // skips fails the check.
            std::vector<float> in(size_t(w) * h, value), out(in.size(), -5.f);
            f.filter(in.data(), out.data(), w, h, f.sigmaS, f.sigmaR);
            const float want = std::clamp(value, 0.0f, 1.0f);
            for (float v : out) ASSERT_NEAR(v, want, 2e-5f) << f.name << " " << value << " " << w << "x" << h;
        }
    }
}

TEST_P(EdgePreservingFilters, StepEdgeIsKeptAndNoiseSmoothed) {
    const FilterCase& f = GetParam();
    const int w = 96, h = 64;
    auto in = stepPlane(w, h, 0.2f, 0.8f);
    std::vector<float> out(in.size());
    f.filter(in.data(), out.data(), w, h, f.sigmaS, f.sigmaR);
    // The step of 0.6 is at least six range sigmas high (0.6 / 0.1), so pixels across the edge
    // should hardly count and even those beside it stay within 0.002.
    for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 2e-3f) << f.name << " at " << i;

    std::mt19937 rng(3);
    // A deviation of 0.02 is well below both range sigmas, 0.1 and 0.05, so the noise is averaged
    // away where the step is not.
    std::normal_distribution<float> noise(0.0f, 0.02f);
    for (float& v : in) v += noise(rng);
    f.filter(in.data(), out.data(), w, h, f.sigmaS, f.sigmaR);
    // Inside each flat half the noise falls; the two levels stay apart.
    const size_t row = size_t(h / 2) * w;
    // Columns 4 to 43 of the middle row: the margin of four pixels keeps the plane's border and
    // the step at column 48 out of the measurement.
    EXPECT_LT(stddev(out, row + 4, row + w / 2 - 4), 0.75 * stddev(in, row + 4, row + w / 2 - 4)) << f.name;
    EXPECT_NEAR(out[row + 2], 0.2f, 0.03f);
    EXPECT_NEAR(out[row + w - 3], 0.8f, 0.03f);
    for (float v : out) ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
}

TEST_P(EdgePreservingFilters, EmptyPlaneReturnsAtOnce) {
    // A plane without pixels reads and writes nothing: the buffers beside it keep their values.
    const FilterCase& f = GetParam();
    std::vector<float> in(17, 0.25f), out(17, -3.0f);
    // Null pointers show that the size is tested before the buffers are touched; the later calls
    // with real buffers would reveal a stray write.
    f.filter(nullptr, nullptr, 0, 17, f.sigmaS, f.sigmaR);
    f.filter(nullptr, nullptr, 17, 0, f.sigmaS, f.sigmaR);
    f.filter(in.data(), out.data(), 0, 17, f.sigmaS, f.sigmaR);
    f.filter(in.data(), out.data(), 17, 0, f.sigmaS, f.sigmaR);
    EXPECT_EQ(out, std::vector<float>(17, -3.0f)) << f.name;
    EXPECT_EQ(in, std::vector<float>(17, 0.25f)) << f.name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, EdgePreservingFilters, ::testing::ValuesIn(kFilters),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(BilateralGrid, GridSizes) {
    // Steps along an axis plus one closing cell: 1000 / 8 gives 125 + 1 = 126, 500 / 8 = 62.5
    // gives 63 + 1 = 64, and 1 / 0.1 gives 10 + 1 = 11.
    dt_bilateral_t* b = dt_bilateral_init(1000, 500, 8.0f, 0.1f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->grid_x, 126);
    EXPECT_EQ(b->grid_y, 64);
    EXPECT_EQ(b->grid_z, 11);
    EXPECT_FLOAT_EQ(b->spatial_step, 8.0f);
    EXPECT_FLOAT_EQ(b->range_step, 0.1f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->data) % 16, 0u);
    dt_bilateral_free(b);
    // The sizing functions take the value axis from 100 / sigma_r.
    EXPECT_EQ(dt_bilateral_memory_use(1000, 500, 8.0f, 0.1f), uint64_t(126 * 64 * 51 * 4));
    EXPECT_EQ(dt_bilateral_singlebuffer_size(1000, 500, 8.0f, 0.1f), dt_bilateral_memory_use(1000, 500, 8.0f, 0.1f));

    // 3 / 16 and 1 / 0.5 both fall below the lower limit of four steps, which gives five cells per
    // axis.
    b = dt_bilateral_init(3, 3, 16.0f, 0.5f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->grid_x, 5);
    EXPECT_EQ(b->grid_y, 5);
    EXPECT_EQ(b->grid_z, 5);
    dt_bilateral_free(b);
    b = dt_bilateral_init(100000, 100000, 0.001f, 1e-6f);  // limits: 901 x 901 x 51
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->grid_x, 901);
    EXPECT_EQ(b->grid_z, 51);
    dt_bilateral_free(b);
    // Freeing null has to be accepted, so callers need no check after a failed init.
    dt_bilateral_free(nullptr);
}

// A strip of a wide picture reaches a tenth of the rows the grid is sized for; the grid cut to
// the cells its pixels reach gives the full grid's values, bit for bit, at every shape, and so
// does a smoothing written to some rows only.
TEST(BilateralGrid, TheGridCutToThePixelsReachAndSomeRowsGiveTheFullGridsValues) {
    struct Shape {
        int w, h;
        float sigmaS, sigmaR;
    };
    for (const Shape& s : {Shape{2000, 230, 1.0f, 0.1f}, Shape{230, 2000, 1.0f, 0.1f}, Shape{97, 61, 4.0f, 0.1f},
                           Shape{1, 300, 2.0f, 0.2f}, Shape{3000, 1, 2.0f, 0.05f}}) {
        std::vector<float> in(size_t(s.w) * s.h);
        std::mt19937 rng(5);
        // Values reach a tenth beyond 0..1 on both sides, so the clamping takes part in the
        // comparison.
        std::uniform_real_distribution<float> d(-0.1f, 1.1f);
        for (float& v : in) v = d(rng);
        dt_bilateral_t* full = dt_bilateral_init(s.w, s.h, s.sigmaS, s.sigmaR);
        dt_bilateral_t* cut = dt_bilateral_init_reached(s.w, s.h, s.sigmaS, s.sigmaR);
        ASSERT_NE(full, nullptr);
        ASSERT_NE(cut, nullptr);
        EXPECT_LE(cut->grid_x, full->grid_x);
        EXPECT_LE(cut->grid_y, full->grid_y);
        // The steps must be equal, not just close: they fix where a pixel falls among the cells,
        // and another step would change the weights and so the bits.
        EXPECT_EQ(cut->spatial_step, full->spatial_step);
        std::vector<float> expected(in.size()), out(in.size()), plain(in.size());
        // The slice reads blurred cells, so both grids go through splat and then blur before
        // either is sliced.
        for (dt_bilateral_t* b : {full, cut}) {
            dt_bilateral_splat(b, in.data());
            dt_bilateral_blur(b);
        }
        dt_bilateral_slice(full, in.data(), expected.data(), -1.0f);
        dt_bilateral_slice(cut, in.data(), out.data(), -1.0f);
        // The one-call filter has to match the separate steps at detail -1, the setting that
        // yields the smoothed plane.
        dt_bilateral_gray(in.data(), plain.data(), s.w, s.h, s.sigmaS, s.sigmaR);
        dt_bilateral_free(full);
        dt_bilateral_free(cut);
        ASSERT_EQ(0, std::memcmp(out.data(), expected.data(), out.size() * sizeof(float))) << s.w << "x" << s.h;
        ASSERT_EQ(0, std::memcmp(plain.data(), expected.data(), out.size() * sizeof(float))) << s.w << "x" << s.h;
        // Some rows only: those of the whole plane's smoothing, the others untouched.
        const int first = s.h / 3, last = s.h - s.h / 4;
        // Smoothed values are never negative, so -7 can only be a pixel that was left alone.
        std::vector<float> part(in.size(), -7.0f);
        dt_bilateral_gray_rows(in.data(), part.data(), s.w, s.h, s.sigmaS, s.sigmaR, first, last);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                const size_t i = size_t(y) * s.w + x;
                ASSERT_EQ(part[i], y >= first && y < last ? expected[i] : -7.0f) << x << "," << y;
            }
    }
    // A 7360-wide strip of 814 rows, as the merge's details split it: 103 of its 804 rows.
    dt_bilateral_t* strip = dt_bilateral_init_reached(7360, 814, 1.0141732f, 0.1f);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->grid_x, 901);
    EXPECT_LT(strip->grid_y, 110);
    dt_bilateral_free(strip);
}

TEST(BilateralGrid, SliceDetailZeroIsClampedInputAndOutputNeverNegative) {
    const int w = 40, h = 30;
    std::vector<float> in(size_t(w) * h);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> d(-0.3f, 1.3f);
    for (float& v : in) v = d(rng);
    dt_bilateral_t* b = dt_bilateral_init(w, h, 4.0f, 0.1f);
    ASSERT_NE(b, nullptr);
    dt_bilateral_splat(b, in.data());
    dt_bilateral_blur(b);
    std::vector<float> out(in.size()), strong(in.size()), added(in.size(), 0.0f);
    // Detail scales the grid term, so at 0 nothing is added and the comparison with the clamped
    // input can be exact.
    dt_bilateral_slice(b, in.data(), out.data(), 0.0f);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], std::clamp(in[i], 0.0f, 1.0f));
    // A term 25 times as strong as in plain smoothing can pull dark pixels below zero; the slice
    // must stop at 0.
    dt_bilateral_slice(b, in.data(), strong.data(), -25.0f);
    for (float v : strong) ASSERT_GE(v, 0.0f);
    // Slicing onto a zero plane adds the same grid term onto 0 instead of the input.
    dt_bilateral_slice_to_output(b, in.data(), added.data(), -1.0f);
    dt_bilateral_slice(b, in.data(), out.data(), -1.0f);
    for (size_t i = 0; i < in.size(); ++i) {
        const float term = out[i] - std::clamp(in[i], 0.0f, 1.0f);
        // Only pixels where neither result was cut at zero can be compared. A negative term shows
        // in out as a darker pixel but is cut to 0 in added; an out of 0 no longer tells how large
        // the term was.
        if (out[i] > 0 && term > 0) {
            // The subtraction that recovers the term rounds, hence a tolerance instead of
            // equality.
            ASSERT_NEAR(added[i], term, 1e-5f);
        }
        ASSERT_GE(added[i], 0.0f);
    }
    dt_bilateral_free(b);
}

TEST(BilateralGrid, NonFiniteInputStaysInsideTheGrid) {
    // NaN passes std::clamp; truncated to int it indexed anywhere. It now counts as 0, and
    // infinities as the ends of the range.
    const int w = 24, h = 16;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<float> in(size_t(w) * h, 0.5f), same(in.size(), 0.5f);
    for (size_t i = 0; i < in.size(); i += 5) {
        // Index 0 gets NaN, 5 gets minus infinity and 10 gets infinity; same holds 0, 0 and 1 at
        // those places, the values they must be treated as.
        in[i] = i % 3 == 0 ? nan : i % 3 == 1 ? inf : -inf;
        same[i] = i % 3 == 1 ? 1.0f : 0.0f;
    }
    std::vector<float> out(in.size()), expected(in.size());
    dt_bilateral_gray(in.data(), out.data(), w, h, 4.0f, 0.1f);
    dt_bilateral_gray(same.data(), expected.data(), w, h, 4.0f, 0.1f);
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out[i])) << i;
        ASSERT_EQ(out[i], expected[i]) << i;
    }
}

namespace {

// Written by refuseGrid so the test can see how much memory was asked for; a failed init returns
// only null.
size_t refusedBytes = 0;

void* refuseGrid(size_t, size_t bytes) {
    refusedBytes = bytes;
    return nullptr;
}

}  // namespace

TEST(BilateralGrid, FailedGridAllocationIsReported) {
    const int w = 40, h = 30;
    std::vector<float> in(size_t(w) * h, 0.25f), out(in.size(), -1.f);
    // One value above the range, one below and one exactly on its end, to tell a clamped copy from
    // a plain one.
    in[5] = 2.0f;
    in[6] = -0.5f;
    in[7] = 1.0f;
    dt_bilateral_set_allocator(refuseGrid);
    // Declared right after the allocator is replaced, so the default returns even if an ASSERT
    // leaves the test early. The second reset at the end of a full run changes nothing.
    struct Restore {
        ~Restore() { dt_bilateral_set_allocator(nullptr); }
    } restore;
    EXPECT_EQ(dt_bilateral_init(w, h, 1.0f, 0.01f), nullptr);
    // 41 x 31 x 51 cells of four bytes are 259284 bytes. The request may be larger, so only the
    // lower bound is checked.
    EXPECT_GE(refusedBytes, size_t(41) * 31 * 51 * sizeof(float));

    // The filter returns void, so the message on stderr is the only sign of failure a caller gets
    // besides the unsmoothed output.
    const std::string err = vxtest::stderrOf([&] { dt_bilateral_gray(in.data(), out.data(), w, h, 1.0f, 0.01f); });
    EXPECT_NE(err.find("Can't allocate the bilateral grid"), std::string::npos) << err;
    // The unfiltered result: the input limited to 0..1.
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], std::clamp(in[i], 0.0f, 1.0f)) << i;

    dt_bilateral_set_allocator(nullptr);
    dt_bilateral_t* b = dt_bilateral_init(w, h, 1.0f, 0.01f);
    EXPECT_NE(b, nullptr);
    dt_bilateral_free(b);
}

TEST(BilateralGrid, HistogramMedianAndVectorScale) {
    int bins[10] = {5, 1, 9, 3, 7, 2, 8, 4, 6, 0};
    const std::vector<int> original(bins, bins + 10);
    filter_histogram(bins, 10, 0.2f);  // r = 2: windows [n - 2, n + 2)
    EXPECT_EQ(bins[0], 5);             // {5, 1}: the larger
    EXPECT_EQ(bins[5], 7);             // {3, 7, 2, 8}: third smallest
    for (int n = 0; n < 10; ++n) {
        // Windows are cut from the untouched copy: each median must come from the original bins,
        // not from ones already replaced. For n = 9 the window is {4, 6, 0} and the median 4.
        std::vector<int> win(original.begin() + std::max(0, n - 2), original.begin() + std::min(n + 2, 10));
        std::sort(win.begin(), win.end());
        EXPECT_EQ(bins[n], win[win.size() / 2]) << n;
    }
    int same[4] = {4, 3, 2, 1};
    // A fraction of 0 gives radius 0, and the bins must stay as they are.
    filter_histogram(same, 4, 0.0f);
    EXPECT_EQ(same[0], 4);
    EXPECT_EQ(same[3], 1);

    std::vector<float> v = {1, 2, 3, 4, 5, 6, 7};
    // Starts at the second element and covers six, so the leading 1 must survive while 2 to 7 are
    // halved.
    LG_MultiplyVectorF(v.data() + 1, 6, 0.5f);
    EXPECT_EQ(v, (std::vector<float>{1, 1, 1.5f, 2, 2.5f, 3, 3.5f}));
}

TEST(TruncatedBilateral, NonPositiveSigmaCopiesClamped) {
    std::vector<float> in = {0.1f, 1.5f, -1.f, 0.7f}, out(4);
    // A sigma of zero or below cannot define a kernel. The filter still has to fill the output,
    // with 1.5 cut to 1 and -1 to 0; the second call does the same through the range sigma.
    truncated_kernel_bf_gray(in.data(), out.data(), 2, 2, 0.0f, 0.1f);
    EXPECT_EQ(out, (std::vector<float>{0.1f, 1.0f, 0.0f, 0.7f}));
    truncated_kernel_bf_gray(in.data(), out.data(), 2, 2, 3.0f, -1.0f);
    EXPECT_EQ(out, (std::vector<float>{0.1f, 1.0f, 0.0f, 0.7f}));
}

TEST(TruncatedBilateral, NonFiniteValuesStayInsideTheGrid) {
    std::vector<float> in(64 * 8, 0.5f), out(in.size());
    in[3] = std::nanf("");
    in[10] = INFINITY;
    in[11] = -INFINITY;
    truncated_kernel_bf_gray(in.data(), out.data(), 64, 8, 2.0f, 0.1f);
    // Index 100 is row 1, column 36. The odd values sit in row 0 up to column 11, more than twelve
    // spatial sigmas away, so this pixel must keep its 0.5.
    EXPECT_NEAR(out[100], 0.5f, 1e-3f);
    // A value range no grid can hold is refused before anything is allocated.
    in[12] = 1e30f;
    EXPECT_THROW(truncated_kernel_bf_gray(in.data(), out.data(), 64, 8, 2.0f, 0.1f), std::length_error);
}

TEST(BilateralGrid, SplatOverThreadsAddsInTheSinglePassOrder) {
    // The grid after the splat, cell for cell, against one pass over the pixels in scan order;
    // sizes where image rows fall unevenly on grid rows, rows of several runs of terms with
    // every tail, values out of range and NaN included.
    struct Case {
        int w, h;
        float sigmaS, sigmaR;
    };
    for (const Case c : {Case{301, 217, 8.0f, 0.1f}, Case{64, 999, 3.0f, 0.05f}, Case{7, 5, 2.0f, 0.2f},
                         Case{1029, 23, 1.2f, 0.1f}}) {
        std::mt19937 rng(5);
        std::vector<float> in(size_t(c.w) * c.h);
        for (float& v : in) v = float(rng() % 1400) / 1000.0f - 0.2f;
        // The smallest case has 7 x 5 = 35 pixels, so index 17 exists in each of them.
        in[17] = std::numeric_limits<float>::quiet_NaN();
        dt_bilateral_t* b = dt_bilateral_init(c.w, c.h, c.sigmaS, c.sigmaR);
        ASSERT_NE(b, nullptr);
        dt_bilateral_splat(b, in.data());
        const size_t cells = size_t(b->grid_x) * b->grid_y * b->grid_z;
        std::vector<float> want(cells, 0.0f);
        const float invStep = 1.0f / b->spatial_step, invRange = 1.0f / b->range_step;
        // A pixel's total weight shrinks with the area of a cell, so the sums do not grow as cells
        // get larger: a step of 8 gives 100 / 64 = 1.5625.
        const float w = 100.0f / (b->spatial_step * b->spatial_step);
        // NaN fails the first comparison and becomes 0, where std::clamp would let it through to
        // the integer conversion.
        auto grid = [](float v, float hi) { return v >= 0.0f ? (v <= hi ? v : hi) : 0.0f; };
        // Cells lie with x running fastest, then y, then z; oy and oz are the distances to the
        // next row and the next layer.
        const size_t oy = size_t(b->grid_x), oz = oy * b->grid_y;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const float u = grid(in[size_t(y) * c.w + x], 1.0f);
                const float gx = grid(x * invStep, float(b->grid_x - 1)), gy = grid(y * invStep, float(b->grid_y - 1));
                const float gz = grid(u * invRange, float(b->grid_z - 1));
                // The base cell stops at size - 2 so that its upper neighbour exists. At gx = 10
                // on an axis of 11 cells, i is 9 and fx is 1, and the whole weight goes to cell
                // 10.
                const int i = int(std::min(gx, float(b->grid_x - 2))), j = int(std::min(gy, float(b->grid_y - 2)));
                const int k = int(std::min(gz, float(b->grid_z - 2)));
                const float fx = gx - i, fy = gy - j, fz = gz - k, x0 = 1 - fx, y0 = 1 - fy, z0 = 1 - fz;
                float* q = want.data() + i + oy * j + oz * k;
                // The eight shares follow the pixel's position between the cells and together make
                // w. Float sums depend on their order, so the scan order of these loops must be
                // kept for the exact comparison below.
                q[0] += w * x0 * y0 * z0;
                q[1] += w * fx * y0 * z0;
                q[oy] += w * x0 * fy * z0;
                q[1 + oy] += w * fx * fy * z0;
                q[oz] += w * x0 * y0 * fz;
                q[1 + oz] += w * fx * y0 * fz;
                q[oy + oz] += w * x0 * fy * fz;
                q[1 + oy + oz] += w * fx * fy * fz;
            }
        // Cells are counted instead of asserted one by one, so a mismatch gives one message per
        // case rather than thousands.
        size_t differing = 0;
        for (size_t n = 0; n < cells; ++n) differing += b->data[n] != want[n];
        EXPECT_EQ(differing, 0u) << c.w << "x" << c.h;
        dt_bilateral_free(b);
    }
}

TEST(BilateralGrid, SliceGivesEveryPixelThePlainStepsBits) {
    // The slice (eight pixels at a time where the processor allows) against the plain steps for
    // every pixel, on row lengths that end in every tail; values out of range, NaN, infinities,
    // -0 and values that land on the top cell included, at two details.
    struct Case {
        int w, h;
        float sigmaS, sigmaR, detail;
    };
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), -0.0f, 0.0f, 1.0f, 0.9999999f, 1.0000001f, -0.3f};
    for (const Case c : {Case{301, 37, 8.0f, 0.1f, -1.0f}, Case{64, 99, 3.0f, 0.05f, 2.5f}, Case{7, 5, 2.0f, 0.2f, -1.0f},
                         Case{1000, 9, 1.2f, 0.1f, -1.0f}}) {
        std::mt19937 rng(9);
        std::vector<float> in(size_t(c.w) * c.h);
        for (float& v : in) v = float(rng() % 1400) / 1000.0f - 0.2f;
        // Every 13th pixel takes the next odd value, and the list of nine starts over after 117
        // pixels. The 35-pixel case only gets NaN and the two infinities.
        for (size_t n = 0; n < in.size(); n += 13) in[n] = odd[(n / 13) % std::size(odd)];
        dt_bilateral_t* b = dt_bilateral_init(c.w, c.h, c.sigmaS, c.sigmaR);
        ASSERT_NE(b, nullptr);
        dt_bilateral_splat(b, in.data());
        dt_bilateral_blur(b);
        std::vector<float> got(in.size(), -1.0f), want(in.size());
        dt_bilateral_slice(b, in.data(), got.data(), c.detail);
        const float invStep = 1.0f / b->spatial_step, invRange = 1.0f / b->range_step;
        // Detail -1 gives a positive factor of 0.04 range steps, which smooths; 2.5 gives -0.1
        // range steps and turns the term around.
        const float norm = b->range_step * (c.detail * -0.04f);
        auto grid = [](float v, float hi) { return v >= 0.0f ? (v <= hi ? v : hi) : 0.0f; };
        const size_t oy = size_t(b->grid_x), oz = oy * b->grid_y;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const float u = grid(in[size_t(y) * c.w + x], 1.0f);
                const float gx = grid(x * invStep, float(b->grid_x - 1)), gy = grid(y * invStep, float(b->grid_y - 1));
                const float gz = grid(u * invRange, float(b->grid_z - 1));
                const int i = int(std::min(gx, float(b->grid_x - 2))), j = int(std::min(gy, float(b->grid_y - 2)));
                const int k = int(std::min(gz, float(b->grid_z - 2)));
                const float fx = gx - i, fy = gy - j, fz = gz - k, x0 = 1 - fx, y0 = 1 - fy, z0 = 1 - fz;
                const float* q = b->data + i + oy * j + oz * k;
                // The terms are multiplied and added in a fixed sequence; regrouping them could
                // alter the last bit and fail the memcmp.
                const float t = q[0] * x0 * y0 * z0 + q[1] * fx * y0 * z0 + q[oy] * x0 * fy * z0 + q[1 + oy] * fx * fy * z0 +
                                q[oz] * x0 * y0 * fz + q[1 + oz] * fx * y0 * fz + q[oy + oz] * x0 * fy * fz +
                                q[1 + oy + oz] * fx * fy * fz;
                // On a tie std::max returns its first argument, so a result of -0 becomes +0.
                // memcmp tells the two apart even though they compare equal as floats.
                want[size_t(y) * c.w + x] = std::max(0.0f, u + norm * t);
            }
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0) << c.w << "x" << c.h;
        // The grid term moved the values: the slice is not the clamped input.
        size_t moved = 0;
        for (size_t n = 0; n < in.size(); ++n) moved += got[n] != std::clamp(in[n], 0.0f, 1.0f);
        EXPECT_GT(moved, in.size() / 4) << c.w << "x" << c.h;
        // Row by row, bottom row first, into a row that held other values: the same bits.
        const BilateralRowSlice slice(b, c.detail);
        std::vector<float> rows(in.size(), -1.0f);
        // The loop runs from row h - 1 down to 0 to show that a row's result does not depend on
        // the rows sliced before it. It has to finish before the grid is freed.
        for (int y = c.h; y-- > 0;) slice(y, in.data() + size_t(y) * c.w, rows.data() + size_t(y) * c.w);
        EXPECT_EQ(std::memcmp(rows.data(), want.data(), rows.size() * sizeof(float)), 0) << c.w << "x" << c.h;
        dt_bilateral_free(b);
    }
}

TEST(BilateralGrid, BlurGivesEveryLineItsOwnSumsWhateverTheGrouping) {
    // The grid's blur against the three passes done line by line, in order: along x, along y,
    // then the derivative along z; grids wider than one column block and narrower.
    for (const auto& [w, h] : {std::pair{900, 300}, std::pair{40, 70}}) {
        dt_bilateral_t* b = dt_bilateral_init(w, h, 1.0f, 0.1f);
        ASSERT_NE(b, nullptr);
        const size_t gx = size_t(b->grid_x), gy = size_t(b->grid_y), gz = size_t(b->grid_z);
        std::mt19937 rng(11);
        // Random cells up to about 143 replace a splat, so the blur is tested on data without
        // smooth neighbours that could hide a wrong offset.
        for (size_t n = 0; n < gx * gy * gz; ++n) b->data[n] = float(rng() % 1000) / 7.0f;
        std::vector<float> want(b->data, b->data + gx * gy * gz);
        auto line = [](float* p, size_t n, size_t stride, bool derivative) {
            // The copy has two zero cells at each end, so neighbours beyond the grid count as 0.
            // It is also needed because p is overwritten in place, and later cells must still read
            // the old values.
            std::vector<float> o(n + 4, 0.0f);
            for (size_t i = 0; i < n; ++i) o[i + 2] = p[i * stride];
            for (size_t i = 0; i < n; ++i) {
                const float* c = o.data() + i + 2;
                // The smoothing weights add up to 1 (0.375 + 0.5 + 0.125), but near an end part of
                // the weight falls on zeros: a line of ones gives 0.6875 in its first cell. The
                // derivative gives 0 inside a constant line and 1 on a ramp that rises by 1 per
                // cell.
                p[i * stride] = derivative ? 0.25f * (c[1] - c[-1]) + 0.125f * (c[2] - c[-2])
                                           : 0.375f * c[0] + 0.25f * (c[-1] + c[1]) + 0.0625f * (c[-2] + c[2]);
            }
        };
        for (size_t k = 0; k < gz; ++k)
            for (size_t j = 0; j < gy; ++j) line(want.data() + k * gx * gy + j * gx, gx, 1, false);
        for (size_t k = 0; k < gz; ++k)
            for (size_t i = 0; i < gx; ++i) line(want.data() + k * gx * gy + i, gy, gx, false);
        // The derivative pass comes last, with a stride of one whole layer. Swapping passes would
        // round differently and break the bitwise comparison.
        for (size_t i = 0; i < gx; ++i)
            for (size_t j = 0; j < gy; ++j) line(want.data() + j * gx + i, gz, gx * gy, true);
        dt_bilateral_blur(b);
        EXPECT_EQ(std::memcmp(b->data, want.data(), want.size() * sizeof(float)), 0) << w << "x" << h;
        dt_bilateral_free(b);
    }
}

namespace {
// Grid memory as a recycled buffer may hold it: NaN in every cell, so a cell the splat leaves
// unset shows through every later step.
void* garbageGrid(size_t alignment, size_t bytes) {
    // aligned_alloc wants a size that is a multiple of the alignment, so the request is rounded
    // up: 100 bytes at alignment 16 become 112.
    void* p = std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
    if (p) std::fill_n(static_cast<float*>(p), bytes / sizeof(float), std::numeric_limits<float>::quiet_NaN());
    return p;
}
}  // namespace

TEST(BilateralGrid, UnsetGridSplattedGivesTheZeroedGridsCells) {
    // Strips of a wide picture (the grid cut to their reach), a square picture, rows of fewer
    // pixels than a cell and an empty picture: every cell the same bits as the zeroed grid's.
    struct Case {
        int w, h;
        float sigmaS;
    };
    for (const Case c : {Case{2800, 120, 0.39f}, Case{301, 37, 8.0f}, Case{64, 64, 3.0f}, Case{7, 1, 2.0f},
                         Case{50, 0, 2.0f}}) {
        std::mt19937 rng(5);
        // The extra element keeps the vector non-empty for the 50 x 0 picture.
        std::vector<float> in(size_t(c.w) * size_t(c.h) + 1);
        for (float& v : in) v = float(rng() % 1200) / 1000.0f - 0.1f;
        // Created before the allocator is replaced; the reference grid must not start out full of
        // NaN.
        dt_bilateral_t* zeroed = dt_bilateral_init_reached(c.w, c.h, c.sigmaS, 0.1f);
        ASSERT_NE(zeroed, nullptr);
        dt_bilateral_splat(zeroed, in.data());
        dt_bilateral_set_allocator(garbageGrid);
        // Lives inside the loop body, so the default allocator is back before the next case builds
        // its zeroed grid.
        struct Restore {
            ~Restore() { dt_bilateral_set_allocator(nullptr); }
        } restore;
        dt_bilateral_t* unset = dt_bilateral_init_reached_unset(c.w, c.h, c.sigmaS, 0.1f);
        ASSERT_NE(unset, nullptr);
        // The sizes are asserted first because the comparison below uses the zeroed grid's cell
        // count for both buffers.
        ASSERT_EQ(unset->grid_x, zeroed->grid_x);
        ASSERT_EQ(unset->grid_y, zeroed->grid_y);
        ASSERT_EQ(unset->grid_z, zeroed->grid_z);
        // The unset grid needs this variant of the splat. Merely adding to its cells would leave
        // NaN behind, and cells that no pixel reaches must still be written as zero.
        dt_bilateral_splat_unset(unset, in.data());
        const size_t cells = size_t(zeroed->grid_x) * zeroed->grid_y * zeroed->grid_z;
        EXPECT_EQ(std::memcmp(unset->data, zeroed->data, cells * sizeof(float)), 0) << c.w << "x" << c.h;
        dt_bilateral_free(unset);
        dt_bilateral_free(zeroed);
    }
}
