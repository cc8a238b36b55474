/*
 * Tests smart tone at two levels: the applySmartTone function on uniform pictures, and the effect
 * that blends towards gain maps derived from it. Expected results come either from maps computed
 * here or from a new effect object without cached maps. The caching test is one sequence on a
 * single effect and context, where each step relies on the maps the previous one left behind. The
 * context's layerInput is the working picture from which the maps are made.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <vexa/image/ToneMaps.h>
#include <vexa/tone_effects/DynBrightnessEffect.h>
#include <vexa/tone_effects/SmartTone.h>

#include "ToneTestSupport.h"

namespace {

using namespace tonetest;

const Size kSize{120, 80};

// Tones the picture at the given strength and returns the per-pixel factor between the two, so
// that picture times map gives the toned result.
std::shared_ptr<const _ImageData<float>> smartToneMap(const ImageDataPtrConst& picture, float strength) {
    auto toned = std::make_shared<ImageData>(picture->size(), ImageDataColorProfileType_sRGB);
    applySmartTone(picture->data(), toned->data(), picture->width(), picture->height(), strength, 1.0f);
    return getImagesMulTransformMap(picture, toned);
}

// The context is replaced on every call, so leaving it out also removes one set earlier. The
// effect object is the caller's, which lets its cached maps survive between calls.
ImageDataPtr render(DynBrightnessEffect& effect, const ImageDataPtrConst& input, float value,
                    std::shared_ptr<EffectContext> context = nullptr) {
    setValue(effect, "Smart Tone", value);
    effect.setEffectContext(std::move(context));
    return run(effect, input);
}

TEST(ApplySmartTone, LiftsAndLowersAUniformGrey) {
    const auto grey = filled({64, 48}, {0.5f, 0.5f, 0.5f});
    ImageData out(grey->size(), ImageDataColorProfileType_sRGB);
    applySmartTone(grey->data(), out.data(), 64, 48, 1.0f, 1.0f);
    // Here the ratio to the input is checked, so 0.5 becomes about 0.626; the darkening check
    // below compares the output value itself.
    for (int64_t i = 0; i < out.area(); i += 101) EXPECT_NEAR(out.data()[i].r / 0.5f, 1.2527f, 2e-3f);
    applySmartTone(grey->data(), out.data(), 64, 48, -1.0f, 1.0f);
    for (int64_t i = 0; i < out.area(); i += 101) EXPECT_NEAR(out.data()[i].g, 0.3737f, 2e-3f);

    // Darkening clamps everything at 1 and above to exactly 1; lifting keeps it unclamped.
    const auto bright = filled({32, 32}, {2.0f, 1.0f, 1.5f});
    ImageData b(bright->size(), ImageDataColorProfileType_sRGB);
    applySmartTone(bright->data(), b.data(), 32, 32, -1.0f, 1.0f);
    EXPECT_EQ(b.data()[40].r, 1.0f);
    EXPECT_EQ(b.data()[40].g, 1.0f);
    applySmartTone(bright->data(), b.data(), 32, 32, 1.0f, 1.0f);
    EXPECT_NEAR(b.data()[40].r, 2.0f * 0.89f, 0.02f);  // the gain line falls below 1 past a filtered 1
}

// 100, -100 and -50 blend by 1, 0.8 and 0.4 towards the full-strength maps; 0 is the input.
TEST(DynBrightnessEffect, AmountsBlendTowardsTheMaps) {
    const auto in = scene(kSize);
    const auto up = smartToneMap(in, 1.0f), down = smartToneMap(in, -1.0f);
    const struct {
        float value, amount;
    } cases[] = {{100, 1.0f}, {-100, -0.8f}, {-50, -0.4f}, {40, 0.4f}};
    for (const auto& c : cases) {
        DynBrightnessEffect effect;
        const auto out = render(effect, in, c.value);
        float worst = 0.0f;
        for (int64_t i = 0; i < in->area(); ++i) {
            const auto a = in->data()[i];
            // With the input as working picture the compensation only keeps the lift at >= 1.
            const float m = c.amount > 0 ? std::max(up->data()[i], 1.0f) : down->data()[i];
            const float k = std::abs(c.amount);
            // This is a blend between input and fully toned value: with a = 0.5, m = 1.25 and k =
            // 0.4 the result is 0.5 + 0.4 * 0.125 = 0.55. One factor serves all channels of a
            // pixel.
            worst = std::max({worst, std::abs(out->data()[i].r - (a.r + k * (m * a.r - a.r))),
                              std::abs(out->data()[i].b - (a.b + k * (m * a.b - a.b)))});
        }
        EXPECT_LT(worst, 1e-5f) << c.value;
        // Guards against both the effect and the maps doing nothing, which the comparison above
        // would accept.
        EXPECT_GT(maxAbsDiff(*out, *in), 1e-3f) << c.value;
    }
    DynBrightnessEffect zero;
    EXPECT_TRUE(sameBytes(*render(zero, in, 0), *in));
}

// The maps belong to the region: a slider move or a changed working picture reuses them until
// the cache is cleared, and an export render neither uses nor keeps them.
TEST(DynBrightnessEffect, MapsPersistPerRegionUntilClearedOrExported) {
    const auto in = scene(kSize);
    const auto w1 = scene(kSize, 0.8f), w2 = scene(kSize, 0.3f);
    // A new effect starts with an empty cache, so its result depends only on the working picture
    // and value given.
    const auto fresh = [&](const ImageDataPtr& working, float value) {
        DynBrightnessEffect effect;
        return render(effect, in, value, cachingContext(working));
    };
    const auto withW1 = fresh(w1, -50), withW2 = fresh(w2, -50);
    // The comparisons below tell the two working pictures apart by their results, so these must
    // differ visibly.
    ASSERT_GT(maxAbsDiff(*withW1, *withW2), 1e-3f);

    DynBrightnessEffect effect;
    auto context = cachingContext(w1);
    // This run at 80 stores maps made from w1. They must also serve the negative value below,
    // although the context has moved on to w2 by then.
    render(effect, in, 80, context);
    context->layerInput = w2;
    EXPECT_TRUE(sameBytes(*render(effect, in, -50, context), *withW1));  // another value: no new maps

    context->exportMode = true;
    // An export ignores the stored w1 maps and works from w2, the current working picture.
    EXPECT_TRUE(sameBytes(*render(effect, in, -50, context), *withW2));
    context->exportMode = false;
    EXPECT_TRUE(sameBytes(*render(effect, in, -50, context), *withW2));  // the export emptied the cache

    context->layerInput = w1;
    // By now the cache holds maps from w2, so without clearing it the return to w1 would not show.
    effect.clearCache();
    EXPECT_TRUE(sameBytes(*render(effect, in, -50, context), *withW1));
}

TEST(DynBrightnessEffect, OddCallsFallBackToSafeResults) {
    const auto in = scene(kSize);
    DynBrightnessEffect plain;
    const auto expected = render(plain, in, 60);  // without a context the input is the working picture
    DynBrightnessEffect sameAsInput;
    EXPECT_TRUE(sameBytes(*render(sameAsInput, in, 60, cachingContext(in)), *expected));
    DynBrightnessEffect otherSize;
    const auto smaller = scene(Size{7, 5});
    // A working picture whose size differs from the input's is not used; the result is the same as
    // with no context.
    EXPECT_TRUE(sameBytes(*render(otherSize, in, 60, cachingContext(smaller)), *expected));

    EffectCallContext ctx = callFor(in);
    // An empty region still succeeds and leaves the output equal to the input.
    ctx.roi = {0, 0, 0, 0};
    ASSERT_TRUE(otherSize.processImage(ctx));
    EXPECT_TRUE(sameBytes(*ctx.output, *in));

    EffectCallContext empty = callFor(std::make_shared<ImageData>(Size{0, 0}, ImageDataColorProfileType_sRGB));
    // The reverse case: the region is 4 by 4 but the picture has no pixels, and the call must
    // still succeed.
    empty.roi = {0, 0, 4, 4};
    EXPECT_TRUE(otherSize.processImage(empty));
}

}  // namespace
