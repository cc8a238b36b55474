/*
 * Checks how the white balance effect turns its sliders into a target white and renders with it.
 * The white of the shot comes from the image's metadata and is the starting point of the
 * temperature slider, so the helpers build an image with a chosen shot white and render a picture
 * against it. The last test follows a picked colour from estimated temperature to slider and back
 * through the render.
 */
#include <gtest/gtest.h>

#include <vexa/colour_effects/WhiteBalanceEffect.h>
#include <vexa/imaging/WhiteBalance.h>

#include "../tone_effects/ToneTestSupport.h"

namespace {

using namespace tonetest;

// The image gets its own copy of the pixels, so the picture passed in stays independent of it.
std::shared_ptr<Image> shotUnder(const ImageDataPtrConst& data, float temperature, float tint) {
    QuarnelExifData exif;
    exif.WBTemperature = temperature;
    exif.WBTint = tint;
    auto metadata = std::make_shared<ImageMetadata>(exif, nullptr);
    return std::make_shared<Image>(
        std::make_shared<const ImageSource>(std::make_shared<ImageData>(*data), std::move(metadata)));
}

// A null image stands for a picture without shot metadata.
ImageDataPtr balance(float temperature, float tint, const ImageDataPtrConst& input, std::shared_ptr<Image> image) {
    WhiteBalanceEffect effect;
    setValue(effect, "Temperature", temperature);
    setValue(effect, "Tint", tint);
    EffectCallContext ctx = callFor(input);
    ctx.image = std::move(image);
    EXPECT_TRUE(effect.processImage(ctx));
    return ctx.output;
}

TEST(WhiteBalanceEffect, TheEndsOfTheSliderAreFixedTemperatures) {
    for (float reference : {2500.0f, 5000.0f, 6500.0f, 12000.0f}) {
        EXPECT_FLOAT_EQ(WhiteBalanceEffect::targetTemperature(100, reference), 25000.0f) << reference;
        EXPECT_FLOAT_EQ(WhiteBalanceEffect::targetTemperature(-100, reference), 2000.0f) << reference;
        EXPECT_FLOAT_EQ(WhiteBalanceEffect::targetTemperature(0, reference), reference) << reference;
    }
    // Between 0 and 100 the scale is linear from the reference to the end: 5000 + 0.5 * (25000 -
    // 5000) = 15000.
    EXPECT_FLOAT_EQ(WhiteBalanceEffect::targetTemperature(50, 5000), 15000.0f);
}

TEST(WhiteBalanceEffect, NeutralWithoutMetadataOrAtTheShotWhite) {
    // Muted colours: strongly saturated wide-gamut ones have negative cone responses, which
    // the adaptation sets to 0 even at unit coefficients.
    auto input = std::make_shared<ImageData>(Size{24, 16}, ImageDataColorProfileType_sRGB);
    // Red runs from 0.3 to 0.76, green from 0.35 to 0.5 and blue from 0.4 down to 0.17.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) input->at(x, y) = {0.3f + 0.02f * x, 0.35f + 0.01f * y, 0.4f - 0.01f * x};
    EXPECT_LT(maxAbsDiff(*balance(0, 0, input, nullptr), *input), 1e-4f);
    // Temperature is relative to the shot white; tint is absolute, so matching it is neutral.
    EXPECT_LT(maxAbsDiff(*balance(0, 15, input, shotUnder(input, 4200, 15)), *input), 1e-4f);
    EXPECT_GT(maxAbsDiff(*balance(0, 0, input, shotUnder(input, 4200, 15)), *input), 1e-3f);
}

TEST(WhiteBalanceEffect, WarmerAndCoolerTargets) {
    const auto grey = filled({4, 2}, {0.4f, 0.4f, 0.4f});
    // The slider ends aim at 25000 and 2000 whatever the shot. A target above the shot's 6500
    // turns grey towards red, one below it towards blue.
    const auto warm = balance(100, 0, grey, shotUnder(grey, 6500, 0))->data()[0];
    const auto cool = balance(-100, 0, grey, shotUnder(grey, 6500, 0))->data()[0];
    EXPECT_GT(warm.r, warm.b);
    EXPECT_LT(cool.r, cool.b);
    // A negative cone response is set to 0 before scaling, even at unit coefficients.
    const auto red = balance(0, 0, filled({1, 1}, {1.25f, 0.1f, 0.02f}), nullptr)->data()[0];
    EXPECT_GT(red.g, 0.2f);
    // An empty picture is fine.
    const auto none = std::make_shared<ImageData>(Size{0, 0}, ImageDataColorProfileType_sRGB);
    EXPECT_EQ(balance(40, 40, none, nullptr)->area(), 0);
}

TEST(WhiteBalanceEffect, APickedTemperatureStoredThroughTheInverseRendersTheColourNeutral) {
    for (float shot : {6500.0f, 5000.0f})
        for (float picked : {3200.0f, 9000.0f}) {
            SCOPED_TRACE(testing::Message() << "shot at " << shot << " K, picked " << picked << " K");
            // A grey lit by the picked white: the colour the pipette finds on the picture.
            float cl, cm, cs;
            zaze_get_wb_coefficients(picked, 0, shot, 0, &cl, &cm, &cs);
            float r = 1, g = 1, b = 1;
            // Applying the reciprocals to white undoes the balance in advance: it gives the colour
            // that the coefficients for this pick would turn back into grey.
            zaze_apply_wb_coefficients(&r, &g, &b, 1 / cl, 1 / cm, 1 / cs);
            // Brings the largest channel to 0.4, so the patch stays well below white.
            const float scale = 0.4f / std::max({r, g, b});
            const auto patch = filled({2, 2}, {r * scale, g * scale, b * scale});
            float kelvin = 0, tint = 0;
            zaze_temperature_tint_for_picked_point(r * scale, g * scale, b * scale, &kelvin, &tint, shot, 0);
            ASSERT_NEAR(kelvin, picked, picked * 0.1f);
            // The slider is relative to the shot: for a pick of 9000 on a shot at 5000 it is 100 *
            // 4000 / 20000 = 20, and the target computed from 20 is 9000 again.
            const float slider = WhiteBalanceEffect::sliderForTemperature(kelvin, shot);
            EXPECT_NEAR(WhiteBalanceEffect::targetTemperature(slider, shot), kelvin, kelvin * 0.01f);
            // The effect renders the colour as the pick balanced it: neutral.
            float pr = r * scale, pg = g * scale, pb = b * scale;
            zaze_get_wb_coefficients(kelvin, tint, shot, 0, &cl, &cm, &cs);
            zaze_apply_wb_coefficients(&pr, &pg, &pb, cl, cm, cs);
            const auto out = balance(slider, tint, patch, shotUnder(patch, shot, 0))->data()[0];
            EXPECT_NEAR(out.r, pr, 2e-3f);
            EXPECT_NEAR(out.b, pb, 2e-3f);
            // Neutrality gets a wider tolerance than the match with the direct calculation,
            // because the estimated temperature may itself be up to 10 percent off the picked one.
            EXPECT_NEAR(out.r, out.g, 0.02f);
            EXPECT_NEAR(out.b, out.g, 0.02f);
        }
    // Beyond the ends the slider stops at them.
    EXPECT_FLOAT_EQ(WhiteBalanceEffect::sliderForTemperature(40000, 6500), 100.0f);
    EXPECT_FLOAT_EQ(WhiteBalanceEffect::sliderForTemperature(1000, 6500), -100.0f);
}

}  // namespace
