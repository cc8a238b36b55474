/*
 * Runs the local tone kernels over one two-tone scene and checks directions and limits more than
 * exact values. Zero amounts must return the source, positive ones must move the dark and bright
 * halves as expected, and odd input must stay finite. LGFX_Clarity takes its destination first,
 * the other kernels their source first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <vexa/imaging/LegacyLocalTone.h>

using vexa::PixelRGB;
using namespace vexa::legacy;

namespace {

constexpr int kW = 48, kH = 32;

// The left half is dark around 0.15 and the right half bright around 0.75, with small ripples as
// local detail. Index 5, in the dark half of the top row, is the grey pixel checked later.
std::vector<PixelRGB<float>> scene() {
    std::vector<PixelRGB<float>> v(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float base = x < kW / 2 ? 0.15f : 0.75f;
            v[size_t(y) * kW + x] = {base + 0.1f * float(y % 4) / 4.0f, base * 0.8f, base * 0.5f + 0.02f * float(x % 5)};
        }
    v[5] = {0.4f, 0.4f, 0.4f};  // a grey pixel
    return v;
}

// A failed ASSERT leaves only this helper, so the calling test goes on to its next kernel.
void expectNear(const std::vector<PixelRGB<float>>& a, const std::vector<PixelRGB<float>>& b, float tol, const char* what) {
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_NEAR(a[i].r, b[i].r, tol) << what << " at " << i;
        ASSERT_NEAR(a[i].g, b[i].g, tol) << what << " at " << i;
        ASSERT_NEAR(a[i].b, b[i].b, tol) << what << " at " << i;
    }
}

TEST(LegacyLocalTone, NeutralAmountsReturnTheSource) {
    const auto src = scene();
    std::vector<PixelRGB<float>> dst(src.size());
    LGFX_Highlights(src.data(), dst.data(), kW, kH, 0, 1, 1, 1);
    expectNear(dst, src, 1e-6f, "highlights");
    LGFX_Shadows(src.data(), dst.data(), kW, kH, 0, 1, 1);
    // Shadows and the tonal map get a wider tolerance than the other two, even at zero amounts.
    expectNear(dst, src, 2e-4f, "shadows");
    LGFX_TonalMap(src.data(), dst.data(), kW, kH, 0, 0, 1, 1);
    expectNear(dst, src, 2e-4f, "tonal map");
    LGFX_Clarity(dst.data(), src.data(), kW, kH, 0, 1, 1);
    expectNear(dst, src, 1e-6f, "clarity");
}

TEST(LegacyLocalTone, AmountsMoveTonesTheExpectedWay) {
    const auto src = scene();
    std::vector<PixelRGB<float>> shadows(src.size()), highlights = src, clarity(src.size());
    LGFX_Shadows(src.data(), shadows.data(), kW, kH, 0.8f, 1, 1);
    LGFX_Highlights(highlights.data(), highlights.data(), kW, kH, 0.8f, 1, 1, 1);  // in place
    LGFX_Clarity(clarity.data(), src.data(), kW, kH, 1, 1, 1);
    // Columns 3 and 44 of the middle row lie far from the step at column 24.
    const size_t dark = size_t(kH / 2) * kW + 3, bright = size_t(kH / 2) * kW + kW - 4;
    EXPECT_GT(shadows[dark].g, src[dark].g);
    // The slack lets a bright pixel stay as it was, but not get brighter.
    EXPECT_LT(highlights[bright].g, src[bright].g + 1e-6f);
    EXPECT_NE(clarity[dark].g, src[dark].g);
    for (const auto& p : clarity) EXPECT_TRUE(p.r >= 0 && p.r <= 2);
    // The grey pixel comes back grey through the saturation restore.
    EXPECT_FLOAT_EQ(shadows[5].r, shadows[5].g);
    EXPECT_FLOAT_EQ(shadows[5].g, shadows[5].b);
}

TEST(LegacyLocalTone, NegativeChannelsAndTinyImagesStayFinite) {
    auto src = scene();
    // Index 40 is in the bright half of the top row.
    src[40] = {-0.3f, 0.5f, 0.2f};
    std::vector<PixelRGB<float>> dst(src.size());
    LGFX_TonalMap(src.data(), dst.data(), kW, kH, 0, 0, 1, 1);
    for (const auto& p : dst) ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b));
    // In a single pixel every neighbour falls outside the image.
    const PixelRGB<float> one{0.3f, 0.6f, 0.9f};
    PixelRGB<float> out{};
    LGFX_Clarity(&out, &one, 1, 1, 0.5f, 1, 1);
    LGFX_TonalMap(&one, &out, 1, 1, 0.5f, 0.5f, 1, 1);
    EXPECT_TRUE(std::isfinite(out.r));
}

}  // namespace
