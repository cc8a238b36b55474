/*
 * Checks image resizing and point sampling against small pictures worked out by hand, then against
 * slower reference forms bit for bit. The hand-worked tests hand plain float buffers to a
 * resampler and compare the result within a tolerance, while the bit-exact ones fill pictures from
 * a seeded generator, run the callback-based reduction first and compare raw memory with the
 * faster forms. Buffers that the allocating functions return must go back through the release
 * function of their own layout, which one test checks by reading what is written to stderr.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <vexa/imaging/Resample.h>

using zaze::pixel_gray_t;
using zaze::pixel_rgb_t;
using zaze::pixel_t;

namespace {

// Owns a float buffer on a 16-byte boundary and frees it at scope end. The byte count is rounded
// up to a multiple of 16, as std::aligned_alloc asks: 1 float gives (4 + 15) / 16 * 16 = 16 bytes.
// The memory starts uninitialised, so a test fills it before a resampler reads it.
struct Aligned {
    float* p;
    explicit Aligned(size_t floats) : p(static_cast<float*>(std::aligned_alloc(16, (floats * 4 + 15) / 16 * 16))) {}
    ~Aligned() { std::free(p); }
};

// Takes src by value because the resamplers want a non-const pointer, and this also lets callers
// pass a braced list. The template argument of f must agree with channels, since only channels
// sizes the destination.
std::vector<float> run2(void (*f)(float*, float*, int, int, int, int), std::vector<float> src, int sw, int sh, int dw,
                        int dh, int channels = 1) {
    // No expected result in the callers is -7, so a destination pixel the resampler leaves
    // unwritten fails the comparison.
    std::vector<float> dst(size_t(dw) * dh * channels, -7.0f);
    f(src.data(), dst.data(), sw, sh, dw, dh);
    return dst;
}

void expectNear(const std::vector<float>& got, const std::vector<float>& want, float tol = 1e-5f) {
    // A size mismatch returns from this helper before the loop can index past the shorter vector;
    // the calling test itself carries on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "at " << i;
}

}  // namespace

TEST(Resample, AreaWorkedValues) {
    std::vector<float> block(16);
    for (int i = 0; i < 16; ++i) block[size_t(i)] = float(i);
    // Each destination pixel is the mean of its 2x2 block.
    expectNear(run2(zaze::downsample<pixel_gray_t>, block, 4, 4, 2, 2), {2.5f, 4.5f, 10.5f, 12.5f});
    expectNear(run2(zaze::downsample<pixel_gray_t>, {0, 3, 6}, 3, 1, 2, 1), {2.4f, 5.0f});
    // An impulse keeps its mass under an integer reduction.
    std::vector<float> impulse(64, 0.0f);
    // Row 3, column 2 falls in the 2x2 block of destination row 1, column 1, which is index 1 * 4
    // + 1 = 5. One sample of 1 among four gives 0.25 there and 0 elsewhere.
    impulse[3 * 8 + 2] = 1.0f;
    const auto d = run2(zaze::downsample<pixel_gray_t>, impulse, 8, 8, 4, 4);
    for (size_t i = 0; i < d.size(); ++i) EXPECT_FLOAT_EQ(d[i], i == 5 ? 0.25f : 0.0f) << i;
}

TEST(Resample, AreaRectangle) {
    std::vector<float> rgb(4 * 2 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = float(i / 3);  // pixel index in every channel
    std::vector<float> out(3, 0.0f);
    // The window starts at x = 4, the right edge of a 4-wide image, so it covers no source pixel
    // and the mean over nothing is NaN.
    zaze::downsample_area<pixel_rgb_t>(rgb.data(), out.data(), 4, 2, 1, 1, 4.0f, 0.0f, 2.0f, 2.0f);
    for (float v : out) EXPECT_TRUE(std::isnan(v));
    // Columns 1..2 of row 1 only: pixels 5 and 6.
    zaze::downsample_area<pixel_rgb_t>(rgb.data(), out.data(), 4, 2, 1, 1, 1.0f, 1.0f, 2.0f, 1.0f);
    for (float v : out) EXPECT_FLOAT_EQ(v, 5.5f);
    // A negative origin skips what lies before the image instead of reading it.
    zaze::downsample_area<pixel_rgb_t>(rgb.data(), out.data(), 4, 2, 1, 1, -2.0f, 0.0f, 3.0f, 1.0f);
    for (float v : out) EXPECT_FLOAT_EQ(v, 0.0f);
    // One four-channel pixel reduced onto itself must come back with its channels unchanged and in
    // order.
    Aligned argb(4), dst(4);
    for (int i = 0; i < 4; ++i) argb.p[i] = float(i + 1);
    zaze_downsample_area_argb(argb.p, dst.p, 1, 1, 1, 1, 0.0f, 0.0f, 1.0f, 1.0f);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(dst.p[i], float(i + 1));
}

TEST(Resample, FamilyWorkedValues) {
    // The source index is i * 2 / 5 rounded down: 0, 0.4, 0.8, 1.2 and 1.6 give 0, 0, 0, 1, 1.
    // Sampling at pixel centres would already give 1 for the third pixel.
    expectNear(run2(zaze::upsample_near<pixel_gray_t>, {0, 1}, 2, 1, 5, 1), {0, 0, 0, 1, 1});
    // Bilinear enlargement lines up the end pixels, so positions are i * (sw - 1) / (dw - 1).
    // Going from 2 to 3 columns reads at 0, 0.5 and 1; from 3 to 5, below, at 0, 0.5, 1, 1.5 and
    // 2.
    expectNear(run2(zaze::upsample_bilinear<pixel_gray_t>, {0, 1, 0, 1}, 2, 2, 3, 2), {0, 0.5f, 1, 0, 0.5f, 1});
    expectNear(run2(zaze::upsample_bilinear<pixel_gray_t>, {0, 1, 2, 3}, 2, 2, 2, 2), {0, 1, 2, 3});
    expectNear(run2(zaze::upsample_bilinear<pixel_gray_t>, {0, 1, 0}, 3, 1, 5, 1), {0, 0.5f, 1, 0.5f, 0});
    const float a = 2.0f, b = 8.0f;
    expectNear(run2(zaze::upsample_linear<pixel_gray_t>, {a, b}, 2, 1, 4, 1), {a, a, b, b});
    // The weights 1 and 0.5 are divided by their sum, so 2 and 8 give 2, (2 + 4) / 1.5 = 4 and (1
    // + 8) / 1.5 = 6.
    expectNear(run2(zaze::upsample_linear<pixel_gray_t>, {a, b}, 2, 1, 3, 1), {a, (a + 0.5f * b) / 1.5f, (0.5f * a + b) / 1.5f});
    // A destination of one row: the first source row, not a division by zero.
    expectNear(run2(zaze::upsample_bilinear<pixel_gray_t>, {1, 2, 3, 4}, 2, 2, 3, 1), {1, 1.5f, 2});
}

// A constant image stays constant under every family, layout and size pair.
TEST(Resample, ConstantStaysConstant) {
    struct Size { int sw, sh, dw, dh; };
    // Each family runs over the whole list, so the reductions also enlarge and the enlargements
    // also shrink. The last pair does both at once: the width grows from 2 to 5 while the height
    // falls from 9 to 4.
    const Size sizes[] = {{7, 5, 3, 2}, {3, 2, 7, 5}, {1, 1, 4, 3}, {6, 6, 6, 6}, {5, 1, 2, 1}, {2, 9, 5, 4}};
    using Alloc = std::function<float*(float*, int, int, int, int)>;
    // Pairs an allocating resampler with the release function for its layout; the two must be kept
    // matched when a row is added. The cast in the table picks one overload of a name that also
    // has a single-point sampler.
    struct Family { const char* name; int channels; Alloc fn; void (*release)(float*); };
    const Family families[] = {
        {"area gray", 1, zaze_downsample_gray, zaze_free_gray},
        {"area rgb", 3, zaze_downsample_rgb, zaze_free_rgb},
        {"area argb", 4, zaze_downsample_argb, zaze_free_argb},
        {"near gray", 1, zaze_upsample_near_gray, zaze_free_gray},
        {"near argb", 4, zaze_upsample_near_argb, zaze_free_argb},
        {"bilinear gray", 1, static_cast<float* (*)(float*, int, int, int, int)>(zaze_upsample_bilinear_gray), zaze_free_gray},
        {"bilinear rgb", 3, [](float* s, int a, int b, int c, int d) { return zaze::upsample_bilinear<pixel_rgb_t>(s, a, b, c, d); }, zaze_free_rgb},
        {"bilinear argb", 4, zaze_upsample_bilinear_argb, zaze_free_argb},
        {"linear gray", 1, zaze_upsample_linear_gray, zaze_free_gray},
        {"linear argb", 4, zaze_upsample_linear_argb, zaze_free_argb},
    };
    for (const Family& f : families)
        for (const Size& s : sizes) {
            Aligned src(size_t(s.sw) * s.sh * f.channels);
            // The value depends on the channel alone (0.25, 0.375, 0.5, 0.625), so the picture is
            // constant in space while a swapped or blended channel still shows.
            for (int i = 0; i < s.sw * s.sh * f.channels; ++i) src.p[i] = 0.25f + 0.125f * float(i % f.channels);
            float* out = f.fn(src.p, s.sw, s.sh, s.dw, s.dh);
            ASSERT_NE(out, nullptr) << f.name;
            for (int i = 0; i < s.dw * s.dh * f.channels; ++i)
                ASSERT_NEAR(out[i], 0.25f + 0.125f * float(i % f.channels), 1e-5f)
                    << f.name << " " << s.sw << "x" << s.sh << "->" << s.dw << "x" << s.dh << " at " << i;
            f.release(out);
        }
    EXPECT_EQ(zaze_downsample_gray(nullptr, 0, 0, 0, 3), nullptr);  // empty destination
}

TEST(Resample, BilinearSampler) {
    const std::vector<float> img = {0, 1, 2, 10, 11, 12};  // 3 x 2
    const float* p = img.data();
    // The sampler writes through w the share of its footprint that lies inside the image; -1
    // cannot be such a share, so an unwritten w is noticed.
    float w = -1.0f;
    EXPECT_FLOAT_EQ(zaze::bilinear_interpolation<pixel_gray_t>(p, 3, 2, -3.0f, 0.5f).c[0],
                    zaze::bilinear_interpolation<pixel_gray_t>(p, 3, 2, 0.0f, 0.5f).c[0]);
    zaze::bilinear_interpolation<pixel_gray_t>(p, 3, 2, -3.0f, 0.5f, w);
    EXPECT_FLOAT_EQ(w, 0.0f);
    // Whole coordinates fall on pixels here. At x = 2.5 the right neighbour would be column 3,
    // outside the image, so the value stays that of column 2 and half the weight is lost.
    EXPECT_FLOAT_EQ(zaze::bilinear_interpolation<pixel_gray_t>(p, 3, 2, 2.5f, 0.0f, w).c[0], 2.0f);
    EXPECT_FLOAT_EQ(w, 0.5f);
    // Column 2.25 keeps 0.75 of its weight inside and row -0.5 keeps 0.5, so w is 0.75 * 0.5 =
    // 0.375.
    zaze::bilinear_interpolation<pixel_gray_t>(p, 3, 2, 3.0f - 0.75f, -0.5f, w);
    EXPECT_FLOAT_EQ(w, 0.375f);
    // Midway between four pixels: (0 + 1 + 10 + 11) / 4 = 5.5.
    EXPECT_FLOAT_EQ(zaze::bilinear_interpolation<pixel_gray_t>(p, 3, 2, 0.5f, 0.5f).c[0], 5.5f);
    EXPECT_FLOAT_EQ(zaze::bilinear_interpolation<pixel_gray_t>(p, 3, 2, NAN, NAN, w).c[0], 0.0f);
    EXPECT_FLOAT_EQ(w, 0.0f);
    EXPECT_FLOAT_EQ(zaze_upsample_bilinear_gray(const_cast<float*>(p), 3, 2, 1.5f, 1.0f), 11.5f);
}

TEST(Resample, BicubicSampler) {
    const std::vector<float> img = {3, 5, 8, 13, 1, 2, 4, 9};  // 4 x 2
    // Unlike the bilinear sampler, this one has pixel centres at half coordinates, and sampling at
    // a centre must return the pixel itself.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_FLOAT_EQ(zaze::bicubic_interpolation<pixel_gray_t>(img.data(), 4, 2, float(x) + 0.5f, float(y) + 0.5f).c[0],
                            img[size_t(y) * 4 + size_t(x)]);
    const std::vector<float> row = {0, 1, 1, 1, 1};
    // Position 0.25 is -0.25 from the centre of column 0, so columns -2 to 1 take part and the
    // outside ones repeat column 0, which is 0. Only column 1 counts, at distance 1.25, where the
    // cubic weight is -0.5 * (1.953125 - 7.8125 + 10 - 4) = -0.0703125. Row 7 is clamped to the
    // single row.
    EXPECT_FLOAT_EQ(zaze::bicubic_interpolation<pixel_gray_t>(row.data(), 5, 1, 0.25f, 7.0f).c[0], -0.0703125f);
}

TEST(Resample, ReleaseByLayout) {
    std::vector<float> src(4, 1.0f);
    float* gray = zaze_downsample_gray(src.data(), 2, 2, 1, 1);
    // Capture starts after the allocation, so only output from the release is compared.
    testing::internal::CaptureStderr();
    zaze_free_gray(gray);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    Aligned argbSrc(16);
    std::memset(argbSrc.p, 0, 16 * sizeof(float));
    float* argb = zaze_downsample_argb(argbSrc.p, 2, 2, 1, 1);
    testing::internal::CaptureStderr();
    zaze_free_gray(argb);  // not the pool's: reported and left alone
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Buffer isn't managed by MemoryManager"), std::string::npos);
    // The refused release above left the buffer alive, so it must still be released here by its
    // own function.
    zaze_free_argb(argb);
    zaze_free_argb(nullptr);
}

namespace {

// downsample_area_whole against downsample_area_src over the whole picture, bit for bit; the
// rows it says are ready must cover every row the reduction reads.
template <typename P>
void expectWholeLikeSource(int sw, int sh, int dw, int dh) {
    constexpr int N = P::channels;
    std::vector<float> src(size_t(sw) * size_t(sh) * N);
    uint32_t seed = 12345u + uint32_t(sw * 7 + sh);
    for (float& v : src) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed fit a float exactly, so the samples run from -0.5 to about
        // 2.5 and include negatives and values above 1.
        v = float(seed >> 8) * (1.0f / 16777216.0f) * 3.0f - 0.5f;
    }
    src[size_t(N)] = std::numeric_limits<float>::infinity();  // a non-finite value spreads the same way
    const P* px = reinterpret_cast<const P*>(src.data());
    std::vector<P> want(size_t(dw) * size_t(dh)), got(want.size());
    zaze::downsample_area_src<P>([&](int c, int r) { return px[size_t(r) * size_t(sw) + size_t(c)]; },
                                 [&](int c, int r, const P& v) { want[size_t(r) * size_t(dw) + size_t(c)] = v; }, sw,
                                 sh, dw, dh, 0.0f, 0.0f, float(sw), float(sh));
    // Rows are declared from parallel tasks, a row shared by two destination rows by both.
    std::vector<std::atomic<bool>> ready(static_cast<size_t>(sh));
    // The callbacks may run on several threads, so a failure is noted in this flag and asserted
    // once the reduction has returned.
    std::atomic<bool> readBeforeReady{false};
    zaze::downsample_area_whole<P>(
        px, sw, sh, dw, dh, [&](int r) { ready[size_t(r)].store(true, std::memory_order_relaxed); },
        [&](int c, int r, const P& v) {
            // For 41 rows to 10, destination row 1 needs source rows from 41 / 10 = 4 up to but
            // not including (82 + 9) / 10 = 9. Row 0 needs 0 to 4, so row 4 is shared.
            got[size_t(r) * size_t(dw) + size_t(c)] = v;
            // Every source row under this destination row must have been declared.
            for (int y = r * sh / dh; y < std::min(sh, ((r + 1) * sh + dh - 1) / dh); ++y)
                if (!ready[size_t(y)].load(std::memory_order_relaxed)) readBeforeReady = true;
        });
    EXPECT_FALSE(readBeforeReady.load());
    EXPECT_EQ(0, std::memcmp(want.data(), got.data(), want.size() * sizeof(P)))
        << N << " channels, " << sw << "x" << sh << " to " << dw << "x" << dh;
}

}  // namespace

// The one-channel area reduction (eight pixels at a time in lanes where the processor has them)
// against downsample_area_src, bit for bit: whole pictures at ratios near and at four, as the
// highlight recovery takes them, odd ratios, enlargements, and windows cut by the source's edges
// or lying outside it (NaN), with a non-finite sample; without the lanes too.
TEST(Resample, OneChannelAreaReductionHasTheSourceFormsBits) {
    struct Case {
        int sw, sh, dw, dh;
        float x, y, w, h;
    };
    // The first ratio is 2012 / 512, about 3.93, and the second exactly 4. The window from x = 35
    // on a 30-wide source lies wholly outside, while the one from -10 to 60 on a 50-wide source
    // overhangs both sides.
    const Case cases[] = {{2012, 40, 512, 10, 0, 0, 2012, 40},   {2832, 24, 708, 6, 0, 0, 2832, 24},
                          {1936, 30, 512, 8, 0, 0, 1936, 30},    {67, 41, 16, 10, 0, 0, 67, 41},
                          {100, 50, 37, 19, 3.5f, -2.25f, 90.3f, 49.9f}, {40, 30, 64, 45, 0, 0, 40, 30},
                          {50, 20, 24, 9, -10.0f, 5.0f, 70.0f, 30.0f}, {30, 20, 16, 4, 35.0f, 0, 10.0f, 20.0f},
                          {9, 5, 9, 5, 0, 0, 9, 5}};
    for (const Case& c : cases) {
        std::vector<float> src(size_t(c.sw) * size_t(c.sh));
        uint32_t seed = 777u + uint32_t(c.sw * 3 + c.sh);
        for (float& v : src) {
            seed = seed * 1664525u + 1013904223u;
            v = float(seed >> 8) * (1.0f / 16777216.0f) * 2.0f - 0.25f;
        }
        src[src.size() / 3] = std::numeric_limits<float>::infinity();
        const size_t n = size_t(c.dw) * size_t(c.dh);
        // Four different fill values, so a pixel that one form leaves unwritten cannot match the
        // others by chance.
        std::vector<float> want(n, -1.0f), lanes(n, -2.0f), plain(n, -3.0f), viaDownsample(n, -4.0f);
        zaze::downsample_area_src<pixel_gray_t>(
            [&](int col, int r) { return pixel_gray_t{{src[size_t(r) * size_t(c.sw) + size_t(col)]}}; },
            [&](int col, int r, const pixel_gray_t& v) { want[size_t(r) * size_t(c.dw) + size_t(col)] = v.c[0]; }, c.sw, c.sh,
            c.dw, c.dh, c.x, c.y, c.w, c.h);
        zaze::downsample_area_gray(src.data(), size_t(c.sw), lanes.data(), c.sw, c.sh, c.dw, c.dh, c.x, c.y, c.w, c.h, true);
        zaze::downsample_area_gray(src.data(), size_t(c.sw), plain.data(), c.sw, c.sh, c.dw, c.dh, c.x, c.y, c.w, c.h, false);
        zaze::downsample_area<pixel_gray_t>(src.data(), viaDownsample.data(), c.sw, c.sh, c.dw, c.dh, c.x, c.y, c.w, c.h);
        const std::string where = std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                                  std::to_string(c.dh) + " from " + std::to_string(c.x) + "," + std::to_string(c.y);
        // Raw bytes are compared because NaN never equals itself as a float, and because a
        // difference in the last bit must fail.
        EXPECT_EQ(0, std::memcmp(want.data(), lanes.data(), n * sizeof(float))) << where;
        EXPECT_EQ(0, std::memcmp(want.data(), plain.data(), n * sizeof(float))) << where;
        EXPECT_EQ(0, std::memcmp(want.data(), viaDownsample.data(), n * sizeof(float))) << where;
    }
}

TEST(Resample, WholeAreaReductionHasTheSourceFormsBits) {
    // By exactly four with the last block of eight ending at the row's end and after it (the
    // one-plane road's lanes), and not by four.
    const int sizes[][4] = {{64, 48, 16, 12}, {67, 41, 16, 10}, {7360 / 8, 4912 / 8, 7360 / 32, 4912 / 32},
                            {100, 40, 25, 10}, {812, 36, 203, 9}, {9, 5, 9, 5}, {5, 3, 1, 1}, {3, 2, 4, 3}};
    // A row of 16 results is two full blocks of eight, while 25 and 203 leave 1 and 3 over. In the
    // third entry 4912 / 32 truncates to 153, so 920 to 230 columns is exactly four but 614 to 153
    // rows is not.
    for (const auto& s : sizes) {
        expectWholeLikeSource<pixel_gray_t>(s[0], s[1], s[2], s[3]);
        expectWholeLikeSource<pixel_rgb_t>(s[0], s[1], s[2], s[3]);
        expectWholeLikeSource<pixel_t>(s[0], s[1], s[2], s[3]);
    }
}
