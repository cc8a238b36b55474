/*
 * Checks that the raw white balance effect takes its defaults from the shot's metadata and moves
 * colours from that white to the chosen one. A test puts an image with a recorded temperature and
 * tint into a parameters context, hands the context to the effect, optionally changes a parameter,
 * and processes a uniform patch. Expected values come from the same white balance functions of the
 * imaging library, so the tests check the effect's wiring rather than the colour science.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <vexa/effects/Effect.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/imaging/WhiteBalance.h>
#include <vexa/raw/RawWhiteBalanceEffect.h>

using namespace vexa;

namespace {

// The recorded white travels in the metadata only; the grey 4 x 4 pixels are the same for every
// temperature.
std::shared_ptr<Image> shotUnder(float temperature, float tint) {
    QuarnelExifData exif;
    exif.WBTemperature = temperature;
    exif.WBTint = tint;
    auto data = std::make_shared<ImageData>(Size{4, 4}, PixelRGB<float>{0.5f, 0.5f, 0.5f}, ImageDataColorProfileType_sRGB);
    return std::make_shared<Image>(
        std::make_shared<const ImageSource>(data, std::make_shared<ImageMetadata>(exif, nullptr)));
}

// Edits a copy of the parameter list and hands the whole list back, so the other parameters keep
// their current values. A name that matches nothing changes nothing.
void set(Effect& effect, const char* name, float value) {
    auto list = effect.getCurrentParameters();
    for (auto& p : list)
        if (p.name == name) p.setValue(value);
    effect.setParameters(list);
}

// The output starts at -1, a value the grey inputs should not produce, so an effect that wrote
// nothing shows up in the callers' comparisons. A uniform input must give a uniform output, hence
// the blue of the other five pixels is held against the first.
PixelRGB<float> balanced(RawWhiteBalanceEffect& effect, PixelRGB<float> in) {
    EffectCallContext ctx;
    ctx.input = std::make_shared<ImageData>(Size{3, 2}, in, ImageDataColorProfileType_sRGB);
    ctx.output = std::make_shared<ImageData>(Size{3, 2}, PixelRGB<float>{-1, -1, -1}, ImageDataColorProfileType_sRGB);
    ctx.roi = ctx.input->rect();
    EXPECT_TRUE(effect.processImage(ctx));
    for (int i = 1; i < 6; ++i) EXPECT_EQ(ctx.output->data()[i].b, ctx.output->data()[0].b);
    return ctx.output->data()[0];
}

const Parameter& param(const Effect& effect, const char* name) {
    // The list is static so that the returned reference outlives the call. The next call replaces
    // the list, so use the result before asking for another parameter.
    static std::vector<Parameter> keep;
    keep = effect.getCurrentParameters();
    for (const auto& p : keep)
        if (p.name == name) return p;
    throw std::runtime_error(name);
}

}  // namespace

TEST(RawWhiteBalanceEffect, DefaultsFollowTheParametersContext) {
    RawWhiteBalanceEffect effect;
    EXPECT_EQ(effect.id(), "VEXARawWhiteBalanceEffect");
    EXPECT_EQ(param(effect, "Temperature").defaultValue, 6500.0f);
    EXPECT_EQ(param(effect, "Tint").defaultValue, 0.0f);
    auto context = std::make_shared<EffectParametersContext>();
    context->sourceImage = shotUnder(5123.5f, 10.0f);
    effect.setParametersContext(context);
    // Defaults are rounded to whole numbers: 5123.5 becomes 5124. Tint is mapped to percents first
    // and rounded after.
    EXPECT_EQ(param(effect, "Temperature").defaultValue, 5124.0f);
    EXPECT_EQ(param(effect, "Tint").defaultValue, std::round(zaze_map_tint_percents(10.0f, true)));
    // Taking new defaults from the context is not an edit, so there is still nothing to process.
    EXPECT_FALSE(effect.isNeedProcessing());
}

TEST(RawWhiteBalanceEffect, MovesTheWhiteFromTheDefaultToTheChosenOne) {
    auto context = std::make_shared<EffectParametersContext>();
    context->sourceImage = shotUnder(5000.0f, 0.0f);
    const PixelRGB<float> grey{0.4f, 0.4f, 0.4f};

    // At the defaults every coefficient is 1: the pixel only passes through the cone space.
    RawWhiteBalanceEffect neutral;
    neutral.setParametersContext(context);
    // The expected grey goes through the same conversion with unit coefficients, so rounding in
    // the round trip is on both sides of the comparison.
    PixelRGB<float> unit = grey;
    zaze_apply_wb_coefficients(&unit.r, &unit.g, &unit.b, 1.0f, 1.0f, 1.0f);
    const PixelRGB<float> same = balanced(neutral, grey);
    EXPECT_NEAR(same.r, unit.r, 1e-6f);
    EXPECT_NEAR(same.b, unit.b, 1e-6f);

    // A higher temperature than the shot white: less blue, a warmer picture; lower: cooler.
    float cL, cM, cS;
    // The chosen white comes first and the shot's white second, here 8000 against 5000.
    zaze_get_wb_coefficients(8000, 0, 5000, 0, &cL, &cM, &cS);
    EXPECT_LT(cS, 1.0f);
    RawWhiteBalanceEffect warm;
    warm.setParametersContext(context);
    set(warm, "Temperature", 8000);
    const PixelRGB<float> w = balanced(warm, grey);
    EXPECT_GT(w.r, w.b);
    set(warm, "Temperature", 3000);
    // The same effect is reused: 3000 replaces 8000, while the reference white stays the shot's
    // 5000.
    const PixelRGB<float> c = balanced(warm, grey);
    EXPECT_LT(c.r, c.b);

    // The extremes stay within the coefficients' bounds.
    zaze_get_wb_coefficients(2000, 0, 25000, 0, &cL, &cM, &cS);
    for (float k : {cL, cM, cS}) EXPECT_TRUE(k >= 0.1f && k <= 10.0f) << k;
    RawWhiteBalanceEffect extreme;
    // The image in the shared context is swapped before this effect receives the context, so its
    // reference white is 25000.
    context->sourceImage = shotUnder(25000.0f, 0.0f);
    extreme.setParametersContext(context);
    set(extreme, "Temperature", 2000);
    const PixelRGB<float> e = balanced(extreme, grey);
    for (float v : {e.r, e.g, e.b}) EXPECT_TRUE(std::isfinite(v));
}
