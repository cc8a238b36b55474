#include <algorithm>
#include <cmath>
#include <utility>

#include <gtest/gtest.h>

#include <vexa/image/ToneMaps.h>
#include <vexa/tone_effects/HighlightsEffect.h>

#include "ToneTestSupport.h"

namespace {

using namespace tonetest;

const Size kSize{96, 64};

// The multipliers of one full-strength step on `picture`, made the way the effect's maps are.
ImageDataPtrConst highlightsMap(const ImageDataPtrConst& picture, float amount) {
    BaseImageDevelop dev;
    dev.params.highlightsExt = amount;
    auto work = std::make_shared<ImageData>(*picture);
    dev.applyHighlightsExt(work, 1.5f * dev.getThumbMaxV(picture->data(), size_t(picture->area())), 1.0f, false);
    return getImagesMulTransformMapRGB(picture, work);
}

std::shared_ptr<const _ImageData<float>> shadowsMap(const ImageDataPtrConst& picture, float amount) {
    BaseImageDevelop dev;
    dev.params.shadowsExt = amount;
    auto work = std::make_shared<ImageData>(*picture);
    dev.applyShadowsExt(work, 1.0f);
    return getImagesMulTransformMap(picture, work);
}

ImageDataPtr render(HighlightsEffect& effect, const ImageDataPtrConst& input, float highlights, float shadows,
                    std::shared_ptr<EffectContext> context = nullptr) {
    setValue(effect, "Highlights", highlights);
    setValue(effect, "Shadows", shadows);
    effect.setEffectContext(std::move(context));
    return run(effect, input);
}

TEST(HighlightsEffect, BothZeroCopiesTheInputAndTouchesNothing) {
    HighlightsEffect effect;
    const auto in = scene(kSize);
    EffectCallContext ctx = callFor(in);
    effect.setEffectContext(cachingContext(scene(kSize, 0.5f)));
    ASSERT_TRUE(effect.processImage(ctx));
    EXPECT_TRUE(sameBytes(*ctx.output, *in));
    EXPECT_EQ(ctx.reference, nullptr);
    EXPECT_EQ(effect.highlightsShadows().highlightsCache->size(), 0u);
    EXPECT_EQ(effect.highlightsShadows().shadowsCache->size(), 0u);

    // Nor does it empty caches, as a render that may not cache would.
    auto context = cachingContext(in);
    render(effect, in, 30, 30, context);
    context->exportMode = true;
    EXPECT_TRUE(sameBytes(*render(effect, in, 0, 0, context), *in));
    EXPECT_EQ(effect.highlightsShadows().highlightsCache->size(), 1u);
    EXPECT_EQ(effect.highlightsShadows().shadowsCache->size(), 1u);
}

// With the input as working picture no chroma is limited: the amount blends towards m x a.
TEST(HighlightsEffect, HighlightAmountsBlendTowardsTheFullStrengthMaps) {
    const auto in = scene(kSize, 1.1f);
    const struct {
        float value, weight, mapAmount;
    } cases[] = {{100, 1.0f, 1.0f}, {-100, 1.0f, -1.0f}, {50, 0.5f, 1.0f}};
    for (const auto& c : cases) {
        HighlightsEffect effect;
        const auto out = render(effect, in, c.value, 0);
        const auto m = highlightsMap(in, c.mapAmount);
        float worst = 0.0f;
        for (int64_t i = 0; i < in->area(); ++i) {
            const auto a = in->data()[i], mm = m->data()[i], o = out->data()[i];
            worst = std::max({worst, std::abs(o.r - (a.r + c.weight * (mm.r * a.r - a.r))),
                              std::abs(o.g - (a.g + c.weight * (mm.g * a.g - a.g))),
                              std::abs(o.b - (a.b + c.weight * (mm.b * a.b - a.b)))});
        }
        EXPECT_LT(worst, 1e-5f) << c.value;
        EXPECT_GT(maxAbsDiff(*out, *in), 1e-3f) << c.value;  // the step did something
    }
}

TEST(HighlightsEffect, NegativeShadowsFadeOutTowardsLumaOne) {
    auto in = scene(kSize, 0.4f);
    for (int x = 0; x < kSize.width; ++x) in->at(x, 0) = {1.3f, 1.1f, 0.9f};  // luma above 1
    HighlightsEffect effect;
    const auto out = render(effect, in, 0, -100);
    const auto g = shadowsMap(in, -1.0f);
    for (int x = 0; x < kSize.width; ++x) {
        EXPECT_NEAR(out->at(x, 0).r, in->at(x, 0).r, 1e-6f);
        EXPECT_NEAR(out->at(x, 0).b, in->at(x, 0).b, 1e-6f);
    }
    int checked = 0;
    for (int64_t i = 0; i < in->area(); ++i) {
        const auto a = in->data()[i];
        if (luma(a) > 0.5f) continue;
        ++checked;
        ASSERT_NEAR(out->data()[i].g, a.g * g->data()[i], 1e-6f) << i;
    }
    EXPECT_GT(checked, 1000);
}

TEST(HighlightsEffect, PositiveShadowsNeverDarken) {
    const auto in = scene(kSize, 0.6f);
    HighlightsEffect effect;
    const auto out = render(effect, in, 0, 100);
    for (int64_t i = 0; i < in->area(); ++i) ASSERT_GE(out->data()[i].r, in->data()[i].r - 1e-6f) << i;
    EXPECT_GT(maxAbsDiff(*out, *in), 1e-3f);
}

// A grey input under a coloured working pixel gets a nearly grey multiplier.
TEST(HighlightsEffect, ChromaIsLimitedToTheInputsSaturation) {
    const auto working = scene(kSize, 1.2f);
    const auto grey = filled(kSize, {0.9f, 0.9f, 0.9f});
    HighlightsEffect effect;
    const auto out = render(effect, grey, -100, 0, cachingContext(working));
    for (int64_t i = 0; i < grey->area(); i += 37) {
        const auto o = out->data()[i];
        EXPECT_NEAR(o.r, o.g, 2e-3f) << i;
        EXPECT_NEAR(o.b, o.g, 2e-3f) << i;
    }
}

TEST(HighlightsEffect, CachingFollowsTheContextAndAmountsReuseTheMaps) {
    const auto in = scene(kSize, 1.1f);
    HighlightsEffect effect;
    auto context = cachingContext(in);
    const auto first = render(effect, in, -60, 40, context);
    const auto& caches = effect.highlightsShadows();
    EXPECT_EQ(caches.highlightsCache->size(), 1u);
    EXPECT_EQ(caches.shadowsCache->size(), 1u);
    EXPECT_EQ(caches.previousParams.highlightsExt, -0.6f);
    // Another amount of the same signs, same region: served from the maps already made.
    render(effect, in, -20, 10, context);
    EXPECT_EQ(caches.highlightsCache->size(), 1u);
    EXPECT_EQ(caches.shadowsCache->size(), 1u);
    // Crossing zero makes the other sign's maps, once; only the sign in use is ever made.
    render(effect, in, 20, -10, context);
    render(effect, in, 35, -25, context);
    EXPECT_EQ(caches.highlightsCache->size(), 2u);
    EXPECT_EQ(caches.shadowsCache->size(), 2u);

    context->exportMode = true;  // export renders compute afresh and keep nothing
    const auto exported = render(effect, in, -60, 40, context);
    EXPECT_EQ(caches.highlightsCache->size(), 0u);
    EXPECT_EQ(caches.shadowsCache->size(), 0u);
    EXPECT_TRUE(sameBytes(*exported, *first));

    HighlightsEffect plain;  // no context: the input is the working picture, nothing is kept
    EXPECT_TRUE(sameBytes(*render(plain, in, -60, 40), *first));
    EXPECT_EQ(plain.highlightsShadows().highlightsCache->size(), 0u);
    // A render that keeps nothing and a cached one give the same bytes for every pair of signs.
    for (const auto& [highlights, shadows] : {std::pair{20.0f, -10.0f}, {0.0f, 30.0f}, {45.0f, 0.0f}, {-5.0f, -70.0f}}) {
        HighlightsEffect cached, once;
        const auto kept = render(cached, in, highlights, shadows, cachingContext(in));
        EXPECT_TRUE(sameBytes(*render(once, in, highlights, shadows), *kept)) << highlights << " " << shadows;
    }

    context->exportMode = false;
    render(effect, in, -60, 40, context);
    effect.clearCache();
    EXPECT_EQ(caches.highlightsCache->size(), 0u);
    EXPECT_EQ(caches.shadowsCache->size(), 0u);
}

TEST(HighlightsEffect, OddCallsFallBackToSafeResults) {
    const auto in = scene(kSize, 1.1f);
    HighlightsEffect reference;
    const auto expected = render(reference, in, 70, 30);

    // A working picture of another size is not read: the input serves.
    HighlightsEffect effect;
    const auto smaller = scene(Size{10, 10});
    EXPECT_TRUE(sameBytes(*render(effect, in, 70, 30, cachingContext(smaller)), *expected));

    // A rectangle of width 0 has no scale to measure radii with: the input passes.
    EffectCallContext ctx = callFor(in);
    ctx.roi = {0, 0, 0, kSize.height};
    ASSERT_TRUE(effect.processImage(ctx));
    EXPECT_TRUE(sameBytes(*ctx.output, *in));
}

}  // namespace
