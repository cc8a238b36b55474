/*
 * Holds the fast box blur, in its buffer, accessor, paired, chained and piecewise forms, to the
 * bits of a plain running-sum version written out here. Each case makes repeatable noise from its
 * shape and radius, blurs it with the plain version and then with each form, and compares the raw
 * bytes. Since float addition depends on its order, the band limits, the restart of the sum in
 * each band and the order of subtracting and adding are all part of what is being checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <vexa/imaging/FastBlur.h>

namespace {

// The plain running-sum box mean, one column-sum row per band and one row at a time: the order
// of float operations every faster form has to keep, so its output is compared bit for bit.
template <typename P, typename Set, typename Get>
void plainRunningBoxMean(Set set, Get get, int width, int height, int r) {
    // A negative radius counts as zero, and zero copies the pixels without passing them through a
    // sum.
    r = std::max(r, 0);
    if (r == 0) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) set(x, y, get(x, y));
        return;
    }
    // The sums are multiplied by a rounded reciprocal, 1/9 for radius 1. Dividing instead could
    // change the last bit.
    const float k = 1.0f / float((2 * r + 1) * (2 * r + 1));
    constexpr int kBands = 8;
    for (int band = 0; band < kBands; ++band) {
        // The product is taken in 64 bits so that a wide plane cannot overflow it. Under eight
        // columns some bands are empty: at width 7, band 0 runs from 0 to 7 / 8 = 0 and is
        // skipped.
        const int x0 = int(int64_t(band) * width / kBands);
        const int x1 = int(int64_t(band + 1) * width / kBands);
        if (x1 <= x0) continue;
        const int first = x0 - r;
        // A band needs the column sums r to its left and r to its right as well, so neighbouring
        // bands each keep their own copies of the shared columns.
        const int count = x1 - x0 + 2 * r;
        std::vector<P> sums(static_cast<size_t>(count));
        auto col = [&](int c) { return std::clamp(c, 0, width - 1); };
        for (int i = 0; i < count; ++i) {
            const int c = col(first + i);
            P s = P::splat(0.0f);
            // Rows outside the plane repeat the edge row: for y = 0 the top row is counted r + 1
            // times.
            for (int j = -r; j <= r; ++j) s += get(c, std::clamp(j, 0, height - 1));
            sums[size_t(i)] = s;
        }
        for (int y = 0; y < height; ++y) {
            P s = P::splat(0.0f);
            // The window sum starts afresh at the band's first column in each row, so rounding
            // error does not travel along the row from one band to the next. Moving a band limit
            // would therefore change the output bits.
            for (int i = 0; i <= 2 * r; ++i) s += sums[size_t(i)];
            set(x0, y, s * k);
            for (int x = x0 + 1; x < x1; ++x) {
                // The column leaving is subtracted before the one entering is added. For x = x0 +
                // 1 these are entries 0 and 2r + 1.
                s -= sums[size_t(x - r - 1 - first)];
                s += sums[size_t(x + r - first)];
                set(x, y, s * k);
            }
            if (y + 1 == height) break;
            // Moves the window down by one row, clamped at both ends. With height 3 and radius 1,
            // going from y = 0 to 1 adds row 2 and removes the repeated row 0.
            const int yAdd = std::min(y + r + 1, height - 1);
            const int ySub = std::max(y - r, 0);
            for (int i = 0; i < count; ++i) {
                const int c = col(first + i);
                // Here the difference is formed first and then added, unlike the horizontal step;
                // two separate additions would round differently.
                sums[size_t(i)] += get(c, yAdd) - get(c, ySub);
            }
        }
    }
}

// Values of mixed sign and magnitude, so that every change in the order of additions shows.
std::vector<float> noise(size_t n, uint32_t seed) {
    std::vector<float> v(n);
    for (float& f : v) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, giving a value in [0, 1). Shifting by 0.3 mixes the
        // signs, and the low four bits choose a scale from 1 to 32768.
        const float unit = float(seed >> 8) / float(1u << 24);
        f = (unit - 0.3f) * float(1u << (seed & 15u));
    }
    return v;
}

struct Shape {
    int w, h;
};
// Widths under eight leave bands empty, single rows and columns make clamping do all the work, and
// heights such as 37 and 6 leave rows over after groups of four.
const Shape kShapes[] = {{1, 1}, {7, 3}, {64, 64}, {1000, 37}, {3, 5}, {5, 6}, {7, 2}, {1, 9}, {23, 1}};

template <int N>
void expectSameBits(const Shape& s, int r) {
    using P = zaze::pixel_n<N>;
    const size_t n = size_t(s.w) * size_t(s.h);
    const std::vector<float> src = noise(n * N, uint32_t(s.w * 131 + s.h * 7 + r));
    const P* in = reinterpret_cast<const P*>(src.data());
    const size_t W = size_t(s.w);

    // Each output starts from its own negative fill, so a pixel that is never written differs from
    // the reference instead of matching by chance.
    std::vector<float> expect(src.size(), -1.0f);
    P* ref = reinterpret_cast<P*>(expect.data());
    plainRunningBoxMean<P>([ref, W](int x, int y, const P& p) { ref[size_t(y) * W + size_t(x)] = p; },
                           [in, W](int x, int y) { return in[size_t(y) * W + size_t(x)]; }, s.w, s.h, r);

    const std::string where = std::to_string(N) + " channels, " + std::to_string(s.w) + "x" + std::to_string(s.h) +
                              ", radius " + std::to_string(r);
    std::vector<float> buffer(src.size(), -2.0f);
    zaze::fast_blur<P>(buffer.data(), src.data(), s.w, s.h, r);
    EXPECT_EQ(std::memcmp(buffer.data(), expect.data(), expect.size() * sizeof(float)), 0) << "buffer form, " << where;

    std::vector<float> viaAccessors(src.size(), -3.0f);
    // Bytes and not vector<bool>: bands may run on several threads, and packed bits would make
    // neighbouring pixels share memory.
    std::vector<uint8_t> writes(n, 0);
    P* out = reinterpret_cast<P*>(viaAccessors.data());
    uint8_t* counts = writes.data();
    zaze::fast_blur<P>(
        [out, counts, W](int x, int y, const P& p) {
            const size_t i = size_t(y) * W + size_t(x);
            out[i] = p;
            ++counts[i];
        },
        [in, W, &s](int x, int y) {
            // Clamping is the blur's duty; the accessor must never be asked for a pixel outside
            // the plane.
            EXPECT_TRUE(x >= 0 && x < s.w && y >= 0 && y < s.h) << x << "," << y;
            return in[size_t(y) * W + size_t(x)];
        },
        s.w, s.h, r);
    EXPECT_EQ(std::memcmp(viaAccessors.data(), expect.data(), expect.size() * sizeof(float)), 0) << "accessor form, " << where;
    EXPECT_EQ(std::count(writes.begin(), writes.end(), uint8_t(1)), std::ptrdiff_t(n)) << "each pixel set once, " << where;

    // Two box means in one loop over the bands, each with the bits of its own call: of two
    // planes side by side, and a mean then one whose writes read the first's at their own pixel.
    const std::vector<float> other = noise(n * N, uint32_t(s.w * 17 + s.h * 3 + r + 1));
    const P* in2 = reinterpret_cast<const P*>(other.data());
    std::vector<float> expect2(src.size(), -1.0f), expectDiff(src.size(), -1.0f);
    P* ref2 = reinterpret_cast<P*>(expect2.data());
    plainRunningBoxMean<P>([ref2, W](int x, int y, const P& p) { ref2[size_t(y) * W + size_t(x)] = p; },
                           [in2, W](int x, int y) { return in2[size_t(y) * W + size_t(x)]; }, s.w, s.h, r);
    for (size_t i = 0; i < n; ++i) reinterpret_cast<P*>(expectDiff.data())[i] = ref2[i] - ref[i];
    std::vector<float> pairA(src.size(), -5.0f), pairB(src.size(), -6.0f);
    zaze::fast_blur_pair<P>(pairA.data(), src.data(), pairB.data(), other.data(), s.w, s.h, r);
    EXPECT_EQ(std::memcmp(pairA.data(), expect.data(), expect.size() * sizeof(float)), 0) << "pair, first, " << where;
    EXPECT_EQ(std::memcmp(pairB.data(), expect2.data(), expect.size() * sizeof(float)), 0) << "pair, second, " << where;
    std::vector<float> thenMean(src.size(), -7.0f), thenDiff(src.size(), -8.0f);
    P* mean = reinterpret_cast<P*>(thenMean.data());
    P* diff = reinterpret_cast<P*>(thenDiff.data());
    // The second writer reads the first mean at its own pixel, so that mean must already be stored
    // when the writer is called. In the wrong order the difference would be taken from the fill
    // value -7.
    zaze::fast_blur_then<P>(
        thenMean.data(), src.data(),
        [mean, diff, W](int x, int y, const P& p) {
            const size_t i = size_t(y) * W + size_t(x);
            diff[i] = p - mean[i];
        },
        [in2, W](int x, int y) { return in2[size_t(y) * W + size_t(x)]; }, s.w, s.h, r);
    EXPECT_EQ(std::memcmp(thenMean.data(), expect.data(), expect.size() * sizeof(float)), 0) << "then, first, " << where;
    EXPECT_EQ(std::memcmp(thenDiff.data(), expectDiff.data(), expect.size() * sizeof(float)), 0)
        << "then, second, " << where;

    // Band by band, a few rows at a time (four-row groups, then what is left), from rows copied
    // into the band's scratch: what a caller streaming the rows from elsewhere does.
    if (r == 0) return;
    struct CopiedRows {
        const float* in;
        size_t width;
        // Copies count pixels from column c0 on, without clamping, so the requested span must lie
        // inside the row. The blur reads through the returned pointer.
        const float* row(int y, int c0, size_t count, float* to) const {
            std::copy_n(in + (size_t(y) * width + size_t(c0)) * N, count * N, to);
            return to;
        }
    } rows{src.data(), W};
    std::vector<float> pieces(src.size(), -4.0f);
    P* piece = reinterpret_cast<P*>(pieces.data());
    auto put = [piece, W](int x, int y, const P& p) { piece[size_t(y) * W + size_t(x)] = p; };
    for (int band = 0; band < zaze::fast_blur_detail::kBands; ++band) {
        const auto [x0, x1] = zaze::fast_blur_detail::band_columns(s.w, band);
        if (x1 <= x0) continue;
        zaze::fast_blur_detail::band_blur<P> blur(s.w, s.h, r, x0, x1);
        // Bands advance by 4, 8 or 12 rows a call. The requested end may pass the last row, as
        // when 37 rows go in steps of 8 and the fifth call asks for 40, so run has to stop at the
        // height itself.
        for (int step = 4 * (1 + band % 3); blur.next_row() < s.h;) blur.run(rows, put, blur.next_row() + step);
    }
    EXPECT_EQ(std::memcmp(pieces.data(), expect.data(), expect.size() * sizeof(float)), 0) << "in pieces, " << where;
}

class FastBlurExact : public ::testing::TestWithParam<Shape> {};

TEST_P(FastBlurExact, EveryFormGivesThePlainRunningSumBitForBit) {
    const Shape s = GetParam();
    // The last radius exceeds both sides, so the window covers the whole plane from any pixel and
    // clamps on all sides.
    for (int r : {0, 1, 5, 40, std::max(s.w, s.h) + 2}) {
        expectSameBits<1>(s, r);
        expectSameBits<3>(s, r);
        expectSameBits<4>(s, r);
    }
}
INSTANTIATE_TEST_SUITE_P(Shapes, FastBlurExact, ::testing::ValuesIn(kShapes),
                         [](const auto& i) { return std::to_string(i.param.w) + "x" + std::to_string(i.param.h); });

// Planes on either side of the size under which the bands run on the calling thread: every band
// is blurred once, whichever thread takes it.
TEST(FastBlurExact, BandsInlineOrATaskEachGiveThePlainRunningSumBitForBit) {
    // The 256-wide pair differs by a single row, 65280 against 65536 pixels, to catch a mistake
    // right at the switch.
    for (const Shape s : {Shape{200, 100}, Shape{256, 255}, Shape{256, 256}, Shape{600, 300}, Shape{1100, 1000}}) {
        for (int r : {1, 40}) {
            expectSameBits<1>(s, r);
            expectSameBits<3>(s, r);
        }
    }
}

}  // namespace
