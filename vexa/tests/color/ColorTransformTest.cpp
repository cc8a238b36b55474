/*
 * Runs the same pixels through two or more conversion roads, such as vector and scalar code, a
 * buffer call and a Little CMS handle, or a shared and a freshly built transform, and compares the
 * results. Where the roads promise identical floats the check is a memcmp, elsewhere a tolerance
 * with its scale. Inputs come from seeded generators plus hand-picked edge values, so a failure
 * repeats. Another group reads the embedded ICC profiles and checks them against a table of rows,
 * which is itself checked against published primaries. Little CMS handles opened in a test are
 * released there, and a transform is created before its profiles are closed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include <lcms2.h>
#include <tbb/task_arena.h>

#include <vexa/color/ColorTransform.h>
#include <vexa/color/EmbeddedProfiles.h>
#include <vexa/color/KelvraToSRGB.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/io/WorkingSpace.h>

#include "support/Capture.h"
#include "support/WideGamutProfile.h"

using namespace vexa;
using RGB = PixelRGB<float>;

namespace {

using vxtest::stderrOf;

// The seed sets the whole sequence, so two calls with equal arguments give equal buffers. Values
// lie from lo up to hi, and the braces draw r, g and b in that order because initialiser lists are
// evaluated left to right.
std::vector<RGB> randomPixels(size_t n, unsigned seed, float lo = 0.0f, float hi = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<RGB> v(n);
    for (auto& p : v) p = {d(rng), d(rng), d(rng)};
    return v;
}

// Takes the largest single-channel difference, not a colour distance. The length comes from a, so
// b must hold at least as many pixels, and two empty buffers give 0. A NaN difference never
// replaces the running maximum, so tests that feed NaN through both roads compare bytes instead.
float maxDiff(const std::vector<RGB>& a, const std::vector<RGB>& b) {
    float m = 0;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max({m, std::fabs(a[i].r - b[i].r), std::fabs(a[i].g - b[i].g), std::fabs(a[i].b - b[i].b)});
    return m;
}

}  // namespace

// Pins a few hand-checkable colours on the scalar and the vector entry points in three output
// types. The later tests compare the roads with each other, so this one anchors them to absolute
// numbers.
TEST(KelvraToSRGB, WorkedValuesOnBothPaths) {
    // Float outputs keep what lies outside [0, 1]; integer outputs clamp the input and the result.
    struct Case { RGB in; RGB out; PixelRGB_8 vec8; PixelRGB_8 scalar8; };
    // The rows follow from the matrix's row sums. Red sums to about 0.998: -0.2 stays on the
    // linear toe and gives -0.2 * 0.998 = -0.1996, while white gives 1.055 * 0.998^(1/2.4) - 0.055
    // = 0.99912. As a byte that is 254.8, which the vector path rounds to 255 and the scalar path
    // truncates to 254. Input 1.7 is clamped first, so its bytes equal white's.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        // The fixed matrix's green row sums to a little over 1, which only the integer clamp hides.
        {{1, 1, 1}, {0.99912f, 1.00096f, 0.99982f}, {255, 255, 255}, {254, 254, 254}},
        {{1.7f, 1.7f, 1.7f}, {1.69853f, 1.7016f, 1.6997f}, {255, 255, 255}, {254, 254, 254}},
        // Below the threshold the curve stays linear, negative values too.
        {{-0.2f, -0.2f, -0.2f}, {-0.1996f, -0.20044f, -0.19992f}, {0, 0, 0}, {0, 0, 0}},
        // Saturated blue lies outside sRGB: a strongly negative linear red.
        {{0, 0, 1}, {-3.98172f, -0.0112f, 1.06784f}, {0, 0, 255}, {0, 0, 254}},
    };
    for (const Case& c : cases) {
        // Sixteen copies of one colour fill a whole 8-bit vector block; the float path works in
        // blocks of 4 and the 16-bit path in blocks of 8. Any index inside the buffer therefore
        // shows what the vector code itself produced.
        std::vector<RGB> in(16, c.in), scalar(16), vec(16);
        KelvraRGB_To_sRGB(in.data(), scalar.data(), 16);
        KelvraRGB_To_sRGB_SIMD(in.data(), vec.data(), 16);
        for (const auto* out : {&scalar, &vec}) {
            // Only red gets a tolerance that grows with its value, because the saturated blue row
            // reaches -3.98 there, which is 12.92 times a linear -0.308. The other two channels
            // stay below 2 in size, where the absolute bound is enough.
            EXPECT_NEAR((*out)[15].r, c.out.r, 2e-5f * std::max(1.0f, std::fabs(c.out.r)));
            EXPECT_NEAR((*out)[15].g, c.out.g, 2e-5f);
            EXPECT_NEAR((*out)[15].b, c.out.b, 2e-5f);
        }
        std::vector<PixelRGB_8> s8(16), v8(16);
        KelvraRGB_To_sRGB(in.data(), s8.data(), 16);
        KelvraRGB_To_sRGB_SIMD(in.data(), v8.data(), 16);
        EXPECT_EQ(v8[7], c.vec8);
        EXPECT_EQ(s8[7], c.scalar8);
        std::vector<PixelRGB_16> s16(8), v16(8);
        KelvraRGB_To_sRGB(in.data(), s16.data(), 8);
        KelvraRGB_To_sRGB_SIMD(in.data(), v16.data(), 8);
        // The 16-bit results have no column of their own. A vector byte of 255 in green marks the
        // two white rows, and there the same pattern must appear at 16 bits: full scale from the
        // vector path and one less from the scalar path.
        if (c.vec8.g == 255) {
            EXPECT_EQ(v16[3].g, 65535);
            EXPECT_EQ(s16[3].g, 65534);
        }
    }
}

// The range reaches past both ends so that the linear toe, the power part and the integer clamps
// are all exercised. 4096 is a multiple of 16, so every vector call here works in whole blocks and
// no scalar tail hides in the comparison.
TEST(KelvraToSRGB, VectorPathAgreesWithScalarPath) {
    const auto in = randomPixels(4096, 7, -0.3f, 1.3f);
    std::vector<RGB> scalar(in.size()), vec(in.size());
    KelvraRGB_To_sRGB(in.data(), scalar.data(), in.size());
    KelvraRGB_To_sRGB_SIMD(in.data(), vec.data(), in.size());
    float worst = 0;  // relative above 1: float outputs now reach past it
    for (size_t i = 0; i < in.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            // Indexing from the address of r relies on r, g and b lying side by side without
            // padding, which the pixel type must keep. The same trick is used wherever a test
            // loops over channels.
            const float s = (&scalar[i].r)[c], v = (&vec[i].r)[c];
            worst = std::max(worst, std::fabs(s - v) / std::max(1.0f, std::fabs(s)));
        }
    EXPECT_LT(worst, 3e-6f);
    std::vector<PixelRGB_8> s8(in.size()), v8(in.size());
    std::vector<PixelRGB_16> s16(in.size()), v16(in.size());
    KelvraRGB_To_sRGB(in.data(), s8.data(), in.size());
    KelvraRGB_To_sRGB_SIMD(in.data(), v8.data(), in.size());
    KelvraRGB_To_sRGB(in.data(), s16.data(), in.size());
    KelvraRGB_To_sRGB_SIMD(in.data(), v16.data(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // Rounding against truncation: the vector value is the scalar one or one above.
        for (int c = 0; c < 3; ++c) {
            // The subtraction is done in int so that a vector value below the scalar one shows as
            // -1 instead of wrapping. With 127.6 the scalar path gives 127 and the vector path
            // 128, a difference of 1; with 127.4 both give 127.
            const int d8 = int((&v8[i].r)[c]) - int((&s8[i].r)[c]);
            const int d16 = int((&v16[i].r)[c]) - int((&s16[i].r)[c]);
            ASSERT_TRUE(d8 == 0 || d8 == 1) << i;
            ASSERT_TRUE(d16 >= 0 && d16 <= 1) << i;
        }
    }
}

TEST(KelvraToSRGB, EightLanesGiveTheFourLanesBits) {
    // Without AVX2 the general entry point would run the same four-lane code as the reference, so
    // the comparison would prove nothing.
    if (!lanes8::available()) GTEST_SKIP() << "no AVX2: the four-lane road is the only one";
    // Ordinary values, the curves' thresholds and their neighbours, negatives, highlights far
    // above white, zeros of both signs, the smallest floats, and NaN and infinities.
    auto in = randomPixels(4000, 13, -0.5f, 2.5f);
    const float edges[] = {0.0f, -0.0f, 0.04045f, std::nextafter(0.04045f, 1.0f), 0.0031308f, 1.0f,
                           std::nextafter(1.0f, 0.0f), 1e-38f, 1e-45f, 40.0f, 1e30f, -1e30f,
                           std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
    // Red walks through the 15 edge values while green takes the one five places on, so i = 0
    // gives (0, 1, 0.3). Three rounds shift each value to other lanes, because 15 is not a
    // multiple of 8.
    for (size_t i = 0; i < 3 * std::size(edges); ++i) {
        const float e = edges[i % std::size(edges)];
        in.push_back({e, edges[(i + 5) % std::size(edges)], 0.3f});
    }
    // 4000 random and 45 edge pixels make 4045, which this cuts to 4045 / 16 * 16 + 8 = 4040. The
    // length stays a multiple of 8 but not of 16, so the wide 16-bit loop has to hand one block of
    // eight to its narrower step.
    in.resize(in.size() / 16 * 16 + 8);  // a 16-bit block of eight past the last sixteen
    const size_t n = in.size();
    // Comparing bytes is stricter than comparing values: it tells -0 from +0 and accepts a NaN
    // only when it has the same bit pattern. An ordinary float comparison would call NaN unequal
    // to itself and both zeros equal.
    const auto same = [](const auto& a, const auto& b) {
        return std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
    };
    std::vector<RGB> f8(n), f4(n);
    KelvraRGB_To_sRGB_SIMD(in.data(), f8.data(), n);
    KelvraRGB_To_sRGB_Lanes4(in.data(), f4.data(), n);
    EXPECT_TRUE(same(f8, f4));
    // Source and destination are the same buffer here, so a block must be read completely before
    // any of it is written. The four-lane result made out of place remains the reference.
    std::vector<RGB> inPlace = in;
    KelvraRGB_To_sRGB_SIMD(inPlace.data(), inPlace.data(), n);
    EXPECT_TRUE(same(inPlace, f4));
    // The 8-bit form works in blocks of 16, so the last eight of the 4040 pixels are left out and
    // 4032 are compared.
    const size_t bytes = n / 16 * 16;
    std::vector<PixelRGB_8> b8(bytes), b4(bytes);
    KelvraRGB_To_sRGB_SIMD(in.data(), b8.data(), bytes);
    KelvraRGB_To_sRGB_Lanes4(in.data(), b4.data(), bytes);
    EXPECT_TRUE(same(b8, b4));
    std::vector<PixelRGB_16> s8(n), s4(n);
    KelvraRGB_To_sRGB_SIMD(in.data(), s8.data(), n);
    KelvraRGB_To_sRGB_Lanes4(in.data(), s4.data(), n);
    EXPECT_TRUE(same(s8, s4));
}

TEST(KelvraToSRGB, FastPathAgreesWithLittleCmsPath) {
    // The fixed matrix must describe the same conversion as the two built-in profiles. It was
    // rounded from slightly different colorants, so compare in linear light, where a small
    // matrix difference stays small (the curve's steep foot would magnify it near black), and
    // relative to the brightest input channel, since the difference grows with the input.
    struct Range { float lo, hi, tolerance; };
    for (Range range : {Range{0.05f, 0.95f, 2e-3f}, Range{-0.2f, 2.0f, 3e-3f}}) {
        const auto in = randomPixels(2000, 11, range.lo, range.hi);
        std::vector<RGB> fast(in.size()), cms(in.size());
        // From the working space to sRGB in RGB order this call takes the fixed matrix, while the
        // handle created next goes through Little CMS. That makes the two results independent of
        // each other.
        ASSERT_TRUE(colorTransformIpp(in.data(), fast.data(), ImageDataColorProfileType_KelvraRGB,
                                      ImageDataColorProfileType_sRGB, ImageDataType_RGB, {int(in.size()), 1}));
        // The caller owns the returned handle and has to delete it. It is applied to a pixel
        // count, not to a byte count.
        cmsHTRANSFORM t = createKelvraSRgbTransformFloat();
        ASSERT_NE(t, nullptr);
        cmsDoTransform(t, in.data(), cms.data(), cmsUInt32Number(in.size()));
        cmsDeleteTransform(t);
        // This undoes the sRGB curve. Values up to 0.04045, negative ones included, use the
        // straight part, and the two parts meet at about 0.0031308, since 0.04045 / 12.92 gives
        // that value.
        auto linear = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
        float worst = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            // The floor of 1 keeps the error absolute for ordinary colours. An input channel of
            // 2.0 decodes to about 4.95, so the tolerance of 3e-3 then allows a difference of
            // about 0.015 in linear light.
            const float scale = std::max({1.0f, linear(in[i].r), linear(in[i].g), linear(in[i].b)});
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::fabs(linear((&fast[i].r)[k]) - linear((&cms[i].r)[k])) / scale);
        }
        EXPECT_LT(worst, range.tolerance) << range.lo << ".." << range.hi;
    }
}

// colorTransformIpp gives whole blocks to the vector code and the rest to the scalar code. The two
// differ in their last digit, so moving the split changes output bytes, and this test holds it in
// place.
TEST(ColorTransform, BlockSplitByPixelCount) {
    // White shows which path converted a pixel in 8-bit: 255 on the vector path, 254 pixel by pixel.
    for (int n : {0, 3, 15, 16, 17, 40}) {
        // At least one pixel is allocated even for n = 0, because an empty vector may hand out a
        // null pointer and the call refuses null buffers whatever the size.
        std::vector<RGB> in(size_t(std::max(n, 1)), RGB{1, 1, 1});
        std::vector<PixelRGB_8> out(in.size(), PixelRGB_8{9, 9, 9});
        ASSERT_TRUE(colorTransformIpp(in.data(), out.data(), ImageDataColorProfileType_KelvraRGB,
                                      ImageDataColorProfileType_sRGB, ImageDataType_RGB, {n, 1}));
        // n / 16 * 16 is the number of pixels in whole blocks. For n = 40 it is 32, so pixels 0 to
        // 31 must be 255 and 32 to 39 must be 254; for n = 15 it is 0 and every pixel is 254.
        for (int i = 0; i < n; ++i) EXPECT_EQ(out[i].r, i < n / 16 * 16 ? 255 : 254) << n << " " << i;
        // With no pixels to convert, the filler value 9 must survive, which shows that a zero
        // width writes nothing.
        if (n == 0) {
            EXPECT_EQ(out[0].r, 9);
        }
    }
    // Float: 7 pixels are one vector block of 4 and 3 scalar pixels, bit for bit.
    const auto in = randomPixels(7, 3);
    std::vector<RGB> out(7), vec(4), scalar(3);
    ASSERT_TRUE(colorTransformIpp(in.data(), out.data(), ImageDataColorProfileType_KelvraRGB,
                                  ImageDataColorProfileType_sRGB, ImageDataType_RGB, {7, 1}));
    // The expected buffer is put together by calling the two implementations directly on the parts
    // the dispatcher should give them. A different split would change low-order bits and break the
    // memcmp below.
    KelvraRGB_To_sRGB_SIMD(in.data(), vec.data(), 4);
    KelvraRGB_To_sRGB(in.data() + 4, scalar.data(), 3);
    EXPECT_EQ(std::memcmp(out.data(), vec.data(), 4 * sizeof(RGB)), 0);
    EXPECT_EQ(std::memcmp(out.data() + 4, scalar.data(), 3 * sizeof(RGB)), 0);
}

// The pairs cover the fixed matrix, a gamma-encoded output and a linear output. 77 by 13 is 1001
// pixels, one more than a multiple of 4, so a tail outside the four-pixel blocks is converted in
// place as well.
TEST(ColorTransform, InPlaceEqualsOutOfPlace) {
    struct Pair { ImageDataColorProfileType from, to; };
    for (Pair p : {Pair{ImageDataColorProfileType_KelvraRGB, ImageDataColorProfileType_sRGB},
                   Pair{ImageDataColorProfileType_sRGB, ImageDataColorProfileType_AdobeRGB},
                   Pair{ImageDataColorProfileType_KelvraRGB, ImageDataColorProfileType_D65XYZ}}) {
        const auto in = randomPixels(1001, 5);
        std::vector<RGB> out(in.size()), inplace = in;
        ASSERT_TRUE(colorTransformIpp(in.data(), out.data(), p.from, p.to, ImageDataType_RGB, {77, 13}));
        ASSERT_TRUE(colorTransformIpp(inplace.data(), inplace.data(), p.from, p.to, ImageDataType_RGB, {77, 13}));
        EXPECT_EQ(std::memcmp(out.data(), inplace.data(), out.size() * sizeof(RGB)), 0) << p.from << "->" << p.to;
    }
}

// Goes from the working space to each space with enum value 0 to 6 and back. The loop casts plain
// integers, so it depends on those values staying contiguous.
TEST(ColorTransform, RoundTripsBetweenEveryBuiltInSpace) {
    const auto in = randomPixels(500, 21, 0.1f, 0.9f);
    for (int to = 0; to <= 6; ++to) {
        std::vector<RGB> mid(in.size()), back(in.size());
        const auto from = ImageDataColorProfileType_KelvraRGB;
        ASSERT_TRUE(colorTransformIpp(in.data(), mid.data(), from, ImageDataColorProfileType(to), ImageDataType_RGB,
                                      {int(in.size()), 1}));
        ASSERT_TRUE(colorTransformIpp(mid.data(), back.data(), ImageDataColorProfileType(to), from,
                                      ImageDataType_RGB, {int(in.size()), 1}));
        // Small spaces clip the wide working space; compare only what survived unclipped.
        float worst = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            const RGB& m = mid[i];
            // A pixel counts only if all three of its middle values lie between 0.001 and 0.999.
            // One channel near an end is enough to drop it, because the way back mixes the
            // channels through a matrix.
            if (std::min({m.r, m.g, m.b}) < 0.001f || std::max({m.r, m.g, m.b}) > 0.999f) continue;
            worst = std::max(worst, maxDiff({in[i]}, {back[i]}));
        }
        EXPECT_LT(worst, 3e-3f) << "space " << to;
    }
}

// Between the built-in spaces the per-value steps run in AVX2 lanes where the processor has
// them: the bits of the one-value form on every layout, for continuous values around the curves'
// knees, negatives, values above 1 and values that are not numbers, and for 8-bit levels in runs
// long enough for the table of decoded levels; in place as out of place.
TEST(ColorTransform, BuiltInLanesGiveTheBitsOfTheOneValueForm) {
    // The buffer joins three parts: 28004 continuous values, 60 special ones and 20000 levels,
    // 48064 in all. That divides by 4 but leaves one float over when split in threes, which the
    // comparisons below have to allow for.
    std::vector<float> values;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> d(-0.2f, 1.6f);
    for (int i = 0; i < 4 * 7001; ++i) values.push_back(d(rng));
    for (float v : {0.0f, -0.0f, 0.04045f, 0.0404499f, 0.0031308f, 0.0031307f, 1.0f, 2.5f, -1.0f, 1e-30f,
                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        for (int k = 0; k < 5; ++k) values.push_back(v);
    // Multiples of 1/255 repeat often over 20000 draws, which is what makes a table of already
    // decoded levels worth using. The continuous part before them rarely repeats a value.
    for (int i = 0; i < 4 * 5000; ++i) values.push_back(float(rng() % 256) / 255.0f);
    const int spaces[] = {ImageDataColorProfileType_KelvraRGB, ImageDataColorProfileType_sRGB,
                          ImageDataColorProfileType_LinearSRGB, ImageDataColorProfileType_AdobeRGB,
                          ImageDataColorProfileType_D65XYZ};
    size_t compared = 0;
    // Layouts 0 and 1 carry four floats a pixel, 2 and 3 carry three. The pixel count rounds down,
    // so 48064 values make 12016 or 16021 pixels.
    for (int layout = 0; layout <= 3; ++layout) {
        const size_t n = values.size() / size_t(layout < 2 ? 4 : 3);
        for (int from : spaces)
            for (int to : spaces) {
                if (from == to) continue;
                // Both outputs start from the same filler 7, so floats past the last whole pixel
                // compare equal unless one of the forms writes beyond its range. The in-place
                // buffer starts as the input because it is also the source.
                std::vector<float> lanes(values.size(), 7.0f), plain(values.size(), 7.0f), inplace = values;
                const auto f = ImageDataColorProfileType(from), t = ImageDataColorProfileType(to);
                const auto l = ImageDataType(layout);
                // The last argument chooses the form: false runs the one-value code that serves as
                // the reference, true allows the lanes. A true result means that the pair and
                // layout were handled.
                ASSERT_TRUE(color_detail::builtinShaperTransform(values.data(), plain.data(), f, t, l, n, false));
                ASSERT_TRUE(color_detail::builtinShaperTransform(values.data(), lanes.data(), f, t, l, n, true));
                ASSERT_TRUE(color_detail::builtinShaperTransform(inplace.data(), inplace.data(), f, t, l, n, true));
                EXPECT_EQ(std::memcmp(lanes.data(), plain.data(), lanes.size() * sizeof(float)), 0)
                    << from << "->" << to << " layout " << layout;
                // In place, a float past the last pixel still holds its input value while the
                // reference holds the filler, so only the converted part can be compared. With
                // three channels that is 48063 of the 48064 floats.
                const size_t used = n * size_t(layout < 2 ? 4 : 3);
                EXPECT_EQ(std::memcmp(inplace.data(), plain.data(), used * sizeof(float)), 0)
                    << from << "->" << to << " layout " << layout;
                ++compared;
            }
    }
    // Five spaces give 20 ordered pairs of different spaces, and four layouts make that 80. The
    // count fails if the loops or the list of spaces shrink unnoticed.
    EXPECT_EQ(compared, 80u);
}

TEST(ColorTransform, FailuresLeaveTheDestinationAlone) {
    std::vector<RGB> src(4, RGB{0.5f, 0.5f, 0.5f}), dst(4, RGB{7, 7, 7});
    // stderrOf runs the lambda and gives back what it wrote to standard error, so the messages can
    // be checked along with the return value. A space without a profile causes two messages, first
    // for the lookup and then for the transform that could not be made.
    std::string err = stderrOf([&] {
        EXPECT_FALSE(colorTransformIpp(src.data(), dst.data(), ImageDataColorProfileType_Mask,
                                       ImageDataColorProfileType_sRGB, ImageDataType_RGB, {4, 1}));
    });
    EXPECT_NE(err.find(" Unsupported colorProfile\n"), std::string::npos);
    EXPECT_NE(err.find(" Can't create transform!\n"), std::string::npos);
    EXPECT_EQ(dst[0], (RGB{7, 7, 7}));

    err = stderrOf([&] {
        EXPECT_FALSE(colorTransformIpp(nullptr, dst.data(), ImageDataColorProfileType_sRGB,
                                       ImageDataColorProfileType_KelvraRGB, ImageDataType_RGB, {4, 1}));
        // The cast picks the 8-bit overload, since a bare nullptr would not say which output type
        // is meant. The three calls in this block cover a null source, a null integer destination
        // and the file-image entry point.
        EXPECT_FALSE(colorTransformIpp(src.data(), static_cast<PixelRGB_8*>(nullptr), ImageDataColorProfileType_KelvraRGB,
                                       ImageDataColorProfileType_sRGB, ImageDataType_RGB, {4, 1}));
        EXPECT_FALSE(colorTransformImageMagickToVexa(src.data(), nullptr, nullptr, 0, nullptr, 0, ImageDataType_RGB, {1, 1}));
    });
    // Counts the message by searching again from one character after the last hit. Each of the
    // three refused calls must report exactly once, so a second message from a nested check would
    // show as well.
    size_t count = 0;
    for (size_t p = err.find(" Input or Output data is NULL!\n"); p != std::string::npos;
         p = err.find(" Input or Output data is NULL!\n", p + 1))
        ++count;
    EXPECT_EQ(count, 3u);

    // Integer outputs exist for the working space to sRGB only, silently.
    std::vector<PixelRGB_8> d8(4, PixelRGB_8{3, 3, 3});
    std::vector<PixelRGB_16> d16(4, PixelRGB_16{3, 3, 3});
    err = stderrOf([&] {
        // The first call is refused for its source space and the second only for its BGR order, so
        // the integer outputs need the RGB layout as well as the right pair of spaces.
        EXPECT_FALSE(colorTransformIpp(src.data(), d8.data(), ImageDataColorProfileType_sRGB,
                                       ImageDataColorProfileType_sRGB, ImageDataType_RGB, {4, 1}));
        EXPECT_FALSE(colorTransformIpp(src.data(), d16.data(), ImageDataColorProfileType_KelvraRGB,
                                       ImageDataColorProfileType_sRGB, ImageDataType_BGR, {4, 1}));
    });
    EXPECT_TRUE(err.empty());
    EXPECT_EQ(d8[0], (PixelRGB_8{3, 3, 3}));
    EXPECT_EQ(d16[0], (PixelRGB_16{3, 3, 3}));

    // A layout outside the table makes a format Little CMS refuses.
    err = stderrOf([&] { EXPECT_EQ(createCmsTransform(ImageDataColorProfileType_sRGB, ImageDataColorProfileType_AdobeRGB, ImageDataType(4)), nullptr); });
    EXPECT_NE(err.find(" Unsupported imageDataType\n"), std::string::npos);
}

// A zero size must succeed on each overload, not count as an error. The pointers are real
// addresses because a null one is refused even when there is nothing to convert.
TEST(ColorTransform, ZeroSizedBuffersSucceed) {
    RGB src{}, dst{};
    PixelRGB_8 d8{};
    PixelRGB_16 d16{};
    const void* kelvra = nullptr;
    // The lookup sets the pointer through its reference parameter and returns the byte count, so
    // the two have to be kept together. Passing the same profile as source and destination is
    // enough here, since no pixel is converted.
    const size_t kelvraSize = getEmbeddedColorProfile(kelvra, ImageDataColorProfileType_KelvraRGB);
    const Size zero{0, 0};
    EXPECT_TRUE(colorTransformIpp(&src, &dst, ImageDataColorProfileType_KelvraRGB, ImageDataColorProfileType_sRGB, ImageDataType_RGB, zero));
    EXPECT_TRUE(colorTransformIpp(&src, &dst, ImageDataColorProfileType_sRGB, ImageDataColorProfileType_AdobeRGB, ImageDataType_RGB, zero));
    EXPECT_TRUE(colorTransformIpp(&src, &d8, ImageDataColorProfileType_KelvraRGB, ImageDataColorProfileType_sRGB, ImageDataType_RGB, zero));
    EXPECT_TRUE(colorTransformIpp(&src, &d16, ImageDataColorProfileType_KelvraRGB, ImageDataColorProfileType_sRGB, ImageDataType_RGB, zero));
    EXPECT_TRUE(colorTransformIpp(&src, &dst, kelvra, kelvraSize, kelvra, kelvraSize, ImageDataType_RGB, zero));
    EXPECT_TRUE(colorTransformImageMagickToVexa(&d16, &dst, kelvra, kelvraSize, kelvra, kelvraSize, ImageDataType_RGB, zero));
}

TEST(ColorTransform, ProfilesGivenAsBytesAndSixteenBitFileImages) {
    const void* srgb = nullptr;
    const void* kelvra = nullptr;
    const size_t srgbSize = getEmbeddedColorProfile(srgb, ImageDataColorProfileType_sRGB);
    const size_t kelvraSize = getEmbeddedColorProfile(kelvra, ImageDataColorProfileType_KelvraRGB);
    ASSERT_GT(srgbSize, 0u);

    std::vector<PixelRGB_16> file = {{0, 0, 0}, {65535, 65535, 65535}, {32768, 16384, 49152}};
    std::vector<RGB> asFloat(file.size()), viaFile(file.size()), viaFloat(file.size());
    // Dividing by 65535 maps the largest code to exactly 1, the scale the file road must use too.
    // A divisor of 65536 would leave white slightly short and separate the two results.
    for (size_t i = 0; i < file.size(); ++i) asFloat[i] = {file[i].r / 65535.f, file[i].g / 65535.f, file[i].b / 65535.f};
    ASSERT_TRUE(colorTransformImageMagickToVexa(file.data(), viaFile.data(), srgb, srgbSize, kelvra, kelvraSize,
                                                ImageDataType_RGB, {3, 1}));
    ASSERT_TRUE(colorTransformIpp(asFloat.data(), viaFloat.data(), srgb, srgbSize, kelvra, kelvraSize,
                                  ImageDataType_RGB, {3, 1}));
    // The tolerance is wider than for float input because this road converts from 16-bit codes and
    // does not run the same arithmetic as the float one.
    EXPECT_LT(maxDiff(viaFile, viaFloat), 1e-3f);
    EXPECT_NEAR(viaFile[1].g, 1.0f, 1e-4f);

    // Four-channel layouts step 16 bytes a pixel and pass the fourth channel through.
    std::vector<float> rgba = {0.2f, 0.4f, 0.6f, 0.25f, 0.9f, 0.1f, 0.3f, 0.75f};
    std::vector<float> out(8, -1.f);
    ASSERT_TRUE(colorTransformIpp(rgba.data(), out.data(), srgb, srgbSize, kelvra, kelvraSize, ImageDataType_RGBA, {2, 1}));
    EXPECT_FLOAT_EQ(out[3], 0.25f);
    EXPECT_FLOAT_EQ(out[7], 0.75f);
    EXPECT_NE(out[4], -1.f);  // the second pixel starts 16 bytes in
}

// Names match exactly, case included. A failed lookup returns null and sets the size to 0, and a
// null size pointer makes even a known name fail, so callers have to pass somewhere to put the
// length.
TEST(EmbeddedProfiles, LookupByExactName) {
    unsigned long size = 123;
    const unsigned char* p = find_embedded_ICCProfile("KelvraRGB.icc", &size);
    ASSERT_NE(p, nullptr);
    // The ICC header alone takes 128 bytes, so a real profile has to be longer.
    EXPECT_GT(size, 128u);
    const void* byType = nullptr;
    EXPECT_EQ(getEmbeddedColorProfile(byType, ImageDataColorProfileType_KelvraRGB), size);
    // Both lookups return the same address, so they give out the stored bytes themselves and not a
    // copy. Callers have nothing to free.
    EXPECT_EQ(byType, p);

    size = 123;
    EXPECT_EQ(find_embedded_ICCProfile("kelvrargb.icc", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(find_embedded_ICCProfile("KelvraRGB.icc", nullptr), nullptr);
    unsigned long apple = 0;
    EXPECT_NE(find_embedded_ICCProfile("AppleRGB.icc", &apple), nullptr);  // by name only

    // The pointer starts at some non-null address so that null afterwards proves that the failed
    // lookup cleared it. A caller can then test either the pointer or the size of 0.
    const void* none = &size;
    std::string err = stderrOf([&] { EXPECT_EQ(getEmbeddedColorProfile(none, ImageDataColorProfileType_Mask), 0u); });
    EXPECT_EQ(none, nullptr);
    EXPECT_NE(err.find(" Unsupported colorProfile\n"), std::string::npos);
}

namespace {

// Expected contents of one embedded profile. White point and colorants are X, Y, Z triples as the
// tags store them, and name is the exact key for the lookup.
struct ProfileRow {
    const char* name;
    const char* description;
    double version;
    double white[3], red[3], green[3], blue[3];
    // The gammas are multiples of 1/256, the step of an ICC curve that holds a single gamma:
    // 2.19921875 is 563/256 and 1.796875 is 460/256. A value of 1 means linear and takes the same
    // check as the others; only 0 switches to the checks for the sampled curve.
    double gamma;  // 0: the sampled sRGB curve
};

// The white tag and the colorants need not share a white point. For sRGB.icc the tag holds D65,
// but the colorants add up to about (0.9643, 1, 0.8251), which is D50, because they are already
// adapted. Two tests read these rows, so a changed number must agree with both the stored bytes
// and the published primaries.
const ProfileRow kRows[] = {
    {"AdobeRGB1998.icc", "Adobe RGB (1998)", 2.1, {0.95045, 1, 1.08905}, {0.60974, 0.31111, 0.01947}, {0.20528, 0.62567, 0.06087}, {0.14919, 0.06322, 0.74457}, 2.19921875},
    {"AppleRGB.icc", "Apple RGB", 2.1, {0.95045, 1, 1.08905}, {0.47554, 0.25516, 0.01845}, {0.33972, 0.67259, 0.11333}, {0.14896, 0.07225, 0.69312}, 1.80078125},
    {"KelvraRGB.icc", "KelvraRGB", 2.3, {0.96396, 1, 0.82414}, {0.79752, 0.28799, 0.00002}, {0.13525, 0.71188, -0.00003}, {0.03143, 0.00012, 0.82494}, 0},
    {"prophoto-linear.icc", "ProPhoto RGB", 2.1, {0.96420, 1, 0.82489}, {0.79767, 0.28804, 0}, {0.13519, 0.71188, 0}, {0.03134, 0.00009, 0.82491}, 1},
    {"ProPhoto.icc", "ProPhoto RGB", 2.3, {0.96396, 1, 0.82414}, {0.79752, 0.28799, 0.00002}, {0.13525, 0.71188, -0.00003}, {0.03143, 0.00012, 0.82494}, 1.796875},
    {"sRGB-linear.icc", "sRGB built-in", 2.3, {0.95015, 1, 1.08826}, {0.43585, 0.22238, 0.01392}, {0.38533, 0.71704, 0.09714}, {0.14302, 0.06059, 0.71384}, 1},
    {"sRGB.icc", "sRGB IEC61966-2.1", 2.1, {0.95045, 1, 1.08905}, {0.43607, 0.22249, 0.01392}, {0.38515, 0.71687, 0.09708}, {0.14307, 0.06061, 0.71410}, 0},
    {"D65_XYZ.icc", "D65 XYZ profile", 2.4, {0.96420, 1, 0.82491}, {1.04791, 0.02960, -0.00925}, {0.02293, 0.99046, 0.01506}, {-0.05020, -0.01707, 0.75179}, 1},
    {"DCI-P3.icc", "DCI-P3", 2.1, {0.99701, 1, 0.99701}, {0.56000, 0.26392, -0.00061}, {0.25140, 0.67213, 0.04240}, {0.15280, 0.06395, 0.78310}, 2.6015625},
};

// The pointer from cmsReadTag belongs to the profile, so it must not be freed and is valid only
// while the profile is open. The tolerance covers the rows' five decimals and the tag's own step
// of 1/65536, about 1.5e-5. A failed ASSERT leaves only this helper, and the calling test goes on.
void expectXYZ(cmsHPROFILE h, cmsTagSignature sig, const double want[3], const char* name) {
    const auto* v = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, sig));
    ASSERT_NE(v, nullptr) << name;
    EXPECT_NEAR(v->X, want[0], 3e-5) << name;
    EXPECT_NEAR(v->Y, want[1], 3e-5) << name;
    EXPECT_NEAR(v->Z, want[2], 3e-5) << name;
}

}  // namespace

TEST(EmbeddedProfiles, ColourimetryOfEveryBuiltInProfile) {
    for (const ProfileRow& row : kRows) {
        unsigned long size = 0;
        const unsigned char* bytes = find_embedded_ICCProfile(row.name, &size);
        ASSERT_NE(bytes, nullptr) << row.name;
        cmsHPROFILE h = cmsOpenProfileFromMem(bytes, cmsUInt32Number(size));
        ASSERT_NE(h, nullptr) << row.name;
        EXPECT_EQ(cmsGetDeviceClass(h), cmsSigDisplayClass);
        EXPECT_EQ(cmsGetColorSpace(h), cmsSigRgbData);
        EXPECT_EQ(cmsGetPCS(h), cmsSigXYZData);
        EXPECT_NEAR(cmsGetProfileVersion(h), row.version, 1e-6) << row.name;
        // The direct roads work with three curves and a matrix, so each embedded profile has to be
        // of that kind and not one built on lookup tables.
        EXPECT_TRUE(cmsIsMatrixShaper(h)) << row.name;
        char desc[64] = {};
        cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", desc, sizeof(desc));
        EXPECT_STREQ(desc, row.description);
        expectXYZ(h, cmsSigMediaWhitePointTag, row.white, row.name);
        expectXYZ(h, cmsSigRedColorantTag, row.red, row.name);
        expectXYZ(h, cmsSigGreenColorantTag, row.green, row.name);
        expectXYZ(h, cmsSigBlueColorantTag, row.blue, row.name);
        for (cmsTagSignature trc : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
            const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(h, trc));
            ASSERT_NE(curve, nullptr);
            // Pure powers are checked by estimating an exponent. The sRGB shape has no single
            // exponent, so it is checked by its table size and two points instead: 0.5 on the
            // power part decodes to ((0.5 + 0.055) / 1.055)^2.4 = 0.21404, and 0.02 lies on the
            // straight part.
            if (row.gamma > 0) {
                EXPECT_NEAR(cmsEstimateGamma(curve, 0.01), row.gamma, 0.01) << row.name;
            } else {
                EXPECT_EQ(cmsGetToneCurveEstimatedTableEntries(curve), 1024u) << row.name;
                EXPECT_NEAR(cmsEvalToneCurveFloat(curve, 0.5f), 0.21404f, 1e-4f);
                EXPECT_NEAR(cmsEvalToneCurveFloat(curve, 0.02f), 0.02f / 12.92f, 1e-4f);
            }
        }
        // The handle is closed only after the last tag has been read, because the curves and
        // colorants above point into it.
        cmsCloseProfile(h);
    }
}

namespace {

using M3 = std::array<std::array<double, 3>, 3>;

// Divides the adjugate by the determinant. Taking the indices cyclically builds the cofactor signs
// in, so no factor of -1 is needed: r[0][1] comes out as (m[2][1] * m[0][2] - m[2][2] * m[0][1]) /
// det. The matrix must be invertible, as a determinant of 0 is not caught.
M3 inverse(const M3& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    M3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
        }
    return r;
}

M3 mul(const M3& a, const M3& b) {
    // The braces zero the result, which the loop needs because it adds into each entry.
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

// Colorants (columns) of RGB primaries and a white given as x, y, Bradford-adapted to D50.
M3 derivedColorants(const double prim[3][2], const double white[2]) {
    // Turns a chromaticity into X, Y, Z with Y = 1. For D65, 0.3127 / 0.3290 gives X = 0.9505 and
    // (1 - 0.6417) / 0.3290 gives Z = 1.0891. y must not be 0; a tiny y such as 0.0001 gives very
    // large values, which the scaling below brings back.
    auto XYZ = [](double x, double y) { return std::array<double, 3>{x / y, 1.0, (1 - x - y) / y}; };
    M3 P;
    for (int i = 0; i < 3; ++i) {
        const auto v = XYZ(prim[i][0], prim[i][1]);
        for (int r = 0; r < 3; ++r) P[r][i] = v[r];
    }
    const auto W = XYZ(white[0], white[1]);
    // Chromaticities fix only the direction of each primary. Solving P * s = W gives the three
    // factors that make equal full channels add up to the white, and the columns are multiplied by
    // them.
    const M3 Pi = inverse(P);
    M3 scaled = P;
    for (int i = 0; i < 3; ++i) {
        const double s = Pi[i][0] * W[0] + Pi[i][1] * W[1] + Pi[i][2] * W[2];
        for (int r = 0; r < 3; ++r) scaled[r][i] *= s;
    }
    const M3 bradford{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const std::array<double, 3> d50{0.9642, 1.0, 0.8249};
    // The adaptation is a diagonal matrix in cone space. Each entry is the D50 response over the
    // source white's, so a white already close to D50 gives ratios near 1 and hardly changes the
    // colorants.
    M3 cone{};
    for (int r = 0; r < 3; ++r) {
        double src = 0, dst = 0;
        for (int k = 0; k < 3; ++k) src += bradford[r][k] * W[k], dst += bradford[r][k] * d50[k];
        cone[r][r] = dst / src;
    }
    // Read from right to left: scaled primaries go to cone space, are multiplied by the ratios and
    // come back to XYZ. Matrix products do not commute, so this order must stay.
    return mul(mul(mul(inverse(bradford), cone), bradford), scaled);
}

}  // namespace

// Derives colorants from xy primaries and compares them with the rows of kRows, not with the
// stored bytes. The bytes are tied to the same rows by ColourimetryOfEveryBuiltInProfile, so the
// two tests together link the profiles to the published numbers.
TEST(EmbeddedProfiles, ColorantsFollowFromThePublishedPrimaries) {
    struct Space { const char* name; double prim[3][2]; double white[2]; };
    const Space spaces[] = {
        {"sRGB.icc", {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}, {0.3127, 0.3290}},
        {"AdobeRGB1998.icc", {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}}, {0.3127, 0.3290}},
        {"AppleRGB.icc", {{0.625, 0.34}, {0.28, 0.595}, {0.155, 0.07}}, {0.3127, 0.3290}},
        {"KelvraRGB.icc", {{0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}}, {0.3457, 0.3585}},
    };
    for (const Space& s : spaces) {
        const M3 want = derivedColorants(s.prim, s.white);
        const ProfileRow* row = nullptr;
        // The row is found by name, so the order of the table does not matter. A name without a
        // row leaves the pointer null and ends the test at the ASSERT.
        for (const auto& r : kRows)
            if (std::strcmp(r.name, s.name) == 0) row = &r;
        ASSERT_NE(row, nullptr);
        const double* got[3] = {row->red, row->green, row->blue};
        // The indices swap on purpose: a row stores X, Y, Z per primary, while the derived matrix
        // has one primary per column.
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[i][c], want[c][i], 1e-3) << s.name << " " << i << c;
    }
}

TEST(VectorMaths, DomainAndAccuracy) {
    // _mm_store_ps needs an address aligned to 16 bytes, which a plain float array does not
    // promise.
    alignas(16) float out[4];
    // _mm_setr_ps puts its first argument in lane 0, so out[0] to out[3] follow the order written
    // here. Zero gives NaN, not the minus infinity of std::log, so a caller cannot rely on the
    // library's result there.
    _mm_store_ps(out, log_ps(_mm_setr_ps(0.0f, -1.0f, 1.0f, 2.0f)));
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_NEAR(out[3], std::log(2.0f), 1e-7f);
    alignas(16) float a[4], b[4];
    // An input of 100 must give the same result as the upper limit in the next line, which shows
    // that exp_ps clamps its argument. Unclamped, exp(100) exceeds the largest float and would
    // become infinity.
    _mm_store_ps(a, exp_ps(_mm_set1_ps(100.0f)));
    _mm_store_ps(b, exp_ps(_mm_set1_ps(88.3762626647949f)));
    EXPECT_EQ(a[0], b[0]);
    EXPECT_TRUE(std::isfinite(a[0]));

    double worstLog = 0, worstExp = 0, worstTrig = 0;
    // Steps by a factor, not a sum, so small and large arguments are sampled equally often over
    // twelve decades. The error is relative only where the logarithm exceeds 1 in size, since
    // dividing by a value near 0 around x = 1 would blow it up.
    for (float x = 1e-6f; x < 1e6f; x *= 1.37f) {
        _mm_store_ps(out, log_ps(_mm_set1_ps(x)));
        worstLog = std::max(worstLog, std::fabs(out[0] - std::log(double(x))) / std::max(1.0, std::fabs(std::log(double(x)))));
    }
    for (float x = -80.f; x < 80.f; x += 0.37f) {
        _mm_store_ps(out, exp_ps(_mm_set1_ps(x)));
        worstExp = std::max(worstExp, std::fabs(out[0] / std::exp(double(x)) - 1.0));
    }
    for (float x = -20.f; x < 20.f; x += 0.013f) {
        __m128 s, c;
        // sincos_ps must return the very floats of sin_ps and cos_ps, so callers can swap two
        // calls for one without changing results. Accuracy against the library is measured once,
        // on the combined form.
        sincos_ps(_mm_set1_ps(x), &s, &c);
        _mm_store_ps(a, s);
        _mm_store_ps(b, c);
        _mm_store_ps(out, sin_ps(_mm_set1_ps(x)));
        EXPECT_EQ(out[0], a[0]);
        _mm_store_ps(out, cos_ps(_mm_set1_ps(x)));
        EXPECT_EQ(out[0], b[0]);
        worstTrig = std::max({worstTrig, std::fabs(a[0] - std::sin(double(x))), std::fabs(b[0] - std::cos(double(x)))});
    }
    EXPECT_LT(worstLog, 5e-7);
    EXPECT_LT(worstExp, 5e-7);
    EXPECT_LT(worstTrig, 1e-5);
}

// The expected numbers fix the storage as row by row: the first entry is 1*9 + 2*6 + 3*3 = 30,
// while reading the same arrays by columns would give 90. Small integers are exact in float, so
// equality is the right check.
TEST(VectorMaths, MatrixProduct) {
    const mat3 a{{1, 2, 3, 4, 5, 6, 7, 8, 9}}, b{{9, 8, 7, 6, 5, 4, 3, 2, 1}};
    const mat3 c = a * b;
    const float want[9] = {30, 24, 18, 84, 69, 54, 138, 114, 90};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(c.m[i], want[i]);
}

// ---- Float transforms outside [0, 1] --------------------------------------------------------

TEST(ColorTransform, FloatValuesOutsideTheUnitRangeRoundTrip) {
    // Merged HDR highlights and out-of-gamut negatives, through every space whose curves are
    // linear or sRGB-shaped (a pure power law has no continuation below 0).
    const std::vector<RGB> in = {{4, 2, 1}, {-0.2f, 0.5f, -0.01f}, {0.5f, 1.5f, -0.5f}, {-0.03f, 2.5f, 0.001f}};
    const Size size{int(in.size()), 1};
    for (auto via : {ImageDataColorProfileType_KelvraRGB, ImageDataColorProfileType_sRGB,
                     ImageDataColorProfileType_D65XYZ}) {
        std::vector<RGB> mid(in.size()), back(in.size());
        ASSERT_TRUE(colorTransformIpp(in.data(), mid.data(), ImageDataColorProfileType_LinearSRGB, via,
                                      ImageDataType_RGB, size));
        ASSERT_TRUE(colorTransformIpp(mid.data(), back.data(), via, ImageDataColorProfileType_LinearSRGB,
                                      ImageDataType_RGB, size));
        EXPECT_LT(maxDiff(in, back), 1e-4f) << via;
    }
    // Above 1 also through the gamma spaces.
    for (auto via : {ImageDataColorProfileType_AdobeRGB, ImageDataColorProfileType_ProPhoto,
                     ImageDataColorProfileType_DCIP3}) {
        // Only the first colour is used, because it has no negative channel and the others do.
        RGB mid, back;
        ASSERT_TRUE(colorTransformIpp(&in[0], &mid, ImageDataColorProfileType_LinearSRGB, via, ImageDataType_RGB, {1, 1}));
        ASSERT_TRUE(colorTransformIpp(&mid, &back, via, ImageDataColorProfileType_LinearSRGB, ImageDataType_RGB, {1, 1}));
        EXPECT_LT(maxDiff({in[0]}, {back}), 1e-4f) << via;
    }
}

TEST(ColorTransform, EveryFloatRoadKeepsHighlights) {
    // The handle for effects, the byte overload fed with the stored profiles and four-channel
    // layouts all take the unclipped road; the stored bytes stay the sampled profile.
    const RGB linear{4, 2, 1};
    RGB expected;
    ASSERT_TRUE(colorTransformIpp(&linear, &expected, ImageDataColorProfileType_LinearSRGB,
                                  ImageDataColorProfileType_KelvraRGB, ImageDataType_RGB, {1, 1}));
    // Guards the comparisons that follow: if the reference itself were clipped at 1, the other
    // roads could clip too and still agree with it.
    EXPECT_GT(expected.r, 1.5f);

    const void *lin = nullptr, *kelvra = nullptr;
    const size_t linSize = getEmbeddedColorProfile(lin, ImageDataColorProfileType_LinearSRGB);
    const size_t kelvraSize = getEmbeddedColorProfile(kelvra, ImageDataColorProfileType_KelvraRGB);
    RGB viaBytes;
    // Passing the embedded bytes has to lead to the same unclipped conversion as passing the enum
    // values, although these bytes hold a sampled curve.
    ASSERT_TRUE(colorTransformIpp(&linear, &viaBytes, lin, linSize, kelvra, kelvraSize, ImageDataType_RGB, {1, 1}));
    EXPECT_LT(maxDiff({expected}, {viaBytes}), 1e-6f);

    const std::array<float, 8> rgba = {4, 2, 1, 0.25f, 1.5f, 0.5f, 0.5f, 1};
    std::array<float, 8> out{};
    ASSERT_TRUE(colorTransformIpp(rgba.data(), out.data(), ImageDataColorProfileType_LinearSRGB,
                                  ImageDataColorProfileType_KelvraRGB, ImageDataType_RGBA, {2, 1}));
    EXPECT_LT(maxDiff({expected}, {{out[0], out[1], out[2]}}), 1e-6f);
    EXPECT_EQ(out[3], 0.25f);

    // sRGB to the working space and back through the effects' handles.
    const RGB srgb{1.8f, -0.1f, 0.6f};
    RGB mid, back;
    // Both handles belong to the test and are deleted after use. The colour has one channel above
    // 1 and one below 0, so a clip at either end would show in the round trip.
    cmsHTRANSFORM to = createSRgbKelvraTransformFloat(), from = createKelvraSRgbTransformFloat();
    ASSERT_NE(to, nullptr);
    ASSERT_NE(from, nullptr);
    cmsDoTransform(to, &srgb, &mid, 1);
    cmsDoTransform(from, &mid, &back, 1);
    cmsDeleteTransform(to);
    cmsDeleteTransform(from);
    EXPECT_LT(maxDiff({srgb}, {back}), 1e-4f);

    // The stored curve is still the 1024-entry table.
    cmsHPROFILE stored = cmsOpenProfileFromMem(kelvra, cmsUInt32Number(kelvraSize));
    ASSERT_NE(stored, nullptr);
    const auto* trc = static_cast<const cmsToneCurve*>(cmsReadTag(stored, cmsSigRedTRCTag));
    ASSERT_NE(trc, nullptr);
    EXPECT_EQ(cmsGetToneCurveEstimatedTableEntries(trc), 1024u);
    EXPECT_EQ(cmsGetToneCurveParametricType(trc), 0);
    cmsCloseProfile(stored);
}

TEST(ColorTransform, InRangeFloatResultsMatchTheStoredProfiles) {
    // The unclipped road against a plain transform over the stored (sampled) profiles, on a
    // grid of in-range colours. Near black the stored table's 16-bit steps are magnified by a
    // steep output curve, so results below 0.05 are left out there.
    std::vector<RGB> grid;
    // Nine steps per channel make 729 colours. Eighths are exact in float, so the grid includes
    // exact black, exact white and the pure primaries.
    for (int r = 0; r <= 8; ++r)
        for (int g = 0; g <= 8; ++g)
            for (int b = 0; b <= 8; ++b) grid.push_back({r / 8.0f, g / 8.0f, b / 8.0f});
    float worst = 0;
    for (int from = 0; from <= 6; ++from)
        for (int to = 0; to <= 6; ++to) {
            // Same space: a copy. The working space to sRGB: the fixed matrix, checked apart.
            if (from == to || (from == ImageDataColorProfileType_KelvraRGB && to == ImageDataColorProfileType_sRGB))
                continue;
            const void *in = nullptr, *out = nullptr;
            const size_t inSize = getEmbeddedColorProfile(in, ImageDataColorProfileType(from));
            const size_t outSize = getEmbeddedColorProfile(out, ImageDataColorProfileType(to));
            cmsHPROFILE hin = cmsOpenProfileFromMem(in, cmsUInt32Number(inSize));
            cmsHPROFILE hout = cmsOpenProfileFromMem(out, cmsUInt32Number(outSize));
            // The transform is built from the bytes as stored, without the library under test, and
            // keeps what it needs, so both profiles can be closed right away.
            cmsHTRANSFORM t = cmsCreateTransform(hin, TYPE_RGB_FLT, hout, TYPE_RGB_FLT, INTENT_PERCEPTUAL, 0);
            cmsCloseProfile(hin);
            cmsCloseProfile(hout);
            ASSERT_NE(t, nullptr);
            std::vector<RGB> stored(grid.size()), now(grid.size());
            cmsDoTransform(t, grid.data(), stored.data(), cmsUInt32Number(grid.size()));
            cmsDeleteTransform(t);
            ASSERT_TRUE(colorTransformIpp(grid.data(), now.data(), ImageDataColorProfileType(from),
                                          ImageDataColorProfileType(to), ImageDataType_RGB, {int(grid.size()), 1}));
            for (size_t i = 0; i < grid.size(); ++i) {
                const RGB& s = stored[i];
                // Results are chosen by the stored road's output, not by the input. The upper
                // limit of 0.95 also removes results that this road has clipped at 1, where the
                // unclipped road may rightly give more.
                if (std::min({s.r, s.g, s.b}) < 0.05f || std::max({s.r, s.g, s.b}) > 0.95f) continue;
                worst = std::max(worst, maxDiff({s}, {now[i]}));
            }
        }
    EXPECT_LT(worst, 1e-3f);
}

TEST(ColorTransform, BufferRoadAgreesWithTheLittleCmsHandles) {
    // Buffers between built-in spaces skip Little CMS; the handles effects use must agree with
    // them in every layout, outside [0, 1] too.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> d(-0.5f, 2.5f);
    // 1200 floats divide evenly into 300 four-channel or 400 three-channel pixels, so every value
    // is converted in each layout.
    std::vector<float> in(4 * 300);
    for (float& v : in) v = d(rng);
    float worst = 0;
    for (int layout = 0; layout <= 3; ++layout) {
        const size_t n = in.size() / size_t(layout <= 1 ? 4 : 3);
        for (int from = 0; from <= 6; ++from)
            for (int to = 0; to <= 6; ++to) {
                // The fixed matrix serves only the RGB order. With the other three layouts the
                // same pair of spaces goes through the general road and is compared here.
                if (from == to || (from == ImageDataColorProfileType_KelvraRGB && to == ImageDataColorProfileType_sRGB &&
                                   layout == ImageDataType_RGB))
                    continue;  // a copy, and the fixed matrix
                std::vector<float> buffer(in.size()), handle(in.size());
                ASSERT_TRUE(colorTransformIpp(in.data(), buffer.data(), ImageDataColorProfileType(from),
                                              ImageDataColorProfileType(to), ImageDataType(layout), {int(n), 1}));
                // A null handle would mean an unsupported space or layout. The handle is created
                // for one layout and takes the raw float buffer together with a pixel count.
                cmsHTRANSFORM t = createCmsTransform(ImageDataColorProfileType(from), ImageDataColorProfileType(to),
                                                     ImageDataType(layout));
                ASSERT_NE(t, nullptr);
                cmsDoTransform(t, in.data(), handle.data(), cmsUInt32Number(n));
                cmsDeleteTransform(t);
                const size_t used = n * size_t(layout <= 1 ? 4 : 3);
                for (size_t i = 0; i < used; ++i)
                    worst = std::max(worst, std::fabs(buffer[i] - handle[i]) / std::max(1.0f, std::fabs(handle[i])));
            }
    }
    EXPECT_LT(worst, 1e-4f);
}

namespace {

// Takes ownership of the handle and closes it on every path, so a caller can pass the result of a
// create call straight in. The first save only asks for the size and the second fills the buffer.
// A null handle or a failed save gives an empty vector, which callers must check.
std::vector<uint8_t> profileBytes(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    std::vector<uint8_t> bytes;
    if (h && cmsSaveProfileToMem(h, nullptr, &size)) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(h, bytes.data(), &size)) bytes.clear();
    }
    if (h) cmsCloseProfile(h);
    return bytes;
}

// sRGB as cameras embed it: colorants adapted from D65, the curve stored as 1024 samples.
std::vector<uint8_t> cameraStyleSRGB(double version) {
    // Sample i stands for i / 1023, so the last is exactly 1 and is stored as 65535. The straight
    // part ends between samples 41 (0.0401) and 42 (0.0411).
    std::vector<cmsUInt16Number> table(1024);
    for (size_t i = 0; i < table.size(); ++i) {
        const double x = double(i) / 1023.0;
        table[i] = cmsUInt16Number(std::lround((x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4)) * 65535));
    }
    cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
    // The three channels share one curve object, so it is freed once. That can happen right after
    // the profile is created, because the profile keeps its own copy.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (h) cmsSetProfileVersion(h, version);
    return profileBytes(h);
}

// A wide-gamut output whose channels each have a curve of their own (gamma 1.8, 2.2 and 2.6).
std::vector<uint8_t> threeCurveOutput() {
    // These are pure powers, which can be inverted exactly. A sampled curve on the output side
    // would be refused by EightBitToFloatTransform::make, so it could not serve here.
    cmsToneCurve* curves[3] = {cmsBuildGamma(nullptr, 1.8), cmsBuildGamma(nullptr, 2.2), cmsBuildGamma(nullptr, 2.6)};
    const cmsCIExyY white = {0.3457, 0.3585, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    for (cmsToneCurve* c : curves) cmsFreeToneCurve(c);
    return profileBytes(h);
}

struct EightBitCase {
    const char* name;
    std::vector<uint8_t> source;
    int step;  // every colour whose codes are multiples of it, and 255
};

// The loop stops short of 255 and adds it afterwards, so full scale is included exactly once
// whatever the step. Step 1 gives 256 codes, step 3 gives 86 and step 5 gives 52.
std::vector<int> codesBy(int step) {
    std::vector<int> codes;
    for (int v = 0; v < 255; v += step) codes.push_back(v);
    codes.push_back(255);
    return codes;
}

}  // namespace

// The tables against Little CMS's float transform between the same profiles, on every colour of
// the untagged JPEG's road and a dense sample of the others, and what the change moves from the
// 16-bit transform, whose own rounding and table interpolation are off by up to 0.0015 (Adobe
// RGB 0.0024) in dark saturated colours.
TEST(EightBitToFloat, GivesLittleCmsFloatTransformOnEveryEightBitColour) {
    const std::vector<uint8_t> kelvra = builtinProfile(ImageDataColorProfileType_KelvraRGB);
    const EightBitCase cases[] = {
        {"built-in sRGB", builtinProfile(ImageDataColorProfileType_sRGB), 1},
        {"Adobe RGB", builtinProfile(ImageDataColorProfileType_AdobeRGB), 3},
        {"camera sRGB v2", cameraStyleSRGB(2.1), 3},
        {"camera sRGB v4", cameraStyleSRGB(4.3), 5},
    };
    for (const EightBitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.source.empty());
        const auto fast = EightBitToFloatTransform::make(c.source.data(), c.source.size(), kelvra.data(), kelvra.size());
        ASSERT_TRUE(fast);
        const auto sixteen = FileToFloatTransform::make(c.source.data(), c.source.size(), kelvra.data(), kelvra.size(),
                                                        ImageDataType_RGB);
        ASSERT_TRUE(sixteen);
        const std::vector<int> codes = codesBy(c.step);
        // One red code at a time.
        const size_t slab = codes.size() * codes.size();
        std::vector<uint8_t> narrow(slab * 3);
        std::vector<uint16_t> wide(slab * 3);
        std::vector<float> asFloat(slab * 3), exact(slab * 3), got(slab * 3), old(slab * 3);
        float worst = 0, worstOld = 0;
        for (const int r : codes) {
            for (size_t i = 0; i < slab; ++i) {
                // A slab holds all green and blue pairs for one red code, blue changing fastest.
                // With 86 codes, i = 87 gives the second code of each, 3 and 3. Working by slabs
                // keeps the buffers at 65536 pixels for step 1 instead of some 16.7 million.
                const int px[3] = {r, codes[i / codes.size()], codes[i % codes.size()]};
                for (int k = 0; k < 3; ++k) {
                    narrow[i * 3 + k] = uint8_t(px[k]);
                    // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and
                    // v * 257 / 65535 equals v / 255. All three inputs therefore describe the same
                    // colour.
                    wide[i * 3 + k] = uint16_t(px[k] * 257);
                    asFloat[i * 3 + k] = float(px[k]) / 255.0f;
                }
            }
            ASSERT_TRUE(colorTransformIpp(asFloat.data(), exact.data(), c.source.data(), c.source.size(),
                                          kelvra.data(), kelvra.size(), ImageDataType_RGB, {int(slab), 1}));
            fast->apply(narrow.data(), got.data(), slab);
            sixteen->apply(wide.data(), old.data(), slab);
            for (size_t i = 0; i < slab * 3; ++i) {
                // The float transform may go outside [0, 1], while the tables hold clipped
                // results, so the reference is clipped before the comparison.
                worst = std::max(worst, std::fabs(got[i] - std::clamp(exact[i], 0.0f, 1.0f)));
                worstOld = std::max(worstOld, std::fabs(got[i] - old[i]));
            }
        }
        std::printf("%s: largest difference %.3g against Little CMS in floats, %.3g against its 16-bit transform\n",
                    c.name, double(worst), double(worstOld));
        EXPECT_LE(worst, 2.4e-7f);  // two steps of float rounding just below 1
        EXPECT_LT(worstOld, 3e-3f);
    }
}

TEST(EightBitToFloat, RunsGiveTheBitsOfOnePixelAtATime) {
    // Long runs take the vector road (black and off-grid outputs included), single pixels the
    // plain one; each pixel must come out the same either way.
    // The outputs' channels share one curve in the working space, and each has its own in the
    // three-curve output.
    const std::vector<uint8_t> kelvra = builtinProfile(ImageDataColorProfileType_KelvraRGB), threeCurves = threeCurveOutput();
    // The output member is a reference, so the two profile vectors above must outlive this array.
    // The third pair is there for the case where channels cannot share one output curve.
    const struct {
        ImageDataColorProfileType source;
        const std::vector<uint8_t>& output;
    } pairs[] = {{ImageDataColorProfileType_sRGB, kelvra},
                 {ImageDataColorProfileType_AdobeRGB, kelvra},
                 {ImageDataColorProfileType_sRGB, threeCurves}};
    for (const auto& [source, output] : pairs) {
        const std::vector<uint8_t> profile = builtinProfile(source);
        const auto t = EightBitToFloatTransform::make(profile.data(), profile.size(), output.data(), output.size());
        ASSERT_TRUE(t);
        std::mt19937 rng(5);
        std::vector<uint8_t> codes;
        for (int i = 0; i < 40000; ++i) {
            // Every third pixel is fully random. The others draw mostly 0, 1 and 255, which gives
            // many repeated colours, exact black and saturated mixes whose results are clipped.
            const uint8_t pick[4] = {0, 1, 255, uint8_t(rng())};
            for (int c = 0; c < 3; ++c) codes.push_back(i % 3 == 0 ? uint8_t(rng()) : pick[rng() % 4]);
        }
        const size_t n = codes.size() / 3;
        std::vector<float> run(n * 3), single(n * 3), here(n * 3);
        t->apply(codes.data(), run.data(), n);
        // On one thread the repeated colours come from the run's cache of recent ones.
        t->applyHere(codes.data(), here.data(), n);
        // Calls of one pixel form the reference, as a run of one is too short for the vector road.
        for (size_t i = 0; i < n; ++i) t->apply(codes.data() + i * 3, single.data() + i * 3, 1);
        EXPECT_EQ(std::memcmp(run.data(), single.data(), run.size() * sizeof(float)), 0) << source;
        EXPECT_EQ(std::memcmp(here.data(), single.data(), here.size() * sizeof(float)), 0) << source;
        // Colours from a pool larger than the cache holds, drawn near the last few more often:
        // colours that share a place, are found in either of its two and are pushed out, all
        // within a run.
        std::vector<uint8_t> pool(3 * 30000);
        for (uint8_t& v : pool) v = uint8_t(rng());
        std::vector<uint8_t> drawn;
        size_t at = 0;
        for (int i = 0; i < 300000; ++i) {
            // One draw in four jumps anywhere in the pool; the others stay or move on by at most
            // two places and wrap at the end. Recent colours therefore return often enough to be
            // found in the cache, while the jumps keep pushing entries out.
            at = rng() % 4 == 0 ? size_t(rng() % 30000) : (at + rng() % 3) % 30000;
            drawn.insert(drawn.end(), pool.begin() + std::ptrdiff_t(at * 3), pool.begin() + std::ptrdiff_t(at * 3 + 3));
        }
        const size_t m = drawn.size() / 3;
        std::vector<float> cached(m * 3), plain(m * 3);
        t->applyHere(drawn.data(), cached.data(), m);
        t->applyHere(drawn.data(), cached.data(), m);  // the second time with the cache full
        for (size_t i = 0; i < m; ++i) t->apply(drawn.data() + i * 3, plain.data() + i * 3, 1);
        EXPECT_EQ(std::memcmp(cached.data(), plain.data(), cached.size() * sizeof(float)), 0) << source;
        // Warping codes fills with code 0, which must be the floats' +0.
        const uint8_t black[3] = {0, 0, 0};
        // The output starts at 1 so that an unwritten channel cannot pass. Comparing bytes against
        // zeros also rejects -0, which would equal 0 as a number.
        float out[3] = {1, 1, 1};
        t->applyHere(black, out, 1);
        const float zero[3] = {0, 0, 0};
        EXPECT_EQ(std::memcmp(out, zero, sizeof zero), 0) << source;
    }
}

TEST(EightBitToFloat, SharedTransformsAreOnePerPairOfProfilesWhileHeld) {
    const std::vector<uint8_t> kelvra = builtinProfile(ImageDataColorProfileType_KelvraRGB);
    const std::vector<uint8_t> srgb = builtinProfile(ImageDataColorProfileType_sRGB);
    const std::vector<uint8_t> adobe = builtinProfile(ImageDataColorProfileType_AdobeRGB);
    // Equal profile bytes must give the same object, not merely an equal one, so the check below
    // compares pointers. A different source profile gives a different object.
    auto a = EightBitToFloatTransform::shared(srgb.data(), srgb.size(), kelvra.data(), kelvra.size());
    const auto b = EightBitToFloatTransform::shared(srgb.data(), srgb.size(), kelvra.data(), kelvra.size());
    const auto c = EightBitToFloatTransform::shared(adobe.data(), adobe.size(), kelvra.data(), kelvra.size());
    ASSERT_TRUE(a && c);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // One thread converting with both in turn keeps each one's floats apart.
    const uint8_t px[6] = {200, 30, 90, 200, 30, 90};
    float viaA[6], viaC[6], againA[6];
    a->applyHere(px, viaA, 2);
    // The order a, c, a on one thread is the point: c meets colours that a has just cached. If
    // cached floats were not tied to their transform, c would return a's, or a would return c's on
    // its second turn.
    c->applyHere(px, viaC, 2);
    a->applyHere(px, againA, 2);
    EXPECT_NE(std::memcmp(viaA, viaC, sizeof viaA), 0);
    EXPECT_EQ(std::memcmp(viaA, againA, sizeof viaA), 0);
    // Each lane keeps its own cache, and a lane past the last shares the last: the same floats
    // through any of them, whichever transform used the lane before.
    for (const unsigned lane : {1u, EightBitToFloatTransform::kLanes - 1, EightBitToFloatTransform::kLanes + 5}) {
        // In each lane c runs first and a follows with the same colours, so the lane has to notice
        // the change of transform. The indices cover an early lane, the last one and one past the
        // end.
        float viaLane[6];
        c->applyHere(px, viaLane, 2, lane);
        EXPECT_EQ(std::memcmp(viaC, viaLane, sizeof viaC), 0) << lane;
        a->applyHere(px, viaLane, 2, lane);
        EXPECT_EQ(std::memcmp(viaA, viaLane, sizeof viaA), 0) << lane;
    }
    // 400 equal bytes do not form an ICC profile, so the result must be null. Callers have to test
    // it before use.
    const std::vector<uint8_t> junk(400, 0x5a);
    EXPECT_FALSE(EightBitToFloatTransform::shared(junk.data(), junk.size(), kelvra.data(), kelvra.size()));
}

TEST(EightBitToFloat, TransformsOutliveTheirLastHolderForTheNextMerge) {
    // A merge drops its brackets, and with them every holder of their transforms, before the next
    // merge asks for the same pair: both kinds are still there, built once.
    const std::vector<uint8_t> kelvra = builtinProfile(ImageDataColorProfileType_KelvraRGB);
    const std::vector<uint8_t> srgb = builtinProfile(ImageDataColorProfileType_sRGB);
    const std::vector<uint8_t> adobe = builtinProfile(ImageDataColorProfileType_AdobeRGB);
    auto eight = EightBitToFloatTransform::shared(srgb.data(), srgb.size(), kelvra.data(), kelvra.size());
    auto file = FileToFloatTransform::shared(srgb.data(), srgb.size(), kelvra.data(), kelvra.size(), ImageDataType_RGB);
    ASSERT_TRUE(eight && file);
    // The weak pointers watch the objects without keeping them alive. Once both holders are reset,
    // lock() succeeds only if something behind shared() still owns them.
    const std::weak_ptr<const EightBitToFloatTransform> eightSeen = eight;
    const std::weak_ptr<const FileToFloatTransform> fileSeen = file;
    eight.reset();
    file.reset();
    // If the transform had been dropped, lock() would give null while shared() built a new object,
    // and the comparison would fail. Equality therefore proves reuse.
    EXPECT_EQ(EightBitToFloatTransform::shared(srgb.data(), srgb.size(), kelvra.data(), kelvra.size()), eightSeen.lock());
    EXPECT_EQ(FileToFloatTransform::shared(srgb.data(), srgb.size(), kelvra.data(), kelvra.size(), ImageDataType_RGB),
              fileSeen.lock());
    EXPECT_TRUE(eightSeen.lock() && fileSeen.lock());
    // Another profile or layout is another transform, giving make()'s pixels.
    const auto other = FileToFloatTransform::shared(adobe.data(), adobe.size(), kelvra.data(), kelvra.size(),
                                                    ImageDataType_RGB);
    // The layout is part of what identifies a shared transform: the same two profiles in BGR order
    // must not return the RGB object.
    const auto bgr = FileToFloatTransform::shared(srgb.data(), srgb.size(), kelvra.data(), kelvra.size(), ImageDataType_BGR);
    ASSERT_TRUE(other && bgr);
    EXPECT_NE(other, fileSeen.lock());
    EXPECT_NE(bgr, fileSeen.lock());
    const uint16_t px[6] = {51000, 9000, 30000, 1000, 64000, 22222};
    // make() builds a separate object, so it is an independent reference for the pixels of the
    // shared one.
    const auto made = FileToFloatTransform::make(adobe.data(), adobe.size(), kelvra.data(), kelvra.size(), ImageDataType_RGB);
    float viaShared[6], viaMade[6];
    other->apply(px, viaShared, 2);
    made->apply(px, viaMade, 2);
    EXPECT_EQ(std::memcmp(viaShared, viaMade, sizeof viaShared), 0);
    const std::vector<uint8_t> junk(400, 0x5a);
    EXPECT_FALSE(FileToFloatTransform::shared(junk.data(), junk.size(), kelvra.data(), kelvra.size(), ImageDataType_RGB));
}

TEST(EightBitToFloat, LeavesProfilesWithoutAnExactTableRoadToLittleCms) {
    const std::vector<uint8_t> kelvra = builtinProfile(ImageDataColorProfileType_KelvraRGB);
    const std::vector<uint8_t> srgb = builtinProfile(ImageDataColorProfileType_sRGB);
    const std::vector<uint8_t> camera = cameraStyleSRGB(2.1);
    const std::vector<uint8_t> lab = profileBytes(cmsCreateLab4Profile(nullptr));
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    const std::vector<uint8_t> grey = profileBytes(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    cmsFreeToneCurve(gamma);
    // Empty bytes would be refused as well, so these checks make sure that the refusals below come
    // from the kind of profile and not from a failed save.
    ASSERT_FALSE(lab.empty());
    ASSERT_FALSE(grey.empty());
    EXPECT_FALSE(EightBitToFloatTransform::make(lab.data(), lab.size(), kelvra.data(), kelvra.size()));
    EXPECT_FALSE(EightBitToFloatTransform::make(grey.data(), grey.size(), kelvra.data(), kelvra.size()));
    // A sampled output curve has only a sampled inverse.
    EXPECT_FALSE(EightBitToFloatTransform::make(srgb.data(), srgb.size(), camera.data(), camera.size()));
    EXPECT_FALSE(EightBitToFloatTransform::make(nullptr, 0, kelvra.data(), kelvra.size()));
    const std::vector<uint8_t> junk(400, 0x5a);
    EXPECT_FALSE(EightBitToFloatTransform::make(junk.data(), junk.size(), kelvra.data(), kelvra.size()));
}

// Between matrix/TRC profiles the display conversion samples Little CMS's curves: it must give
// the float transform between the same profiles, then the screen's clip, to well within a display
// level (the deep shadows of a gamma 2.2 panel included), and take NaN to black.
TEST(DisplayTransform, AgreesWithTheFloatTransformThenTheClip) {
    const std::vector<uint8_t> panel = vxtest::wideGamutPanelProfile();
    const auto t = vexa::DisplayTransform::shared(vexa::ImageDataColorProfileType_KelvraRGB, panel.data(), panel.size());
    ASSERT_TRUE(t);
    // Confirms that this pair takes the sampled road; otherwise the comparison with the float
    // transform would not test the sampling at all.
    EXPECT_TRUE(t->sampled());
    EXPECT_EQ(t, vexa::DisplayTransform::shared(vexa::ImageDataColorProfileType_KelvraRGB, panel.data(), panel.size()));
    std::vector<vexa::PixelRGB<float>> in;
    // The steps crowd near black, where a display gamma is steepest and sampling errors are
    // magnified. The grid has 6 * 6 * 5 = 180 colours, and the two special pixels are added after
    // it.
    for (float r : {0.0f, 0.002f, 0.02f, 0.3f, 0.7f, 1.0f})
        for (float g : {0.0f, 0.005f, 0.05f, 0.5f, 0.9f, 1.0f})
            for (float b : {0.0f, 0.01f, 0.1f, 0.6f, 1.0f}) in.push_back({r, g, b});
    in.push_back({1.7f, -0.2f, 0.5f});  // a highlight past white, as HDR renders have them
    in.push_back({std::nanf(""), 0.5f, 0.5f});
    std::vector<vexa::PixelRGB<float>> out(in.size());
    t->apply(in.data(), out.data(), in.size());

    const void* kelvra = nullptr;
    const size_t kelvraSize = vexa::getEmbeddedColorProfile(kelvra, vexa::ImageDataColorProfileType_KelvraRGB);
    // The source is opened in its unbounded form so that the highlight of 1.7 reaches the
    // reference unclipped. The panel profile is opened as it is, and the clip is applied to the
    // result below.
    cmsHPROFILE a = vexa::openUnboundedProfile(kelvra, kelvraSize);
    cmsHPROFILE b = cmsOpenProfileFromMem(panel.data(), cmsUInt32Number(panel.size()));
    cmsHTRANSFORM reference = cmsCreateTransform(a, TYPE_RGB_FLT, b, TYPE_RGB_FLT, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(a);
    cmsCloseProfile(b);
    ASSERT_TRUE(reference);
    std::vector<vexa::PixelRGB<float>> ready = in, expected(in.size());
    // This relies on the NaN pixel being the last one pushed. Only its red channel is replaced, so
    // the expected value is that of (0, 0.5, 0.5) and not plain black.
    ready.back().r = 0.0f;  // NaN counts as black
    cmsDoTransform(reference, ready.data(), expected.data(), cmsUInt32Number(in.size()));
    cmsDeleteTransform(reference);
    for (size_t i = 0; i < in.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(i);
            const float got = (&out[i].r)[c], want = std::clamp((&expected[i].r)[c], 0.0f, 1.0f);
            // 0.4 / 255 is less than half a display level, so an error within it can move a
            // rounded byte by one step at most.
            EXPECT_NEAR(got, want, 0.4f / 255.0f);
        }
    // A profile cut short gives no transform.
    const std::vector<uint8_t> cut(panel.begin(), panel.begin() + 200);
    // The 200 bytes contain the 128-byte header and little more, so the profile starts out
    // plausible but its tag data is not there.
    EXPECT_FALSE(vexa::DisplayTransform::shared(vexa::ImageDataColorProfileType_KelvraRGB, cut.data(), cut.size()));
}

// A large buffer of a file's few levels (a camera preview's 8-bit steps, as 16-bit samples),
// with repeats, levels whose bits collide in the decode's table, negatives, values above 1 and
// a NaN, comes out with the same bits as each pixel transformed on its own.
TEST(ColorTransform, LargeBuffersOfFewLevelsKeepEveryPixelsBits) {
    std::vector<RGB> in;
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) {
        // 257 * k is the 16-bit form of an 8-bit level and the factor is about 1 / 65535, so the
        // result is close to k / 255. At most 256 distinct values occur in 60000 floats.
        auto level = [&] { return float(257 * int(random() % 256)) * 1.5259022e-05f; };
        in.push_back({level(), level(), level()});
    }
    for (float v : {-0.25f, 0.0f, 0.003f, 0.04045f, 1.0f, 1.75f, std::nanf("")}) in.push_back({v, 0.5f, v});
    for (ImageDataColorProfileType from : {ImageDataColorProfileType_sRGB, ImageDataColorProfileType_AdobeRGB}) {
        std::vector<RGB> whole(in.size());
        ASSERT_TRUE(colorTransformIpp(in.data(), whole.data(), from, ImageDataColorProfileType_KelvraRGB,
                                      ImageDataType_RGB, {int(in.size()), 1}));
        size_t differing = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            RGB one;
            ASSERT_TRUE(colorTransformIpp(&in[i], &one, from, ImageDataColorProfileType_KelvraRGB, ImageDataType_RGB, {1, 1}));
            // Counts differing pixels instead of asserting on each, so a failure prints one
            // number. Comparing bytes lets the NaN pixel take part like the others.
            differing += std::memcmp(&one, &whole[i], sizeof one) != 0;
        }
        EXPECT_EQ(differing, 0u) << from;
    }
}

// Continuous values (most levels met once), 16-bit levels, values outside [0, 1], NaN and
// infinities, between spaces of both curve kinds: a large buffer (its powers four at a time) has
// the bits of each pixel transformed on its own (three values, each through std::pow). Every
// layout and in place on a buffer whose runs are short; then, in an arena of one thread, one
// whose runs are long enough for the table of decoded levels (the loop splits a range in some
// sixty runs even there).
TEST(ColorTransform, ContinuousValuesKeepOnePixelsBits) {
    // Every third float is a 16-bit level and the rest are continuous. In the three-channel
    // layouts the levels therefore stay in one channel, while with four channels they move through
    // all of them.
    auto values = [](size_t n) {
        std::mt19937 random(23);
        std::uniform_real_distribution<float> spread(-0.3f, 1.4f);
        std::vector<float> in;
        for (size_t i = 0; i < n; ++i) in.push_back(i % 3 == 0 ? float(random() % 65536) * 1.5259022e-05f : spread(random));
        const float special[] = {std::nanf(""), std::numeric_limits<float>::infinity(), -0.0f, 1e-30f, 0.0031308f,
                                 0.04045f, 20.0f, -std::numeric_limits<float>::infinity()};
        // The special values land at 5, 102, 199 and so on up to 684, so the buffer needs at least
        // 685 floats. 97 leaves a remainder of 1 when divided by 3 or 4, so each one falls in the
        // next channel.
        for (size_t k = 0; k < std::size(special); ++k) in[97 * k + 5] = special[k];
        return in;
    };
    struct Pair { ImageDataColorProfileType from, to; };
    const Pair pairs[] = {{ImageDataColorProfileType_sRGB, ImageDataColorProfileType_KelvraRGB},
                          {ImageDataColorProfileType_AdobeRGB, ImageDataColorProfileType_sRGB},
                          {ImageDataColorProfileType_sRGB, ImageDataColorProfileType_AdobeRGB},
                          {ImageDataColorProfileType_KelvraRGB, ImageDataColorProfileType_AdobeRGB}};
    auto check = [](const std::vector<float>& in, Pair p, ImageDataType layout) {
        // The channel count sets the stride for the single-pixel calls below; a wrong one would
        // start them in the middle of a pixel.
        const size_t channels = layout == ImageDataType_RGBA || layout == ImageDataType_ARGB ? 4 : 3;
        const int pixels = int(in.size() / channels);
        std::vector<float> whole(in.size()), inplace = in;
        ASSERT_TRUE(colorTransformIpp(in.data(), whole.data(), p.from, p.to, layout, {pixels, 1}));
        ASSERT_TRUE(colorTransformIpp(inplace.data(), inplace.data(), p.from, p.to, layout, {pixels, 1}));
        size_t differing = 0;
        for (int i = 0; i < pixels; ++i) {
            // Room for four floats serves both kinds of layout, and only the channels in use are
            // compared.
            float one[4];
            ASSERT_TRUE(colorTransformIpp(&in[i * channels], one, p.from, p.to, layout, {1, 1}));
            differing += std::memcmp(one, &whole[i * channels], channels * sizeof(float)) != 0;
        }
        EXPECT_EQ(differing, 0u) << p.from << "->" << p.to << " layout " << layout << ", " << pixels << " pixels";
        EXPECT_EQ(std::memcmp(whole.data(), inplace.data(), whole.size() * sizeof(float)), 0)
            << p.from << "->" << p.to << " layout " << layout;
    };
    // 36000 floats divide evenly by 3 and by 4, so one buffer serves all four layouts as 12000 or
    // 9000 whole pixels.
    const std::vector<float> small = values(4 * 9000);
    for (Pair p : pairs)
        for (ImageDataType layout : {ImageDataType_RGBA, ImageDataType_ARGB, ImageDataType_RGB, ImageDataType_BGR})
            check(small, p, layout);
    const std::vector<float> large = values(3 * 300000);
    // With one thread the range is split into fewer, longer runs, which the table of decoded
    // levels needs. On more threads the runs could be too short, and that road would go untested.
    tbb::task_arena(1).execute([&] {
        // The first two pairs are enough here because they cover both kinds of source curve,
        // sRGB-shaped and pure power, and the table concerns decoding.
        for (Pair p : {pairs[0], pairs[1]}) check(large, p, ImageDataType_RGB);
    });
}
