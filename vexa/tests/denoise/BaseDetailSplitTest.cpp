/*
 * Checks how a picture is split into a luma plane and successively smoother planes, through a
 * pointer-array function and a vector one. The expected levels come from running the filter
 * directly on the level before, so the tests pin the chaining and the choice of sigmas rather than
 * the quality of the filter. Planes held by raw pointer belong to the memory manager and go back
 * through release once compared. Further cases cover levels already present, a count of zero and
 * the channel count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <vexa/denoise/BaseDetailSplit.h>
#include <vexa/denoise/BilateralGrid.h>
#include <vexa/denoise/TruncatedBilateral.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

using vexa::PixelRGB;

namespace {

constexpr int W = 24, H = 16;
const float kSpatial[4] = {NAN, 3.0f, 5.0f, 8.0f};  // index 0 is never read
const float kRange[4] = {NAN, 0.1f, 0.2f, 0.3f};

// Red steps from 0.2 to 0.9 at column 12, green climbs 0.01 per row to 0.15 and blue is flat, so
// the picture changes along both axes.
std::vector<PixelRGB<float>> picture() {
    std::vector<PixelRGB<float>> p(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) p[size_t(y) * W + x] = {x < W / 2 ? 0.2f : 0.9f, 0.01f * y, 0.5f};
    return p;
}

// The input comes by value because the filters take non-const pointers; the caller's plane stays
// as it was.
std::vector<float> filtered(std::vector<float> in, int level, int useGrid) {
    std::vector<float> out(in.size());
    if (useGrid) dt_bilateral_gray(in.data(), out.data(), W, H, kSpatial[level], kRange[level]);
    else truncated_kernel_bf_gray(in.data(), out.data(), W, H, kSpatial[level], kRange[level]);
    return out;
}

std::vector<float> plane(const float* p) { return std::vector<float>(p, p + W * H); }

// Null entries are skipped, so an array with unbuilt levels can be passed whole. The pointers are
// not reset and must not be used afterwards.
void release(float** levels, int n) {
    for (int i = 0; i < n; ++i)
        if (levels[i]) vexa::MemoryManager::instance()->free(reinterpret_cast<uint8_t*>(levels[i]));
}

}  // namespace

TEST(BaseDetailSplit, LevelsAreLumaThenSuccessiveSmoothings) {
    const auto pic = picture();
    for (int useGrid : {1, 0}) {
        float* levels[3] = {nullptr, nullptr, nullptr};
        split_color_image_to_gray_details_f(&pic[0].r, levels, kSpatial, kRange, 3, W, H, useGrid, 3);
        ASSERT_TRUE(levels[0] && levels[1] && levels[2]);
        for (int i = 0; i < W * H; ++i) ASSERT_EQ(levels[0][i], luma(pic[i]));
        EXPECT_EQ(plane(levels[1]), filtered(plane(levels[0]), 1, useGrid));
        // Level 2 takes its input from level 1 and its sigmas from index 2 (5.0 and 0.2).
        EXPECT_EQ(plane(levels[2]), filtered(plane(levels[1]), 2, useGrid));

        std::vector<std::vector<float>> rgbLevels;
        vexa::split_rgb_image_to_gray_details(pic.data(), rgbLevels, kSpatial, kRange, 3, W, H, useGrid);
        ASSERT_EQ(rgbLevels.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(rgbLevels[i], plane(levels[i])) << i;
        release(levels, 3);
    }
}

TEST(BaseDetailSplit, OnlyMissingLevelsAreBuilt) {
    const auto pic = picture();
    auto* mm = vexa::MemoryManager::instance();
    // Planes come from the memory manager because release hands them back there.
    auto newPlane = [&](float value) {
        auto* p = reinterpret_cast<float*>(mm->allocate(W * H * sizeof(float), false));
        std::fill(p, p + W * H, value);
        return p;
    };

    float* none[2] = {nullptr, nullptr};
    split_color_image_to_gray_details_f(&pic[0].r, none, kSpatial, kRange, 0, W, H, 1, 3);
    EXPECT_EQ(none[0], nullptr);  // count 0: nothing at all

    float* one[2] = {nullptr, nullptr};
    split_color_image_to_gray_details_f(&pic[0].r, one, kSpatial, kRange, 1, W, H, 1, 3);
    EXPECT_NE(one[0], nullptr);
    EXPECT_EQ(one[1], nullptr);
    release(one, 2);

    // A caller's level 0 that is not luma is the input of level 1; a present level 2 stays.
    std::vector<float> ramp(W * H);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i % W) / W;
    float* levels[3] = {newPlane(0), nullptr, newPlane(0.77f)};
    std::copy(ramp.begin(), ramp.end(), levels[0]);
    split_color_image_to_gray_details_f(&pic[0].r, levels, kSpatial, kRange, 3, W, H, 1, 3);
    EXPECT_EQ(plane(levels[0]), ramp);
    EXPECT_EQ(plane(levels[1]), filtered(ramp, 1, 1));
    EXPECT_EQ(plane(levels[2]), std::vector<float>(W * H, 0.77f));
    release(levels, 3);

    // Present level 1, missing level 2: level 2 comes from the caller's level 1.
    float* partial[3] = {newPlane(0.1f), newPlane(0.6f), nullptr};
    split_color_image_to_gray_details_f(&pic[0].r, partial, kSpatial, kRange, 3, W, H, 0, 3);
    EXPECT_EQ(plane(partial[0]), std::vector<float>(W * H, 0.1f));
    EXPECT_EQ(plane(partial[2]), filtered(std::vector<float>(W * H, 0.6f), 2, 0));
    release(partial, 3);

    // Five floats per plane instead of the picture's 384: a level that holds anything counts as
    // present, whatever its size, and must come back unchanged.
    std::vector<std::vector<float>> full(3, std::vector<float>(5, 0.25f));
    vexa::split_rgb_image_to_gray_details(pic.data(), full, kSpatial, kRange, 3, W, H, 1);
    EXPECT_EQ(full, std::vector<std::vector<float>>(3, std::vector<float>(5, 0.25f)));
}

TEST(BaseDetailSplit, FourChannelsSkipTheLeadingAlpha) {
    const auto pic = picture();
    std::vector<float> argb;
    // 123 is far outside the colour values, so a luma that mixed in the first channel would miss
    // by a wide margin.
    for (const auto& p : pic) argb.insert(argb.end(), {123.0f, p.r, p.g, p.b});
    float* levels[1] = {nullptr};
    split_color_image_to_gray_details_f(argb.data(), levels, kSpatial, kRange, 1, W, H, 1, 4);
    for (int i = 0; i < W * H; ++i) ASSERT_EQ(levels[0][i], luma(pic[i]));
    release(levels, 1);

    float* refused[1] = {nullptr};
    testing::internal::CaptureStderr();
    split_color_image_to_gray_details_f(argb.data(), refused, kSpatial, kRange, 1, W, H, 1, 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("at least 3"), std::string::npos);
    EXPECT_EQ(refused[0], nullptr);
}
