/*
 * Checks image resizing at three levels that build on the same filters. resizeIpp takes an
 * InterpolationType, can choose the filter itself and has a fallback; ippResize runs one named
 * filter on an optional source rectangle; ipp::resize32f works on raw pointers with row strides in
 * bytes and returns a status. The tests use images whose result is known beforehand, or compare
 * one level or channel layout with another bit for bit. An empty rectangle stands for the whole
 * source.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include <Platform/IPP/IppResize.h>
#include <vexa/color/IppResize.h>

#include "support/Capture.h"

using namespace vexa;

namespace {
using vxtest::stderrOf;
}  // namespace

// A flat image must stay flat when shrunk to 13 x 7, kept at 40 x 30 and enlarged to 97 x 61,
// which shows that the weights of each output pixel sum to 1, borders included. The destination
// starts at -1, so a pixel left unwritten fails too.
TEST(IppResize, ConstantImagesStayConstantThroughEveryFilter) {
    for (int type = 1; type <= 5; ++type) {
        for (bool smooth : {false, true}) {
            for (Size to : {Size(13, 7), Size(40, 30), Size(97, 61)}) {
                std::vector<float> src(40 * 30 * 3, 0.375f), dst(size_t(to.area()) * 3, -1.f);
                ASSERT_TRUE(resizeIpp(src.data(), {40, 30}, dst.data(), to, 3, smooth, InterpolationType(type)))
                    << type;
                for (float v : dst) ASSERT_NEAR(v, 0.375f, 1e-5f) << "type " << type << " to " << to.width;
            }
        }
    }
}

TEST(IppResize, SameSizeWholeSourceIsAnExactCopy) {
    std::vector<float> src(16 * 9), dst(16 * 9);
    for (size_t i = 0; i < src.size(); ++i) src[i] = float(i) * 0.01f;
    // Lanczos with antialiasing would normally compute new values. Equal sizes and an empty
    // rectangle must give back the source bits, so the comparison has no tolerance.
    ASSERT_TRUE(ippResize(src.data(), {16, 9}, dst.data(), {16, 9}, 1, ipp::ippLanczos, true, Rect()));
    EXPECT_EQ(src, dst);
}

TEST(IppResize, RefusalsAndFallback) {
    std::vector<float> src(20 * 10 * 3, 0.5f), dst(40 * 20 * 3, 0.f);
    std::string err = stderrOf([&] {
        // The rectangle is 30 wide while the source has only 20 columns.
        EXPECT_FALSE(ippResize(src.data(), {20, 10}, dst.data(), {10, 5}, 3, ipp::ippLinear, false, {0, 0, 30, 10}));
    });
    // The message holds the full signature of ippResize, so a change to its parameters also
    // changes the text expected here.
    EXPECT_NE(err.find("bool vexa::ippResize(const void *, vexa::Size, void *, vexa::Size, int, IppiInterpolationType, "
                       "bool, vexa::Rect) Wrong rect parameter\n"),
              std::string::npos)
        << err;
    // A rectangle that reaches past the source edge is refused rather than read out of bounds.
    err = stderrOf([&] {
        // The width of 10 would fit on its own; it is the offset that breaks the limit, since 15 +
        // 10 = 25 is more than 20.
        EXPECT_FALSE(ippResize(src.data(), {20, 10}, dst.data(), {10, 5}, 3, ipp::ippLinear, false, {15, 0, 10, 10}));
    });
    EXPECT_NE(err.find("Wrong rect parameter"), std::string::npos);

    // Super-sampling cannot enlarge: "Incorrect settings", then the nearest-neighbour fallback.
    err = stderrOf([&] { EXPECT_TRUE(resizeIpp(src.data(), {20, 10}, dst.data(), {40, 20}, 3, true, InterpolationType_Super)); });
    EXPECT_NE(err.find(" Incorrect settings\n"), std::string::npos);
    // The destination was filled with 0, so exact values of 0.5 prove that the fallback really
    // wrote the picture.
    for (float v : dst) ASSERT_EQ(v, 0.5f);

    std::vector<float> two(20 * 10 * 2);
    err = stderrOf([&] { EXPECT_FALSE(resizeIpp(two.data(), {20, 10}, two.data(), {10, 5}, 2, true)); });
    EXPECT_NE(err.find(" Unsupported number of channels\n"), std::string::npos);
}

TEST(IppResize, SourceRectangleSelectsTheRegion) {
    // Left half 0, right half 1; resampling the right half alone gives all ones.
    std::vector<float> src(8 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) src[y * 8 + x] = x < 4 ? 0.f : 1.f;
    std::vector<float> dst(2 * 2);
    // The 4 x 4 region shrinks by two each way, so each output averages a 2 x 2 block of ones. Any
    // sample taken from the left half would pull a value below 1.
    ASSERT_TRUE(ippResize(src.data(), {8, 4}, dst.data(), {2, 2}, 1, ipp::ippSuper, false, {4, 0, 4, 4}));
    for (float v : dst) EXPECT_FLOAT_EQ(v, 1.f);
}

TEST(IppResize, ImpulseResponseIsNormalisedAndSymmetric) {
    // Enlarging a single bright pixel keeps the mean and a symmetric response.
    for (auto type : {ipp::ippLinear, ipp::ippCubic, ipp::ippLanczos}) {
        std::vector<float> src(9 * 9, 0.f), dst(27 * 27);
        src[4 * 9 + 4] = 1.f;
        // Strides are in bytes: 9 floats of 4 bytes make 36 per source row.
        ASSERT_EQ(ipp::resize32f(src.data(), 9 * 4, {9, 9}, dst.data(), 27 * 4, {27, 27}, 1, type, false), ipp::ippStsNoErr);
        double sum = 0;
        for (float v : dst) sum += v;
        // One pixel of 1 among 81 has a mean of 1/81, and enlarging must keep it.
        EXPECT_NEAR(sum / (27.0 * 27.0), 1.0 / 81.0, 2e-4) << type;
        for (int i = 0; i < 27; ++i) EXPECT_NEAR(dst[13 * 27 + i], dst[13 * 27 + 26 - i], 1e-5f) << type;
        // With pixel centres aligned, output 13 falls on (13 + 0.5) / 3 - 0.5 = 4, exactly the
        // bright pixel, so the filter has to return its full value there.
        EXPECT_NEAR(dst[13 * 27 + 13], 1.f, 1e-5f) << type;
    }
}

TEST(IppResize, AutomaticChoiceOfFilter) {
    struct Case { const char* name; Size from, to; int channels; bool smooth; Rect rect; ipp::IppiInterpolationType want; };
    // Super-sampling is expected only for a smooth, three-channel shrink with a rectangle given.
    // Smooth three-channel calls otherwise get Lanczos, including the case that shrinks in width
    // but grows in height. One channel, or smooth turned off, gets nearest neighbour.
    const Case cases[] = {
        {"shrink whole rect", {48, 36}, {12, 9}, 3, true, {0, 0, 48, 36}, ipp::ippSuper},
        // The empty rectangle's own size is compared with the destination: Lanczos.
        {"shrink empty rect", {48, 36}, {12, 9}, 3, true, {}, ipp::ippLanczos},
        {"shrink one channel", {48, 36}, {12, 9}, 1, true, {0, 0, 48, 36}, ipp::ippNearest},
        {"enlarge", {12, 9}, {48, 36}, 3, true, {}, ipp::ippLanczos},
        {"taller only", {48, 9}, {12, 36}, 3, true, {}, ipp::ippLanczos},
        {"not smooth shrink", {48, 36}, {12, 9}, 3, false, {0, 0, 48, 36}, ipp::ippNearest},
        {"not smooth enlarge", {12, 9}, {48, 36}, 3, false, {}, ipp::ippNearest},
    };
    for (const Case& c : cases) {
        std::vector<float> src(size_t(c.from.area()) * c.channels);
        // Neighbouring samples jump by 41 modulo 101, giving 0, 0.41, 0.82, 0.22 and so on. On a
        // smooth image the filters could agree and hide a wrong choice.
        for (size_t i = 0; i < src.size(); ++i) src[i] = float((i * 7919) % 101) / 100.f;  // texture tells filters apart
        std::vector<float> chosen(size_t(c.to.area()) * c.channels), want(chosen.size());
        ASSERT_TRUE(resizeIpp(src.data(), c.from, chosen.data(), c.to, c.channels, c.smooth, InterpolationType_Auto, c.rect));
        // The flag after the filter is false even where c.smooth is true: the automatic choice has
        // to equal the chosen filter run without antialiasing.
        ASSERT_TRUE(ippResize(src.data(), c.from, want.data(), c.to, c.channels, c.want, false, c.rect));
        EXPECT_EQ(chosen, want) << c.name;
        // Matching the expected filter proves little if another one gives the same picture, so the
        // other candidates must differ. Super-sampling is left out where either side grows,
        // because it refuses to enlarge.
        for (auto other : {ipp::ippNearest, ipp::ippLanczos, ipp::ippSuper}) {
            if (other == c.want || (other == ipp::ippSuper && (c.to.width > c.from.width || c.to.height > c.from.height))) continue;
            std::vector<float> alt(chosen.size());
            ASSERT_TRUE(ippResize(src.data(), c.from, alt.data(), c.to, c.channels, other, false, c.rect));
            EXPECT_NE(chosen, alt) << c.name << " also matches " << other;
        }
    }
}

TEST(IppResize, ColourPicturesResizeAsTheirThreePlanesApart) {
    // Each channel of an RGB resize is the one-channel resize of that plane, bit for bit, for
    // every filter, shrinking and enlarging, with and without antialiasing (whose neighbouring
    // outputs may differ in their number of taps); the source is sized exactly, so a read past
    // its last pixel shows under the address sanitizer.
    const Size sizes[][2] = {{{37, 23}, {11, 7}}, {{64, 48}, {19, 13}}, {{13, 9}, {29, 20}}, {{40, 30}, {40, 12}},
                             {{301, 7}, {97, 5}}};
    for (const bool antialiasing : {false, true})
    for (auto type : {ipp::ippLinear, ipp::ippCubic, ipp::ippLanczos, ipp::ippSuper}) {
        for (const auto& [from, to] : sizes) {
            if (type == ipp::ippSuper && (to.width > from.width || to.height > from.height)) continue;
            std::vector<float> rgb(size_t(from.area()) * 3);
            // The values run from -0.1 to 0.9, so the two layouts must also agree below zero.
            for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = float((i * 7919) % 257) / 256.f - 0.1f;
            std::vector<float> out(size_t(to.area()) * 3);
            // A pixel is three floats, so a row takes 12 bytes per pixel here and 4 in the
            // single-plane call below.
            ASSERT_EQ(ipp::resize32f(rgb.data(), from.width * 12, {from.width, from.height}, out.data(), to.width * 12,
                                     {to.width, to.height}, 3, type, antialiasing),
                      ipp::ippStsNoErr);
            for (int ch = 0; ch < 3; ++ch) {
                std::vector<float> plane(size_t(from.area())), one(size_t(to.area()));
                for (size_t i = 0; i < plane.size(); ++i) plane[i] = rgb[3 * i + size_t(ch)];
                ASSERT_EQ(ipp::resize32f(plane.data(), from.width * 4, {from.width, from.height}, one.data(), to.width * 4,
                                         {to.width, to.height}, 1, type, antialiasing),
                          ipp::ippStsNoErr);
                for (size_t i = 0; i < one.size(); ++i)
                    ASSERT_EQ(std::memcmp(&one[i], &out[3 * i + size_t(ch)], sizeof(float)), 0)
                        << type << " " << from.width << "x" << from.height << " channel " << ch << " at " << i
                        << (antialiasing ? " antialiased" : "");
            }
        }
    }
}
