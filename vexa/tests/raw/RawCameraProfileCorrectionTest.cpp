/*
 * Runs the raw profile correction over a small synthetic picture and checks when it acts, how its
 * levels are limited and what it prints. Each picture is built afresh from its size, so a test can
 * call the builder again to get the untouched input for comparison. Correction works in place on
 * such a copy. Console text is compared only between the start of a capture and the one read that
 * ends it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <vexa/imaging/ZazeCout.h>
#include <vexa/raw/RawCameraProfileCorrection.h>

using vexa::PixelRGB;
using Profile = vexa::CamerasProfiles::profile_t;

namespace {

// A vertical edge with a soft ramp and some texture, values within 0 .. 1.
std::vector<PixelRGB<float>> picture(int w, int h) {
    // The size is widened before multiplying, so the product is not formed in int.
    std::vector<PixelRGB<float>> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float base = x < w / 2 ? 0.2f : 0.7f;
            const float t = 0.03f * std::sin(0.7f * x) * std::cos(0.5f * y);
            px[size_t(y) * w + x] = {base + t, base * 0.9f + t, base * 0.8f - t};
        }
    return px;
}

// Construction unmutes the stream and starts the capture; text() ends it and mutes the stream
// again. Call text() exactly once per object, after the work whose output matters.
struct ConsoleCapture {
    ConsoleCapture() {
        zaze::cout.muted = false;
        testing::internal::CaptureStdout();
    }
    std::string text() {
        std::string s = testing::internal::GetCapturedStdout();
        zaze::cout.muted = true;
        return s;
    }
};

std::vector<PixelRGB<float>> corrected(const Profile& p, int w, int h) {
    auto px = picture(w, h);
    vexa::rawCameraProfileCorrection::apply(px.data(), w, h, std::make_shared<Profile>(p));
    return px;
}

// Compares up to the length of a, so b must be at least as long. A tolerance of 0 asks for equal
// channel values.
bool same(const std::vector<PixelRGB<float>>& a, const std::vector<PixelRGB<float>>& b, float tol) {
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i].r - b[i].r) > tol || std::fabs(a[i].g - b[i].g) > tol || std::fabs(a[i].b - b[i].b) > tol)
            return false;
    return true;
}

}  // namespace

TEST(RawCameraProfileCorrection, NoLevelsLeaveThePixelsAndPrintNothing) {
    const int w = 64, h = 48;
    Profile p;
    p.sharpenRadius = 2.0f;  // radii and masks alone start nothing
    p.structureEps = 0.3f;
    ConsoleCapture console;
    const auto out = corrected(p, w, h);
    EXPECT_EQ(console.text(), "");
    EXPECT_TRUE(same(out, picture(w, h), 0.0f));
}

TEST(RawCameraProfileCorrection, LevelsAreClampedToTheirRange) {
    const int w = 96, h = 64;
    const auto in = picture(w, h);
    // Structure level 1 or below: gain 1, the picture comes back up to rounding.
    for (float level : {1.0f, 0.2f}) {
        Profile p;
        p.structureLevel = level;
        EXPECT_TRUE(same(corrected(p, w, h), in, 1e-5f)) << level;
    }
    // Above 2 acts as 2, for either pass.
    for (bool sharpen : {false, true}) {
        Profile two, five;
        (sharpen ? two.sharpenLevel : two.structureLevel) = 2.0f;
        (sharpen ? five.sharpenLevel : five.structureLevel) = 5.0f;
        // Exact equality between 2 and 5 shows the clamp; the comparison with the input then rules
        // out that both passes simply did nothing.
        const auto a = corrected(two, w, h), b = corrected(five, w, h);
        EXPECT_TRUE(same(a, b, 0.0f)) << sharpen;
        EXPECT_FALSE(same(a, in, 1e-3f)) << sharpen;
    }
    // A structure boost raises the texture's spread away from the edge.
    Profile s;
    s.structureLevel = 2.0f;
    const auto boosted = corrected(s, w, h);
    double before = 0, after = 0;
    // Row 30, columns 4 to 39, stays 8 pixels clear of the edge at column 48. Green there is 0.2 *
    // 0.9 = 0.18 plus the ripple, so the sums measure the ripple's strength alone.
    for (int x = 4; x < w / 2 - 8; ++x) {
        before += std::fabs(in[size_t(30) * w + x].g - 0.18f);
        after += std::fabs(boosted[size_t(30) * w + x].g - 0.18f);
    }
    EXPECT_GT(after, before);
}

TEST(RawCameraProfileCorrection, SharpeningReportsItsSettingsAndStaysInRange) {
    const int w = 64, h = 48;
    Profile p;
    p.sharpenLevel = 1.5f;
    p.sharpenRadius = 0.5f;
    ConsoleCapture console;
    const auto out = corrected(p, w, h);
    // The mask was not set above, so the 0.5 printed for it is the profile's default.
    EXPECT_EQ(console.text(), "Sharpen Level 1.5\nSharpen Radius 0.5\nSharpen Mask 0.5\n64x48 3.600000, 3.000000\n");
    // Level 1: no boost, yet every channel is clamped to [0, 1] and luma above 1 is rebuilt.
    std::vector<PixelRGB<float>> bright(size_t(w) * h, PixelRGB<float>{0.1f, 0.1f, 0.1f});
    // Red and green lie above 1 and blue below 0, so both ends of the clamp are exercised.
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x) bright[size_t(y) * w + x] = {1.6f, 1.3f, -0.2f};
    std::vector<PixelRGB<float>> dst(bright.size());
    vexa::rawCameraProfileCorrection::applySharpen(bright.data(), dst.data(), w, h, 0.0f, 3.0f, 0.0f);
    for (const auto& px : dst) {
        for (float v : {px.r, px.g, px.b}) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    }
    for (const auto& px : out) ASSERT_TRUE(px.r >= 0.0f && px.r <= 1.0f && px.g >= 0.0f && px.b <= 1.0f);
}
