/*
 * Checks the details effect against a separate calculation of its luminance factor, and its
 * neutral setting, highlight protection, cache and in-place use. The reference path splits the
 * picture into grey levels and an edge mask with the library's own functions, then applies the
 * slider formula pixel by pixel. The scale must be the same for the reference planes and the
 * render, since the blur radii follow the width of the whole picture.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <vexa/blur_detail_effects/DetailsEffect.h>
#include <vexa/denoise/BaseDetailSplit.h>
#include <vexa/imaging/LegacyBlur.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

#include "DetailTestSupport.h"

namespace {

using namespace detailtest;

// The four levels and the edge mask the effect works on, for a whole-picture call.
struct Planes {
    std::vector<float> c[4];
    std::vector<float> e;
};

Planes planesOf(const ImageDataPtrConst& img, int scale) {
    const int w = img->width(), h = img->height();
    const size_t n = size_t(w) * size_t(h);
    const float Wk = float(w * scale);
    // Radii grow with the width of the whole picture: 64 pixels at scale 100 count as 6400, so the
    // second level gets about 0.88 and the last about 5.25.
    const float spatial[4] = {1.0f, 0.00013779529f * Wk, 0.00027887139f * Wk, 0.00082020997f * Wk};
    const float range[4] = {1.0f, 0.1f, 0.1f, 0.1f};
    float* levels[4] = {nullptr, nullptr, nullptr, nullptr};
    split_color_image_to_gray_details_f(reinterpret_cast<const float*>(img->data()), levels, spatial, range, 4,
                                        static_cast<unsigned long>(w), static_cast<unsigned long>(h), 1, 3);
    Planes p;
    for (int k = 0; k < 4; ++k) {
        p.c[k].assign(levels[k], levels[k] + n);
        // The split hands over its buffers through the pointers, so each is copied and then given
        // back to the memory manager.
        vexa::MemoryManager::instance()->free(reinterpret_cast<uint8_t*>(levels[k]));
    }
    p.e.resize(n);
    // The mask is built from the first level, the one the small-detail band is measured from.
    vexa::legacy::LGFX_MakeEdgesMaskPlanarF(p.c[0].data(), p.e.data(), size_t(w), size_t(h), 0.245f, 10.0f);
    return p;
}

TEST(DetailsEffect, NeutralSlidersRaiseNegativesOnly) {
    const auto input = textured({48, 40}, -0.4f, 1.8f);
    vexa::DetailsEffect effect;
    const auto out = render(effect, input, copyOf(input));
    for (int64_t i = 0; i < input->area(); ++i) {
        const auto p = input->data()[i], o = out->data()[i];
        // Only the lower end is cut: -0.4 becomes 0, while values above 1 pass unchanged.
        EXPECT_NEAR(o.r, std::max(p.r, 0.0f), 1e-4f);
        EXPECT_NEAR(o.g, std::max(p.g, 0.0f), 1e-4f);
        EXPECT_NEAR(o.b, std::max(p.b, 0.0f), 1e-4f);
    }
}

// On its own layer input within [0, 1] the output is the input times the luminance factor
// K = 1 + q (ratio - 1), with q set by Masking.
TEST(DetailsEffect, SmallDetailAndMasking) {
    const auto input = textured({64, 48}, 0.05f, 0.6f);
    const Planes P = planesOf(input, 100);
    struct Case {
        float small, masking;
        // Maps the edge mask to the share of the change that is applied. At Masking 50 a pixel
        // with e = 0 still gets 0.9 of it; at 80 it gets none. The lambdas capture nothing, so
        // they convert to this plain pointer.
        float (*q)(float e);
    };
    const Case cases[] = {
        {-100, 0, [](float) { return 1.0f; }},
        {100, 0, [](float) { return 1.0f; }},
        {100, 50, [](float e) { return 0.9f + 0.1f * e; }},
        {100, 80, [](float e) { return e; }},
        {100, 100, [](float e) { return 0.4f * e; }},
    };
    for (const Case& c : cases) {
        vexa::DetailsEffect effect;
        setValue(effect, "Overall_Small_Detail", c.small);
        setValue(effect, "Masking", c.masking);
        const auto out = render(effect, input, copyOf(input), true, false, 100);
        // Gain of the small-detail band: -100 removes it, so Y = c1, and 100 makes it four times
        // as strong.
        const float gs = c.small < 0 ? 0.0f : 4.0f;
        int checked = 0;
        float changed = 0.0f;
        for (int64_t i = 0; i < input->area(); ++i) {
            const float c0 = P.c[0][i], c1 = P.c[1][i];
            const float Y = c1 + gs * (c0 - c1);  // the other bands are neutral
            // The small term keeps the ratio finite where c0 is 0. For c0 = 0.5, c1 = 0.45 and
            // gain 4, Y = 0.65 and the ratio is about 1.3; with Masking 100 and e = 0.5, q = 0.2
            // and K is about 1.06.
            const float ratio = (std::max(Y, 0.0f) + 1.5259022e-05f) / (std::max(c0, 0.0f) + 1.5259022e-05f);
            const float K = 1.0f + c.q(P.e[i]) * (ratio - 1.0f);
            const auto p = input->data()[i];
            if (K * std::max({p.r, p.g, p.b}) > 0.99f) continue;  // clamped
            ++checked;
            EXPECT_NEAR(out->data()[i].g, K * p.g, 2e-4f) << c.small << " " << c.masking << " at " << i;
            changed = std::max(changed, std::abs(K - 1.0f));
        }
        // Pixels near the clamp are skipped, so more than half must remain, and some factor must
        // differ clearly from 1; otherwise the comparison would prove little.
        EXPECT_GT(checked, int(input->area() / 2));
        EXPECT_GT(changed, 0.02f);
    }
}

TEST(DetailsEffect, HighlightsProtectionKeepsBrightAreas) {
    const auto bright = textured({48, 40}, 0.75f, 0.98f);
    vexa::DetailsEffect effect;
    setValue(effect, "Overall_Small_Detail", 100);
    setValue(effect, "Overall_Large_Detail", -100);
    setValue(effect, "Masking", 0);
    // Shows first that these sliders change the picture without protection, so the small
    // difference below is the work of the protection.
    EXPECT_GT(maxAbsDiff(*render(effect, bright, copyOf(bright), true, false, 100), *bright), 0.01f);
    setValue(effect, "HighlightsProtection", 100);
    EXPECT_LT(maxAbsDiff(*render(effect, bright, copyOf(bright), true, false, 100), *bright), 1e-4f);
    // Changing the protection has not added a second entry.
    EXPECT_EQ(effect.cache().size(), 1u);
    render(effect, bright, copyOf(bright), true, true);
    // An export render leaves the cache empty, even though caching is asked for and an entry was
    // there before.
    EXPECT_EQ(effect.cache().size(), 0u);
}

}  // namespace

namespace {

using namespace detailtest;

// The clipped input and its excess are taken pixel by pixel from the input: the output is the
// same whether it is a picture of its own or the input itself, with values past both ends.
TEST(DetailsEffect, InPlaceGivesTheSameBits) {
    const auto input = textured({72, 50}, -0.3f, 1.9f);
    vexa::DetailsEffect effect;
    setValue(effect, "Overall_Small_Detail", 80);
    setValue(effect, "Overall_Large_Detail", 65);
    const auto apart = render(effect, input, copyOf(input), false);
    // Only input and output share a picture; the layer input is a copy of its own and is not
    // overwritten during the run.
    EffectCallContext ctx = contextCall(effect, input, copyOf(input), false, false, 1);
    auto same = copyOf(input);
    ctx.input = same;
    ctx.output = same;
    ASSERT_TRUE(effect.processImage(ctx));
    EXPECT_EQ(std::memcmp(same->data(), apart->data(), size_t(input->area()) * sizeof(PixelRGB<float>)), 0);
    // The result differs from the input, so the equality above does not come from an effect that
    // did nothing.
    EXPECT_NE(std::memcmp(apart->data(), input->data(), size_t(input->area()) * sizeof(PixelRGB<float>)), 0);
}

}  // namespace
