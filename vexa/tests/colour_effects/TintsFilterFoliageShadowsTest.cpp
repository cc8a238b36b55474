/*
 * Renders small hand-picked rows and synthetic pictures through tint, filter, foliage, polarize,
 * shadows and brightness effects and checks the pixels that come out. Recurring themes are that
 * neutral settings return the input, that channels outside 0..1 are clamped, kept or carried as an
 * excess depending on the effect, and that cached tables and curves are rebuilt when a value
 * changes. The shadows result is also compared bit for bit with a longhand version of its
 * pipeline. The last test makes the looks through the factory and runs them on tiny pictures.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/colour_effects/ColorsTintEffect.h>
#include <vexa/colour_effects/FoliageEnhanceEffect.h>
#include <vexa/colour_effects/PhotoFilterEffect.h>
#include <vexa/colour_effects/PhotoshopBrightnessEffect.h>
#include <vexa/colour_effects/PolarizeEffect.h>
#include <vexa/colour_effects/ShadowsEffect.h>
#include <vexa/colour_effects/SplitWarmthEffect.h>
#include <vexa/core/VexaContext.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/LegacyBlur.h>

#include "ColourTestSupport.h"

namespace {

using namespace colourtest;

bool finite(const PixelRGB<float>& p) { return std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b); }

TEST(SplitWarmthEffect, TemperaturesOfTheShapedValues) {
    // "Warm Colors" 50 and -50 shape to +-0.25, "Cool Colors" 100 to 1.
    EXPECT_NEAR(SplitWarmthEffect::warmTemperature(0.25f), 4303.0f, 1.0f);
    // Below 0 the temperature runs in a straight line from 6500 to 40000: 6500 + 0.25 * 33500 =
    // 14875. Above 0 it does not: a straight line to 2000 would give 5375 at 0.25, not 4303.
    EXPECT_FLOAT_EQ(SplitWarmthEffect::warmTemperature(-0.25f), 14875.0f);
    EXPECT_FLOAT_EQ(SplitWarmthEffect::coolTemperature(1.0f), 2000.0f);
    EXPECT_FLOAT_EQ(SplitWarmthEffect::warmTemperature(0.0f), 6500.0f);
    EXPECT_FLOAT_EQ(SplitWarmthEffect::coolTemperature(-1.0f), 40000.0f);
}

TEST(SplitWarmthEffect, TintsWarmAndCoolHuesApartAndKeepsGreys) {
    // A red, a blue, a grey, a red above 1 and that same red clamped to 1. The last pair shows
    // that the 0.6 above 1 is added to the tinted clamped colour.
    const auto in = row({{0.7f, 0.2f, 0.2f}, {0.2f, 0.3f, 0.7f}, {0.5f, 0.5f, 0.5f}, {1.6f, 0.2f, 0.2f}, {1, 0.2f, 0.2f}});
    SplitWarmthEffect neutral;
    EXPECT_LT(maxAbsDiff(*run(neutral, in), *in), 2e-3f);

    SplitWarmthEffect warm;
    setValue(warm, "Warm Colors", 60);
    const auto w = run(warm, in);
    EXPECT_GT(w->data()[0].r - w->data()[0].b, in->data()[0].r - in->data()[0].b + 0.01f);
    EXPECT_LT(std::fabs(w->data()[1].r - in->data()[1].r), 2e-3f);  // a blue takes only the cool tint
    EXPECT_LT(std::fabs(w->data()[2].r - 0.5f), 2e-3f);
    EXPECT_NEAR(w->data()[3].r, w->data()[4].r + 0.6f, 1e-6f);  // the excess over the tinted clamp
    EXPECT_EQ(warm.tableRefills(), 1u);
    run(warm, in);
    EXPECT_EQ(warm.tableRefills(), 1u);

    // Cooling still darkens a grey's mid-tone.
    SplitWarmthEffect cool;
    setValue(cool, "Cool Colors", -100);
    const auto c = run(cool, in);
    EXPECT_LT(c->data()[2].r, 0.5f - 0.01f);
    EXPECT_NEAR(c->data()[2].g, c->data()[2].r, 2e-3f);
}

TEST(ColorsTintEffect, StaysFiniteOutsideTheUnitRange) {
    const float inf = std::numeric_limits<float>::infinity();
    // Taking lightness as the mean of the largest and smallest channel, the first two are at 1.35
    // and -0.35, outside the range that gets a tint, while the fourth is at 0.4 and must change.
    const auto in = row({{1.5f, 1.2f, 1.3f}, {-0.5f, -0.2f, -0.3f}, {2.0f, 0.1f, 0.5f}, {0.6f, 0.3f, 0.2f},
                         {0.4f, 0.4f, 0.4f}, {inf, 0.2f, 0.1f}});
    ColorsTintEffect neutral;
    const auto same = run(neutral, in);
    // The infinite pixel is left out of this loop and the finite check below: infinity minus
    // infinity is NaN, which fails a less-than comparison, and its copied red is not finite.
    for (int i = 0; i < 5; ++i) EXPECT_LT(std::fabs(same->data()[i].r - in->data()[i].r), 1e-4f) << i;

    ColorsTintEffect effect;
    setValue(effect, "Warm Colors", 70);
    setValue(effect, "Cool Colors", -50);
    const auto out = run(effect, in);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(finite(out->data()[i])) << i;
    // Lightness past 1 or below 0 counts as white or black: no tint there.
    EXPECT_EQ(out->data()[0].r, in->data()[0].r);
    EXPECT_EQ(out->data()[1].b, in->data()[1].b);
    EXPECT_GT(out->data()[3].r, in->data()[3].r + 1e-3f);
    EXPECT_EQ(out->data()[4].r, 0.4f);
    EXPECT_EQ(out->data()[5].r, inf);  // a non-finite hue is copied
}

TEST(PhotoFilterEffect, PreserveLuminosityDefaultFollowsTheApplication) {
    // The context is global to the process, so it is put back at the end; otherwise later tests
    // would run under the last kind installed here. If there was none, a default one is installed.
    const auto saved = getVexaContext();
    auto withKind = [](ApplicationContext kind) {
        SVexaContext context;
        context.applicationContext = kind;
        installVexaContext(context);
        // The effect is made after the context is installed, so its default is read under that
        // kind. Index 3 ties the test to the order of the parameters.
        return PhotoFilterEffect().getDefaultParameters()[3].defaultValue;
    };
    EXPECT_EQ(withKind(ApplicationContextVelmora2018), 10.0f);
    EXPECT_EQ(withKind(ApplicationContextCorvaneHDR), 0.0f);
    EXPECT_EQ(withKind(ApplicationContextVelmora), 0.0f);
    installVexaContext(saved ? *saved : SVexaContext());
}

TEST(PhotoFilterEffect, ClampsOnlyWeakFilters) {
    const auto in = row({{1.8f, 1.2f, 1.4f}, {0.6f, 0.3f, 0.2f}, {-0.2f, 0.3f, 0.1f}});
    PhotoFilterEffect copy;
    EXPECT_TRUE(sameBytes(*run(copy, in), *in));

    PhotoFilterEffect red;
    setValue(red, "Amount", 100);
    setValue(red, "PreserveLuminosity", 0);
    const auto out = run(red, in);
    float h, s, l;
    Rgb2Hsl(&h, &s, &l, 1.8f, 1.2f, 1.4f);
    // By the usual HSL definition L0 is (1.8 + 1.2) / 2 = 1.5, so a red of 1 here would mean that
    // the result had been clamped.
    EXPECT_NEAR(out->data()[0].r, l, 1e-5f);  // (L0, 0, 0), not clamped
    EXPECT_NEAR(out->data()[0].g, 0.0f, 1e-5f);
    for (float saturation : {10.0f, 5.0f, 11.0f}) {
        PhotoFilterEffect weak;
        setValue(weak, "Amount", 100);
        setValue(weak, "Saturation", saturation);
        const auto o = run(weak, in);
        // The first pixel tests the upper bound and the third the lower one. A saturation of
        // exactly 10 still counts as weak and clamps; at 11 at least one of the two reds must stay
        // outside 0..1.
        const bool clamped = o->data()[0].r <= 1.0f && o->data()[2].r >= 0.0f;
        EXPECT_EQ(clamped, saturation <= 10.0f) << saturation;
    }
    // Any positive PreserveLuminosity acts like 100: the result takes the input's lightness.
    PhotoFilterEffect a, b;
    for (PhotoFilterEffect* e : {&a, &b}) {
        setValue(*e, "Amount", 100);
        setValue(*e, "Hue", 120);
    }
    setValue(a, "PreserveLuminosity", 1);
    setValue(b, "PreserveLuminosity", 100);
    const auto pa = run(a, in);
    EXPECT_TRUE(sameBytes(*pa, *run(b, in)));
    float h1, s1, l1;
    Rgb2Hsl(&h1, &s1, &l1, pa->data()[1].r, pa->data()[1].g, pa->data()[1].b);
    Rgb2Hsl(&h, &s, &l, 0.6f, 0.3f, 0.2f);
    EXPECT_NEAR(l1, l, 1e-5f);
}

TEST(FoliageAndPolarize, ExcessPassesAndZeroAmountsHoldTheInput) {
    FoliageEnhanceEffect foliage;
    setValue(foliage, "Amount", 80);
    setValue(foliage, "Shift", 40);
    // The second pixel is the first one clamped to 0..1, so their outputs should differ by exactly
    // what was cut off, +0.5 in red and -0.1 in blue.
    const auto in = row({{1.5f, 0.2f, -0.1f}, {1.0f, 0.2f, 0.0f}, {0.35f, 0.6f, 0.15f}, {0.4f, 0.4f, 0.4f}});
    const auto out = run(foliage, in);
    EXPECT_NEAR(out->data()[0].r, out->data()[1].r + 0.5f, 1e-6f);
    EXPECT_NEAR(out->data()[0].g, out->data()[1].g, 1e-6f);
    EXPECT_NEAR(out->data()[0].b, out->data()[1].b - 0.1f, 1e-6f);
    EXPECT_GT(std::fabs(out->data()[2].g - in->data()[2].g), 1e-2f);  // a foliage green moves
    EXPECT_LT(maxAbsDiff(*row({out->data()[3]}), *row({in->data()[3]})), 2e-3f);  // a grey does not
    run(foliage, in);
    EXPECT_EQ(foliage.tableRefills(), 1u);
    FoliageEnhanceEffect none;
    setValue(none, "Shift", -70);
    // A shift without an amount changes nothing beyond a small tolerance, whereas the polarize
    // effect below must return its input byte for byte at its defaults, out-of-range channels
    // included.
    EXPECT_LT(maxAbsDiff(*run(none, in), *in), 3e-3f);

    PolarizeEffect polarize;
    auto hdr = scene({16, 8}, 1.4f);
    hdr->data()[3] = {-0.4f, 2.0f, 0.5f};
    EXPECT_TRUE(sameBytes(*run(polarize, hdr), *hdr));
    setValue(polarize, "Amount", 100);
    const auto sky = row({{0.2f, 0.45f, 0.8f}, {0.8f, 0.3f, 0.2f}});
    const auto p = run(polarize, sky);
    float h0, s0, v0, h1, s1, v1;
    Rgb2Hsv(&h0, &s0, &v0, 0.2f, 0.45f, 0.8f);
    Rgb2Hsv(&h1, &s1, &v1, p->data()[0].r, p->data()[0].g, p->data()[0].b);
    EXPECT_GT(s1, s0 + 1e-2f);  // a sky blue gets more saturated
    EXPECT_LT(maxAbsDiff(*row({p->data()[1]}), *row({sky->data()[1]})), 3e-3f);  // a red is outside the band
}

TEST(ShadowsEffect, ChangesOnlyTheMaskedShadows) {
    // The radius follows the width times the second argument: 6000 gives 26, and 1000 * 3 = 3000
    // gives half of that, 13.
    EXPECT_EQ(ShadowsEffect::blurRadius(6000, 1.0f), 26);
    EXPECT_EQ(ShadowsEffect::blurRadius(1000, 3.0f), 13);
    EXPECT_EQ(ShadowsEffect::blurRadius(200, 1.0f), 0);  // small previews do not blur

    auto in = std::make_shared<ImageData>(Size{400, 60}, ImageDataColorProfileType_sRGB);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 400; ++x) {
            // The left half is dark, with channel sums from 0.12 to 0.28, and the right half
            // bright, with sums of at least 1.5. The small pattern in t gives the blur and the
            // guided filter some detail to work on.
            const float t = 0.02f * float((x * 7 + y * 3) % 5);
            in->at(x, y) = x < 200 ? PixelRGB<float>{0.04f + t, 0.03f + t, 0.05f} : PixelRGB<float>{0.5f + t, 0.6f, 0.4f + t};
        }
    in->at(20, 20) = {-0.1f, 0.02f, 0.0f};
    in->at(300, 30) = {1.7f, 0.6f, 0.5f};
    ShadowsEffect none;
    EXPECT_TRUE(sameBytes(*run(none, in), *in));

    ShadowsEffect effect;
    setValue(effect, "Shadows", 100);
    const auto out = run(effect, in);
    bool brightSame = true;
    // The check starts 40 columns inside the bright half, out of reach of the mask blurred across
    // the edge at 200. A mask of 0 returns the input exactly, so the 1.7 at (300, 30) must survive
    // as well.
    for (int y = 0; y < 60; ++y)
        for (int x = 240; x < 400; ++x) brightSame &= std::memcmp(&out->at(x, y), &in->at(x, y), sizeof(PixelRGB<float>)) == 0;
    EXPECT_TRUE(brightSame);
    EXPECT_GT(out->at(100, 30).r, in->at(100, 30).r + 1e-3f);
    for (float v : {out->at(20, 20).r, out->at(20, 20).g, out->at(20, 20).b}) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

// The shadows with every working picture held at once, as the effect first kept them: the
// effect now keeps a copy of its input only when it writes over it and drops each picture when
// it is done, with the very same floats, in place or apart.
TEST(ShadowsEffect, SameFloatsAsWithEveryPictureKept) {
    auto in = scene(Size{300, 90});
    // Darkens alternate 30-pixel tiles, each channel by its own factor, so that shadows, brighter
    // areas and hard edges between them all take part.
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 300; ++x)
            if ((x / 30 + y / 30) % 2) in->at(x, y) = {in->at(x, y).r * 0.2f, in->at(x, y).g * 0.15f, in->at(x, y).b * 0.3f};
    const int w = 300, h = 90;
    const size_t n = size_t(w) * h;
    const float s = -60 * 0.002f;
    const int r = ShadowsEffect::blurRadius(w, 1.0f);
    // B stays the untouched input that the mask and the final blend need. A starts as the same
    // picture but is overwritten by the guided filter further down.
    std::vector<PixelRGB<float>> A(in->data(), in->data() + n), B = A, C(n), out(n);
    vexa::legacy::LGFX_FastGaussianBlur(C.data(), B.data(), w, h, r);
    for (size_t i = 0; i < n; ++i) {
        // The exposure factor moves furthest from 1 where the blurred surroundings are dark: with
        // s = -0.12, a mean of 0.25 gives 1 - 0.12 * 0.75 = 0.91.
        const float k = 1.0f + s * (1.0f - (C[i].r + C[i].g + C[i].b) * 0.33333334f);
        out[i] = {apply_exposure(A[i].r, k, 0.8f, 0.5f), apply_exposure(A[i].g, k, 0.8f, 0.5f),
                  apply_exposure(A[i].b, k, 0.8f, 0.5f)};
    }
    // The casts treat the pixels as packed floats, three to a pixel, so PixelRGB<float> must have
    // no padding. The radius grows with the width and is about 6.1 at 300.
    zaze_guided_filter_rgb(reinterpret_cast<const float*>(out.data()), reinterpret_cast<float*>(A.data()), w, h,
                           float(w) * 0.020389382f, 0.04f);
    for (size_t i = 0; i < n; ++i) {
        // Enlarges the difference from the smoothed picture 5.2 times: for a = 0.4 and o = 0.45
        // the result is 0.4 + 0.05 * 5.2 = 0.66.
        auto detail = [](float o, float a) { return std::clamp(a + (o - a) * 5.2000003f, 0.0f, 1.0f); };
        out[i] = {detail(out[i].r, A[i].r), detail(out[i].g, A[i].g), detail(out[i].b, A[i].b)};
    }
    std::vector<float> D(n);
    // The mask fades with the channel sum of the input: a grey of 0.1 gives 1 - 0.4 = 0.6, and
    // from a sum of 0.75 upwards it is 0.
    for (size_t i = 0; i < n; ++i) D[i] = std::clamp(1.0f - 1.3333334f * (B[i].r + B[i].g + B[i].b), 0.0f, 1.0f);
    vexa::legacy::LGFX_FastGaussianBlurPlanarF(D.data(), D.data(), w, h, r);
    for (size_t i = 0; i < n; ++i) {
        const float m = D[i];
        out[i] = {B[i].r + (out[i].r - B[i].r) * m, B[i].g + (out[i].g - B[i].g) * m, B[i].b + (out[i].b - B[i].b) * m};
    }

    ShadowsEffect effect;
    setValue(effect, "Shadows", -60);
    const auto apart = run(effect, in);
    // Bytes are compared, not nearness, so a changed constant, rounding or order of float
    // operations in the effect can fail here even if the picture looks the same.
    EXPECT_EQ(std::memcmp(apart->data(), out.data(), n * sizeof(PixelRGB<float>)), 0);
    EffectCallContext ctx = callFor(in);
    // Works on a copy of the input, because rendering in place overwrites it. The output pointer
    // must still be the same picture afterwards, not a replacement.
    auto same = std::make_shared<ImageData>(*in);
    ctx.input = same;
    ctx.output = same;
    ASSERT_TRUE(effect.processImage(ctx));
    EXPECT_EQ(ctx.output.get(), same.get());
    EXPECT_EQ(std::memcmp(same->data(), out.data(), n * sizeof(PixelRGB<float>)), 0);
}

TEST(PhotoshopBrightnessEffect, PowerCurveAndOneCachedCurve) {
    PhotoshopBrightnessEffect effect;
    const auto in = greys({0.5f, 1.5f, 2.7f, -0.3f, 0.0f, 1.0f});
    EXPECT_LT(maxAbsDiff(*run(effect, greys({0.3f, 0.5f, 1.5f, 2.0f})), *greys({0.3f, 0.5f, 1.5f, 2.0f})), 1e-4f);
    struct Case {
        float brightness, half;
    };
    // Both strengths leave 0, 1 and 1.5 where they are and bound the result to 0..2, so 2.7
    // becomes 2 and -0.3 becomes 0. The grey of 0.5 moves to the value listed in the case.
    for (const Case c : {Case{100, 0.9008f}, Case{-100, 0.1877f}}) {
        setValue(effect, "Brightness", c.brightness);
        const auto out = run(effect, in);
        EXPECT_NEAR(out->data()[0].r, c.half, 1e-3f);
        EXPECT_NEAR(out->data()[1].r, 1.5f, 1e-6f);
        EXPECT_EQ(out->data()[2].r, 2.0f);
        EXPECT_EQ(out->data()[3].r, 0.0f);
        EXPECT_EQ(out->data()[4].r, 0.0f);
        EXPECT_NEAR(out->data()[5].r, 1.0f, 1e-6f);
    }
    const int builds = effect.curveBuilds();
    run(effect, in);
    EXPECT_EQ(effect.curveBuilds(), builds);
    // One curve is kept, so switching between 30 and -30 builds again at each step, even when i =
    // 3 returns to the value of i = 1.
    for (int i = 1; i <= 4; ++i) {
        setValue(effect, "Brightness", i % 2 ? 30.0f : -30.0f);
        run(effect, in);
        EXPECT_EQ(effect.curveBuilds(), builds + i);
    }
}

TEST(ColourLooksFactory, MakesEveryLook) {
    const char* const ids[] = {"VEXAComplexBleachEffect", "VEXAFadeEffect", "VEXAWarmSkylightEffect",
                               "VEXARemoveColorCastEffect", "VEXABWChannelsEffect", "VEXAChannelMixerEffect",
                               "VEXAHueShiftEffect", "VEXAColorContrastEffect", "VEXASplitWarmthEffect",
                               "VEXAColorsTintEffect", "VEXAPhotoFilterEffect", "VEXAFoliageEnhanceEffect",
                               "VEXAPolarizeEffect", "VEXAShadowsEffect", "VEXAPhotoshopBrightnessEffect"};
    const auto in = scene({12, 8});
    for (const char* id : ids) {
        const EffectPtr effect = EffectFactory::instance().makeEffectWithID(id, nullptr);
        ASSERT_TRUE(effect) << id;
        EXPECT_EQ(effect->id(), id);
        // The clone is taken before the test strength is set, so it renders with the defaults,
        // while the original is used for the small pictures.
        const EffectPtr copy = effect->clone();
        ASSERT_TRUE(copy) << id;
        EffectCallContext ctx = callFor(in);
        EXPECT_TRUE(copy->processImageWrapper(ctx)) << id;
        // At a test strength, on pictures of no pixels, one pixel and one row.
        effect->setParametersTest(3);
        for (Size size : {Size{0, 0}, Size{1, 1}, Size{5, 1}}) {
            const auto small = filled(size, {0.4f, 0.2f, 0.7f});
            EffectCallContext c = callFor(small);
            ASSERT_TRUE(effect->processImage(c)) << id << " " << size.width;
            for (int64_t i = 0; i < small->area(); ++i) EXPECT_TRUE(finite(c.output->data()[i])) << id;
        }
    }
}

}  // namespace
