/*
 * Checks the cast removal, black-and-white mixing, channel mixing, hue shift and colour contrast
 * effects against direct method calls, closed formulas or fixed numbers. Some tests convert single
 * colours between sRGB and the working space with Little CMS, because their expected values are
 * stated in sRGB while the effect gets working-space colours. The mixer and hue tests also repeat
 * a run under different thread limits and expect identical bytes. Transforms are handles that a
 * test creates and must delete itself.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>
#include <tbb/global_control.h>

#include <vexa/color/ColorTransform.h>
#include <vexa/colour_effects/BWChannelsEffect.h>
#include <vexa/colour_effects/ChannelMixerEffect.h>
#include <vexa/colour_effects/ColorContrastEffect.h>
#include <vexa/colour_effects/HueShiftEffect.h>
#include <vexa/colour_effects/RemoveColorCastEffect.h>

#include "ColourTestSupport.h"
#include "support/Capture.h"

namespace {

using namespace colourtest;

// Every colour of a coarse grid, and the same off the lattice.
ImageDataPtr colourGrid(int steps, float offset = 0.0f) {
    // Red varies slowest and blue fastest. With 9 steps the values are multiples of 1/8 and there
    // are 729 colours; an offset shifts them off the nodes, with the top one held at 1. steps - 1
    // is a divisor, so steps must be at least 2.
    std::vector<PixelRGB<float>> c;
    for (int r = 0; r < steps; ++r)
        for (int g = 0; g < steps; ++g)
            for (int b = 0; b < steps; ++b)
                c.push_back({std::min(1.0f, float(r) / float(steps - 1) + offset),
                             std::min(1.0f, float(g) / float(steps - 1) + offset),
                             std::min(1.0f, float(b) / float(steps - 1) + offset)});
    return row(c);
}

// The count of 1 means one pixel, not one float, so the transform must read and write three packed
// floats per pixel.
PixelRGB<float> convert(cmsHTRANSFORM t, const PixelRGB<float>& c) {
    float in[3] = {c.r, c.g, c.b}, out[3];
    cmsDoTransform(t, in, out, 1);
    return {out[0], out[1], out[2]};
}

// A reddish picture with a gradient, for the cast methods.
ImageDataPtr castPicture() {
    // The averages are 0.58 red, 0.385 green and 0.275 blue, so there is a clear cast to remove.
    // All values stay between 0.05 and 0.96.
    auto img = std::make_shared<ImageData>(Size{20, 10}, ImageDataColorProfileType_sRGB);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) img->at(x, y) = {0.2f + 0.04f * float(x), 0.1f + 0.03f * float(x), 0.05f + 0.05f * float(y)};
    return img;
}

TEST(RemoveColorCastEffect, MethodNumbersSelectTheMethods) {
    const auto in = castPicture();
    // This object is used through member pointers, which bypass the selection by RemovalMethod.
    // Amount and Color must match those of the effect under test, or the byte comparison fails for
    // the wrong reason.
    RemoveColorCastEffect direct;
    setValue(direct, "Amount", 70);
    setValue(direct, "Color", 200);
    using Fn = bool (RemoveColorCastEffect::*)(const ImageDataPtrConst&, const ImageDataPtr&, const ImageDataPtrConst&,
                                               const Rect&, const std::shared_ptr<Image>&);
    // The numbers sit at the edges of the choice: 4 still selects Type2, 5 already selects Type1
    // and 15 selects Type3. That fits value / 10 rounded half up, by which 25 gives 3 and has no
    // method.
    const std::pair<float, Fn> cases[] = {{4, &RemoveColorCastEffect::RemoveColorCastType2},
                                          {5, &RemoveColorCastEffect::RemoveColorCastType1},
                                          {15, &RemoveColorCastEffect::RemoveColorCastType3}};
    std::vector<ImageDataPtr> outputs;
    for (const auto& [method, fn] : cases) {
        RemoveColorCastEffect effect;
        setValue(effect, "RemovalMethod", method);
        setValue(effect, "Amount", 70);
        setValue(effect, "Color", 200);
        const auto out = run(effect, in);
        EffectCallContext ctx = callFor(in);
        ASSERT_TRUE((direct.*fn)(ctx.input, ctx.output, ctx.reference, ctx.roi, ctx.image));
        EXPECT_TRUE(sameBytes(*out, *ctx.output)) << method;
        outputs.push_back(out);
    }
    // The three results must differ from one another; otherwise the equality above couldn't tell
    // which method had run.
    EXPECT_GT(maxAbsDiff(*outputs[0], *outputs[1]), 1e-3f);
    EXPECT_GT(maxAbsDiff(*outputs[0], *outputs[2]), 1e-3f);
    EXPECT_GT(maxAbsDiff(*outputs[1], *outputs[2]), 1e-3f);

    RemoveColorCastEffect unknown;
    setValue(unknown, "RemovalMethod", 25);
    setValue(unknown, "Amount", 70);
    EffectCallContext ctx = callFor(in);
    // Starts as true, so that false can only come from the call itself.
    bool ok = true;
    const std::string err = vxtest::stderrOf([&] { ok = unknown.processImage(ctx); });
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("Unknown Color Cast Removal Type!!!"), std::string::npos) << err;
    EXPECT_EQ(ctx.output->data()[0], in->data()[0]);  // the picture passes through
}

TEST(RemoveColorCastEffect, AmountZeroAndEmptyStatisticsCopy) {
    auto in = castPicture();
    // Values outside 0..1 show that the copy doesn't clamp.
    in->data()[3] = {1.7f, -0.2f, 0.4f};
    for (float method : {0.0f, 10.0f, 20.0f}) {
        RemoveColorCastEffect effect;
        setValue(effect, "RemovalMethod", method);
        EXPECT_TRUE(sameBytes(*run(effect, in), *in)) << method;
    }
    // A reference without pixels has no average: the overlays leave the picture alone.
    for (float method : {0.0f, 20.0f}) {
        RemoveColorCastEffect effect;
        setValue(effect, "RemovalMethod", method);
        // With the full amount, an unchanged picture must be due to the empty reference and not to
        // a zero amount.
        setValue(effect, "Amount", 100);
        EffectCallContext ctx = callFor(in);
        ctx.reference = std::make_shared<ImageData>(Size{0, 0}, ImageDataColorProfileType_sRGB);
        ASSERT_TRUE(effect.processImage(ctx));
        EXPECT_TRUE(sameBytes(*ctx.output, *in)) << method;
    }
}

TEST(RemoveColorCastEffect, AverageOverlayMeasuresLargePicturesExactly) {
    RemoveColorCastEffect effect;
    // The overlay is 2 k x, so k = 0.5 gives x back.
    setValue(effect, "Amount", 100);
    // A neutral average of 0.5 leaves the picture as it is.
    const auto half = filled({8, 8}, {0.5f, 0.5f, 0.5f});
    EXPECT_LT(maxAbsDiff(*run(effect, half), *half), 5e-4f);
    // A million pixels of 0.1: a running single-precision sum drifts by 1 %, which would show
    // in the overlay 2 k x with k the average.
    const auto in = greys({0.1f});
    // The input is a single pixel and the average comes from the large reference. The result
    // should be 2 * 0.1 * 0.1 = 0.02; a drift of 1 % would move it by 0.0002, well above the
    // tolerance of 0.00003.
    EffectCallContext ctx = callFor(in);
    ctx.reference = filled({1000, 1000}, {0.1f, 0.1f, 0.1f});
    ASSERT_TRUE(effect.processImage(ctx));
    EXPECT_NEAR(ctx.output->data()[0].r, 2 * 0.1f * 0.1f, 3e-5f);
}

TEST(RemoveColorCastEffect, CurvesMethodStretchesToBlackGreyAndWhite) {
    RemoveColorCastEffect effect;
    setValue(effect, "RemovalMethod", 10);
    setValue(effect, "Amount", 100);
    auto in = castPicture();
    // A pixel outside 0..1 on both sides, which this method must bring into the range.
    in->data()[7] = {1.6f, -0.3f, 0.5f};
    const auto out = run(effect, in);
    for (int64_t i = 0; i < out->area(); ++i)
        for (float v : {out->data()[i].r, out->data()[i].g, out->data()[i].b}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
}

TEST(BWChannelsEffect, DefaultsGiveBt601GreyAndTheOverflowOnce) {
    BWChannelsEffect effect;
    // The defaults already turn colour into grey, so an untouched effect still has work to do.
    EXPECT_TRUE(effect.isNeedProcessing());
    const std::vector<PixelRGB<float>> colours = {{0.8f, 0.2f, 0.1f}, {0.1f, 0.6f, 0.3f}, {0.2f, 0.3f, 0.9f},
                                                  {0.5f, 0.5f, 0.5f}, {-0.3f, 0.4f, 0.2f}, {2.5f, 2.5f, 2.5f}};
    const auto out = run(effect, row(colours));
    // Stops before the last colour, whose overflow is checked on its own below.
    for (size_t i = 0; i + 1 < colours.size(); ++i) {
        // A negative red counts as 0: (-0.3, 0.4, 0.2) gives 0.587 * 0.4 + 0.114 * 0.2 = 0.2576.
        // The other channels in the list are not negative and need no such step.
        const PixelRGB<float> c = {std::max(colours[i].r, 0.0f), colours[i].g, colours[i].b};
        const float y = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
        const PixelRGB<float>& o = out->data()[i];
        EXPECT_NEAR(o.r, y, 4e-3f) << i;
        EXPECT_EQ(o.g, o.r);
        EXPECT_EQ(o.b, o.r);
    }
    // 2.5 looks up 1 and an overflow of 1: the remaining 0.5 is lost.
    EXPECT_NEAR(out->data()[5].r, 2.0f, 1e-3f);
    EXPECT_EQ(effect.tableRefills(), 1u);
    run(effect, row(colours));
    EXPECT_EQ(effect.tableRefills(), 1u);
    setValue(effect, "sBlue", 80);
    const auto coloured = run(effect, row(colours));
    EXPECT_EQ(effect.tableRefills(), 2u);
    EXPECT_GT(coloured->data()[2].b, coloured->data()[2].r + 0.05f);  // blue lets its colour back
}

TEST(ChannelMixerEffect, ConstantSendsRedToOneAndRefillsAgreeAcrossThreads) {
    ChannelMixerEffect effect;
    EXPECT_FALSE(effect.isNeedProcessing());
    setValue(effect, "RConstant", 100);
    EXPECT_TRUE(effect.isNeedProcessing());
    // On the lattice the table gives the mixing exactly.
    const auto in = colourGrid(9);
    const auto out = run(effect, in);
    cmsHTRANSFORM toSRgb = createKelvraSRgbTransformFloat();
    int checked = 0;
    for (int64_t i = 0; i < in->area(); ++i) {
        // Working-space colours outside sRGB can have a negative red there. They are left out,
        // since the result of 1 is expected only from a red of 0 upwards.
        if (convert(toSRgb, in->data()[i]).r < 0.0f) continue;
        EXPECT_NEAR(convert(toSRgb, out->data()[i]).r, 1.0f, 1e-3f) << i;
        ++checked;
    }
    cmsDeleteTransform(toSRgb);
    // Guards against a loop that passes because it skipped nearly everything: more than 300 of the
    // 729 colours must have been compared.
    EXPECT_GT(checked, 300);

    // Little CMS from every worker at once gives what one thread gives.
    const auto offGrid = colourGrid(13, 0.013f);
    auto mixed = [&](int threads) {
        // The limit holds as long as this object lives, so it must be made before the run and stay
        // in scope. The new effect below makes sure that the table is filled under this limit too.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
        ChannelMixerEffect e;
        setValue(e, "RGreen", 60);
        setValue(e, "BRed", -40);
        setValue(e, "GConstant", 15);
        return run(e, offGrid);
    };
    EXPECT_TRUE(sameBytes(*mixed(1), *mixed(8)));
}

TEST(HueShiftEffect, HalfTurnsAgreeAndATurnOf120MakesRedGreen) {
    HueShiftEffect effect;
    auto in = colourGrid(7, 0.02f);
    in->data()[5] = {1.3f, -0.2f, 0.4f};
    EXPECT_TRUE(sameBytes(*run(effect, in), *in));

    HueShiftEffect forward, backward;
    setValue(forward, "Hue", 180);
    setValue(backward, "Hue", -180);
    // Half a turn either way ends at the same hue, but by different arithmetic, hence a tolerance
    // instead of equal bytes.
    EXPECT_LT(maxAbsDiff(*run(forward, in), *run(backward, in)), 1e-5f);

    cmsHTRANSFORM toSRgb = createKelvraSRgbTransformFloat(), fromSRgb = createSRgbKelvraTransformFloat();
    const PixelRGB<float> red = convert(fromSRgb, {1, 0, 0});
    HueShiftEffect turn;
    setValue(turn, "Hue", 120);
    // turnColour takes a fraction of a full circle with the sign reversed: Hue 120 corresponds to
    // -120 / 360 = -1/3.
    const PixelRGB<float> green = convert(toSRgb, turn.turnColour(-120.0f / 360.0f, red));
    EXPECT_NEAR(green.r, 0.0f, 1e-3f);
    EXPECT_NEAR(green.g, 1.0f, 1e-3f);
    EXPECT_NEAR(green.b, 0.0f, 1e-3f);
    const auto out = run(turn, row({red}));
    const PixelRGB<float> mapped = convert(toSRgb, out->data()[0]);
    // The whole effect is allowed 0.03 here, while the direct function above must be within 0.001.
    EXPECT_NEAR(mapped.g, 1.0f, 0.03f);
    EXPECT_NEAR(mapped.r, 0.0f, 0.03f);
    EXPECT_NEAR(mapped.b, 0.0f, 0.03f);
    cmsDeleteTransform(toSRgb);
    cmsDeleteTransform(fromSRgb);

    auto turned = [&](int threads) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
        HueShiftEffect e;
        setValue(e, "Hue", 75);
        return run(e, in);
    };
    EXPECT_TRUE(sameBytes(*turned(1), *turned(8)));
}

TEST(ColorContrastEffect, FullContrastOnGreys) {
    ColorContrastEffect effect;
    const auto in = greys({0.25f, 0.5f, 0.75f, 1.0f, 0.0f});
    EXPECT_LT(maxAbsDiff(*run(effect, in), *in), 1e-6f);
    setValue(effect, "Color Contrast", 100);
    const auto out = run(effect, in);
    // Same order as the input: 0.25, 0.5 and 0.75 all get darker, while white and black stay
    // within 0.002 of their values.
    const float want[] = {0.205f, 0.458f, 0.647f, 1.0002f, -0.0006f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(out->data()[i].r, want[i], 1e-3f) << i;
        EXPECT_EQ(out->data()[i].g, out->data()[i].r);
        EXPECT_EQ(out->data()[i].b, out->data()[i].r);
    }
}

}  // namespace
