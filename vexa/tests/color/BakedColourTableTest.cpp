#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/color/lut/BakedColourTable.h>

namespace {

using vexa::BakedColourTable;
using vexa::PixelRGB;
using Combination = BakedColourTable::Combination;

// Halves every channel: exact under tetrahedral interpolation, so results are plain arithmetic.
BakedColourTable::ColourFunction halve() {
    return [](const PixelRGB<float>& c) { return PixelRGB<float>{0.5f * c.r, 0.5f * c.g, 0.5f * c.b}; };
}

TEST(BakedColourTable, CombinesTheLookUpWithThePixel) {
    const std::vector<PixelRGB<float>> in = {{1.4f, -0.2f, 0.6f}};
    struct Case {
        Combination combination;
        float amount;
        PixelRGB<float> want;
    };
    // q = (1, 0, 0.6), t = (0.5, 0, 0.3); the excess (0.4, -0.2, 0) looks up as (0.2, 0, 0).
    const Case cases[] = {
        {Combination::Residue, 1, {0.9f, -0.2f, 0.3f}},
        {Combination::OverflowLookup, 1, {0.7f, 0.0f, 0.3f}},
        {Combination::AmountBlend, 0.5f, {1.15f, -0.2f, 0.45f}},
        {Combination::ClampedAmountBlend, 0.5f, {1.15f, -0.2f, 0.45f}},
        {Combination::ClampedAmountBlend, 3.0f, {0.4f, -0.2f, 0.0f}},
    };
    for (const Case& c : cases) {
        BakedColourTable table(33, 1);
        std::vector<PixelRGB<float>> out(1);
        table.apply({1.0f}, halve, in.data(), out.data(), 1, {c.combination, c.amount, nullptr});
        EXPECT_NEAR(out[0].r, c.want.r, 1e-5f) << int(c.combination) << " " << c.amount;
        EXPECT_NEAR(out[0].g, c.want.g, 1e-5f) << int(c.combination) << " " << c.amount;
        EXPECT_NEAR(out[0].b, c.want.b, 1e-5f) << int(c.combination) << " " << c.amount;
    }
    // The gain scales the pixel before its clamp; the blend is towards t from x itself.
    BakedColourTable table(33, 1);
    const float gain[] = {0.5f};
    std::vector<PixelRGB<float>> out(1);
    table.apply({1.0f}, halve, in.data(), out.data(), 1, {Combination::GainAmountBlend, 0.5f, gain});
    EXPECT_NEAR(out[0].r, 1.4f + 0.5f * (0.35f - 1.4f), 1e-5f);
    EXPECT_NEAR(out[0].g, -0.2f + 0.5f * (0.0f + 0.2f), 1e-5f);
}

TEST(BakedColourTable, RefillsOnlyForANewKey) {
    BakedColourTable table(9, 2);
    int made = 0;
    auto make = [&made] {
        ++made;
        return halve();
    };
    const std::vector<PixelRGB<float>> in = {{0.2f, 0.4f, 0.8f}};
    std::vector<PixelRGB<float>> out(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const std::vector<float>& key : std::vector<std::vector<float>>{{1, 2}, {1, 2}, {1, 3}, {nan, 3}, {1, 3}})
        table.apply(key, make, in.data(), out.data(), 1);
    // A NaN entry never counts as a change, so {NaN, 3} maps through the {1, 3} table.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(table.refillCount(), 2u);
    EXPECT_NEAR(out[0].b, 0.4f, 1e-6f);
    // No pixels: the key still brings the table up to date.
    table.apply({5, 5}, make, nullptr, nullptr, 0);
    EXPECT_EQ(made, 3);
}

}  // namespace
