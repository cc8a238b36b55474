/*
 * Runs the denoise kernels directly on small float buffers and checks their results, their console
 * and stderr text, and what they do with arguments they refuse. Inputs come from seeded noise or
 * constants, so expectations rest on properties such as round trips, constants kept and spread
 * reduced, not on stored pictures. Output buffers are often filled beforehand with a value the
 * kernel would not produce, which shows whether a refused call or a skipped channel left them
 * alone. Printed text is compared literally in several places, so rewording a message in a kernel
 * breaks these tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <vexa/denoise_kernels/DctDenoise.h>
#include <vexa/denoise_kernels/FpbdDenoise.h>
#include <vexa/denoise_kernels/Permutohedral.h>
#include <vexa/denoise_kernels/TvDenoise.h>

#include "support/Capture.h"

namespace {

using vxtest::ConsoleCapture;

// Values are drawn row by row, so one seed with two ranges gives the same pattern at another
// scale. Interleaved pixels are made by passing a width multiplied by the channel count.
std::vector<float> noisePlane(int w, int h, unsigned seed, float lo = 0.f, float hi = 1.f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(lo, hi);
    std::vector<float> p(size_t(w) * h);
    for (float& v : p) v = u(rng);
    return p;
}

TEST(Permutohedral, PrintsItsPhasesInOrder) {
    std::vector<float> in = noisePlane(32, 24, 1), out(in.size());
    ConsoleCapture console;
    permutohedral_bf_gray(in.data(), out.data(), 32, 24, 4.f, 0.2f);
    const std::string text = console.text();
    const size_t splat = text.find("Splatting...\n"), blur = text.find("Blurring... 0 1 2 3 4 5\n");
    const size_t slice = text.find("Slicing...\n");
    // These must stop the test: npos is the largest size_t, so the order checks below would mean
    // nothing for a missing phase.
    ASSERT_NE(splat, std::string::npos) << text;
    ASSERT_NE(blur, std::string::npos) << text;
    ASSERT_NE(slice, std::string::npos) << text;
    EXPECT_LT(splat, blur);
    EXPECT_LT(blur, slice);
    // Each search starts at the label found before it, so the timing lines must follow the slicing
    // message and keep this order.
    size_t at = slice;
    for (const char* label : {"Init  : ", "Splat : ", "Blur  : ", "Slice : "}) {
        const size_t next = text.find(label, at);
        ASSERT_NE(next, std::string::npos) << label;
        EXPECT_NE(text.find(" ms\n", next), std::string::npos);
        at = next;
    }
}

TEST(Permutohedral, GrowingTheTableWhileSplattingChangesNothing) {
    const int w = 96, h = 96;
    std::vector<float> in = noisePlane(w, h, 2), grown(in.size()), large(in.size());
    ConsoleCapture console;
    // The last argument is the table's starting size. Starting from 4 forces growth during the
    // splat, while 1 << 22, about four million, is ample for 9216 pixels. The results are compared
    // exactly, so growth may not disturb even rounding.
    permutohedral_bf::filterGray(in.data(), grown.data(), w, h, 1.f, 0.05f, 4);
    const std::string text = console.text();
    EXPECT_NE(text.find("Resizing hash table\n"), std::string::npos);
    EXPECT_LT(text.find("Resizing hash table\n"), text.find("Blurring..."));
    permutohedral_bf::filterGray(in.data(), large.data(), w, h, 1.f, 0.05f, size_t(1) << 22);
    EXPECT_EQ(grown, large);
}

TEST(Permutohedral, ConstantAndSinglePixelPlanesPassUnchanged) {
    std::vector<float> flat(40 * 30, 0.37f), out(flat.size());
    permutohedral_bf_gray(flat.data(), out.data(), 40, 30, 3.f, 0.1f);
    for (float v : out) EXPECT_NEAR(v, 0.37f, 1e-5f);
    float one = 0.8f, result = 0;
    permutohedral_bf_gray(&one, &result, 1, 1, 3.f, 0.1f);
    EXPECT_NEAR(result, 0.8f, 1e-6f);
}

TEST(DctDenoise, TransformsRoundTripAndRefuseABadFlag) {
    std::vector<float> b8 = noisePlane(8, 8, 3), b16 = noisePlane(16, 16, 4);
    std::vector<float> c8 = b8, c16 = b16;
    DCT2D8x8(c8.data(), 1);
    // The first coefficient is eight times the block's mean. A block filled with 0.5 sums to 32,
    // its mean is 32 / 64 = 0.5, and the coefficient is 4.
    EXPECT_NEAR(c8[0], 8.f * [&] { float s = 0; for (float v : b8) s += v; return s / 64.f; }(), 1e-4f);
    DCT2D8x8(c8.data(), -1);
    DCT2D16x16(c16.data(), 1);
    DCT2D16x16(c16.data(), -1);
    for (size_t i = 0; i < b8.size(); i++) EXPECT_NEAR(c8[i], b8[i], 1e-5f);
    for (size_t i = 0; i < b16.size(); i++) EXPECT_NEAR(c16[i], b16[i], 1e-5f);

    // The nines show that a refused flag leaves the destination unwritten.
    float src[8] = {1, 2, 3, 4, 5, 6, 7, 8}, dst[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ConsoleCapture console;
    const std::string reported = vxtest::stderrOf([&] { DCT1D(src, dst, 0); });
    EXPECT_EQ(console.text(), "Error: DCT1D flag should be 1 (forward) or -1 (inverse). \n");
    EXPECT_EQ(reported, "DCT1D flag 0 should be 1 (forward) or -1 (inverse)\n");
    for (float v : dst) EXPECT_EQ(v, 9.f);
    std::vector<float> kept = b8;
    ConsoleCapture again;
    // Once for the call, not once for each of the block's rows.
    EXPECT_EQ(vxtest::stderrOf([&] { DCT2D8x8(kept.data(), 2); }),
              "DCT2D8x8 flag 2 should be 1 (forward) or -1 (inverse)\n");
    again.text();
    EXPECT_EQ(kept, b8);
}

TEST(DctDenoise, ThresholdsAndKeepsAlpha) {
    const int w = 40, h = 30;
    // The kernel picks its windows with rand(), so seeding keeps runs repeatable on one C library.
    std::srand(7);
    std::vector<float> gray = noisePlane(w, h, 5), out(gray.size());
    // With sigma 0 no coefficient is lost, so the plane must come back within rounding.
    fdct_denoise_gray(gray.data(), out.data(), w, h, 0.f);
    for (size_t i = 0; i < out.size(); i++) EXPECT_NEAR(out[i], gray[i], 1e-5f);
    // Smoothing lowers the spread of a noise plane whatever windows rand() picks.
    std::vector<float> noisy = noisePlane(w, h, 5, 0.4f, 0.6f);
    // Uniform noise from 0.4 to 0.6 has a spread of about 0.058, so the result must fall below
    // about 0.029.
    fdct_denoise_gray(noisy.data(), out.data(), w, h, 0.2f);
    auto spread = [](const std::vector<float>& p) {
        double m = 0, s = 0;
        for (float v : p) m += v;
        m /= p.size();
        for (float v : p) s += (v - m) * (v - m);
        return std::sqrt(s / p.size());
    };
    EXPECT_LT(spread(out), 0.5 * spread(noisy));

    // These values sit on both sides of the threshold. By the scaling checked above, an 8x8 block
    // filled with 0.5 has a first coefficient of 4: sigma 3.9 keeps the pixel, and sigma 4 already
    // clears it to 0, so equality counts as removed.
    for (auto [v, sigma, expected] : {std::tuple{0.5f, 3.9f, 0.5f}, std::tuple{0.5f, 4.f, 0.f}}) {
        float o = -1;
        fdct_denoise_gray(&v, &o, 1, 1, sigma);
        EXPECT_NEAR(o, expected, 1e-5f) << sigma;
    }
    std::vector<float> argb(size_t(w) * h * 4), result(argb.size(), -3.f);
    // Seven values against four channels share no factor, so each channel runs through all seven.
    for (size_t i = 0; i < argb.size(); i++) argb[i] = float(i % 7) * 0.1f;
    fdct_denoise(argb.data(), result.data(), w, h, 0.f);
    for (size_t i = 0; i < result.size(); i++) {
        // Alpha is the first of the four floats, and the kernel must not write it, so the fill of
        // -3 stays.
        if (i % 4 == 0)
            EXPECT_EQ(result[i], -3.f);
        else
            EXPECT_NEAR(result[i], argb[i], 1e-5f);
    }
}

TEST(Fpbd, LevelsScaleOneAndRefusedArguments) {
    using Sizes = std::vector<std::pair<int, int>>;
    // Sizes halve with integer division, 125 becoming 62, and stop before a side drops below the
    // last argument: 31 is under 50. A size equal to the limit is kept, as 50 is in the next case,
    // and the list is empty when the first half is already too small.
    EXPECT_EQ(fpbd::levelSizes(1000, 1000, 50.f), (Sizes{{500, 500}, {250, 250}, {125, 125}, {62, 62}}));
    EXPECT_EQ(fpbd::levelSizes(100, 100, 50.f), (Sizes{{50, 50}}));
    EXPECT_TRUE(fpbd::levelSizes(100, 100, 100.f).empty());

    const int w = 64, h = 48;
    std::vector<float> in = noisePlane(w, h, 6), out(in.size(), -1.f);
    ConsoleCapture console;
    // At scale 1 with no smoothing the input must come back, even though the amount is 0.5.
    fpbd_denoise_gray(in.data(), nullptr, out.data(), w, h, 1.f, 0.f, 0.5f);
    EXPECT_EQ(console.text(), "fpbd gray:[64x48] amount:0.5 scale:1 smooth:0\n");
    for (size_t i = 0; i < in.size(); i++) EXPECT_NEAR(out[i], in[i], 1e-5f);

    std::vector<float> untouched(in.size(), -1.f);
    const std::string refused = vxtest::stderrOf([&] {
        fpbd_denoise_gray(in.data(), nullptr, untouched.data(), w, h, 1.5f, 0.f, 0.5f);
    });
    EXPECT_NE(refused.find("scale"), std::string::npos);
    for (float v : untouched) EXPECT_EQ(v, -1.f);
    std::vector<float> argb(size_t(w) * h * 4, 0.5f), colour(argb.size(), -1.f);
    // Here the scale is acceptable and the last argument, 1.5, is refused. The capture only keeps
    // the message out of the test's output.
    vxtest::stderrOf([&] {
        fpbd_denoise_color_only(argb.data(), nullptr, colour.data(), w, h, 0.5f, 0.f, 0, 0, 0, 0.5f, 1.5f);
    });
    for (float v : colour) EXPECT_EQ(v, -1.f);
}

TEST(Fpbd, DenoisesAndStaysFiniteForValuesFarOutsideTheRange) {
    const int w = 96, h = 80;
    std::vector<float> wild = noisePlane(w, h, 8, -20.f, 20.f), out(wild.size());
    fpbd_denoise_gray(wild.data(), nullptr, out.data(), w, h, 0.5f, 0.f, 1000.f);
    for (float v : out) ASSERT_TRUE(std::isfinite(v));

    std::vector<float> argb(size_t(w) * h * 4), colour(argb.size(), -2.f);
    std::vector<float> n = noisePlane(w, h, 9, -0.1f, 0.1f);
    // The first channel stays at 0.5 and the others carry one, two and three times the same noise,
    // so colour varies along with brightness: n = 0.1 gives 0.5, 0.6, 0.7, 0.8.
    for (size_t i = 0; i < size_t(w) * h; i++)
        for (int c = 0; c < 4; c++) argb[i * 4 + c] = 0.5f + n[i] * float(c);
    fpbd_denoise(argb.data(), nullptr, colour.data(), w, h, 0.5f, 0.f, 1.f);
    fpbd_denoise_color_only(argb.data(), nullptr, colour.data(), w, h, 0.5f, 1.f, 0, 0, 0, 1.f, 0.5f);
    // Both calls wrote to this buffer, so a first channel still at -2 shows that neither touched
    // alpha.
    for (size_t i = 0; i < colour.size(); i++) {
        if (i % 4 == 0)
            EXPECT_EQ(colour[i], -2.f);
        else
            ASSERT_TRUE(std::isfinite(colour[i]));
    }
}

TEST(TvDenoise, ConstantImageOnePassAndRefusedFidelity) {
    const int w = 20, h = 10;
    std::vector<float> flat(size_t(w) * h * 3, 0.4f), out(flat.size(), -1.f);
    tv_denoise_rgb(flat.data(), out.data(), w, h, 123.f, 0.05f);
    for (float v : out) EXPECT_NEAR(v, 0.4f, 1e-6f);

    std::vector<float> untouched(flat.size(), -1.f);
    // Zero is refused as well as negative values, and the output must stay as it was filled.
    for (float fidelity : {0.f, -1.f}) {
        vxtest::stderrOf([&] { tv_denoise_rgb(flat.data(), untouched.data(), w, h, 0.f, fidelity); });
        for (float v : untouched) EXPECT_EQ(v, -1.f);
    }
    std::vector<float> noisy = noisePlane(w * 3, h, 10, 0.3f, 0.7f), smooth(noisy.size());
    tv_denoise_rgb(noisy.data(), smooth.data(), w, h, 0.f, 0.02f);
    double before = 0, after = 0;
    // Three floats back is the same channel of the pixel to the left. At a row start it is the
    // last pixel of the row above, 60 against 57, which counts alike in both sums.
    for (size_t i = 3; i < noisy.size(); i++) {
        before += std::fabs(noisy[i] - noisy[i - 3]);
        after += std::fabs(smooth[i] - smooth[i - 3]);
    }
    EXPECT_LT(after, 0.5 * before);
}

}  // namespace
