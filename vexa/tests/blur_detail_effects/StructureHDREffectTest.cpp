/*
 * Checks two structure effects against formulas worked out in the tests. The first one is compared
 * with a direct guided filter call, blended in for negative amounts and used as overlay detail for
 * positive ones. The second is compared with a direct local Laplacian call, mixed with the input
 * by Amount.
 */
#include <gtest/gtest.h>

#include <vexa/blur_detail_effects/StructureHDREffect.h>
#include <vexa/blur_detail_effects/SuperStructureEffect.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/LocalLaplacian.h>

#include "DetailTestSupport.h"

namespace {

using namespace detailtest;

// The effect's smoothing at Softness 50 and Boost 100, for a whole-picture call.
ImageDataPtr hdrSmoothing(const ImageDataPtrConst& img) {
    auto out = copyOf(img);
    zaze_guided_filter_rgb(reinterpret_cast<const float*>(img->data()), reinterpret_cast<float*>(out->data()),
                           uint64_t(img->width()), uint64_t(img->height()), float(img->width()) * 0.0061946902f,
                           1.0f * 0.14f);
    return out;
}

// Detail d = 0 returns x unchanged, and 0 and 1 stay fixed for any d. Both branches meet at x =
// 0.5 with the value 0.5 + d. For d = 0.1, 0.25 becomes 0.3 and 0.75 becomes 0.8.
float overlay(float x, float d) { return x < 0.5f ? 2.0f * (d + 0.5f) * x : 2.0f * (0.5f - d) * (x - 1.0f) + 1.0f; }

TEST(StructureHDREffect, NegativeBlendsTowardsTheSmoothingPositiveOverlaysTheRedDetail) {
    const auto input = textured({64, 48}, 0.0f, 1.2f);
    const auto B = hdrSmoothing(input);
    for (float amount : {0.0f, -100.0f, -40.0f, 100.0f, 50.0f}) {
        vexa::StructureHDREffect effect;
        setValue(effect, "Amount", amount);
        setValue(effect, "Boost", 100);
        const auto out = run(effect, input);
        const float c = amount / 100.0f;
        for (int64_t i = 0; i < input->area(); ++i) {
            const auto I = input->data()[i], b = B->data()[i], o = out->data()[i];
            if (c <= 0.0f) {
                // At -100, c is -1 and the result is the smoothing itself; at 0 it is the input.
                EXPECT_NEAR(o.r, I.r - c * (b.r - I.r), 1e-5f) << amount;
                EXPECT_NEAR(o.b, I.b - c * (b.b - I.b), 1e-5f) << amount;
            } else {
                // The red difference alone drives all three channels. Amount 50 doubles it, since
                // 4 x 0.5 = 2.
                const float d = (I.r - b.r) * 4.0f * c;
                EXPECT_NEAR(o.r, overlay(I.r, d), 1e-4f) << amount;
                EXPECT_NEAR(o.g, overlay(I.g, d), 1e-4f) << amount;
                EXPECT_NEAR(o.b, overlay(I.b, d), 1e-4f) << amount;
            }
        }
    }
}

TEST(StructureHDREffect, DetailOnlyInGreenAndBlueStays) {
    auto input = std::make_shared<ImageData>(Size{40, 30}, ImageDataColorProfileType_sRGB);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            input->at(x, y) = {0.4f, 0.3f + 0.4f * float((x + y) % 2), 0.7f - 0.5f * float((x * y) % 3 == 0)};
    // Red is constant, so its detail is zero and the overlay leaves the strong patterns in green
    // and blue as they are.
    vexa::StructureHDREffect effect;
    setValue(effect, "Amount", 100);
    EXPECT_LT(maxAbsDiff(*run(effect, input), *input), 1e-5f);
}

TEST(SuperStructureEffect, MixesTheLocalLaplacianResultByAmount) {
    const auto input = textured({48, 40}, 0.05f, 0.95f);
    auto filtered = [&](int levels) {
        auto out = copyOf(input);
        // Filters the copy in place. The row stride counts floats, 3 x 48 = 144, and 1.5 and 0.5
        // match Alpha 150 and Beta 50 below.
        zaze::local_laplacian_rgb(reinterpret_cast<float*>(out->data()), 48, 40, 3 * 48, 1.5f, 0.5f, levels, 0.5f);
        return out;
    };
    auto effectWith = [&](float amount, float levels) {
        vexa::SuperStructureEffect effect;
        setValue(effect, "Amount", amount);
        setValue(effect, "Alpha", 150);
        setValue(effect, "Beta", 50);
        setValue(effect, "Levels", levels);
        return run(effect, input);
    };
    EXPECT_TRUE(sameBytes(*effectWith(0, 10), *input));
    const auto L5 = filtered(5);
    // Levels is truncated: 5.9 runs with 5 levels.
    EXPECT_LT(maxAbsDiff(*effectWith(100, 5.9f), *L5), 1e-6f);
    // Shows that 5 and 6 levels differ, without which the check above could not tell truncating
    // from rounding.
    EXPECT_GT(maxAbsDiff(*filtered(6), *L5), 1e-4f);
    const auto half = effectWith(50, 5);
    for (int64_t i = 0; i < input->area(); ++i)
        EXPECT_NEAR(half->data()[i].g, 0.5f * (input->data()[i].g + L5->data()[i].g), 1e-5f);
}

}  // namespace
