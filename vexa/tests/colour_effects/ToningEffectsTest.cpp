/*
 * Checks the split toning and two-colour effects against soft-light arithmetic computed in the
 * tests. Split toning looks colours up in a table built from its tones and balance, so its tests
 * use colours that lie on the table's grid and count the refills. The two-colour effect depends on
 * where a pixel lies in the whole frame, which reaches it through additional settings set before
 * the render; its tests compare rows around the band and a partial preview with the full render.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/colour_effects/BiColorEffect.h>
#include <vexa/colour_effects/SplitToningEffect.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/ColorConversions.h>

#include "ColourTestSupport.h"

namespace {

using namespace colourtest;

// A failure is reported at the lines in here and not at the caller, so the text in what tells the
// calls apart.
void expectNear(const PixelRGB<float>& a, const PixelRGB<float>& b, float tolerance, const char* what = "") {
    EXPECT_NEAR(a.r, b.r, tolerance) << what;
    EXPECT_NEAR(a.g, b.g, tolerance) << what;
    EXPECT_NEAR(a.b, b.b, tolerance) << what;
}

TEST(SplitToningEffect, GreyTonesLeaveThePictureAsItIs) {
    const auto in = workingRow({{0.1f, 0.5f, 0.9f}, {0.7f, 0.2f, 0.4f}, {1.4f, 0.5f, -0.2f}});
    for (float balance : {-100.0f, 0.0f, 60.0f}) {
        SplitToningEffect effect;
        setValue(effect, "Balance", balance);
        // A hue without a saturation must have no effect. The small tolerance leaves room for
        // rounding, while an amount of 0 below must return the same bytes.
        setValue(effect, "HighlightsHue", 120);
        EXPECT_LT(maxAbsDiff(*run(effect, in), *in), 1e-5f) << balance;
    }
    SplitToningEffect none;
    setValue(none, "HighlightsSaturation", 80);
    setValue(none, "Amount", 0);
    EXPECT_TRUE(sameBytes(*run(none, in), *in));
}

TEST(SplitToningEffect, SoftLightTowardsTwoColoursAcrossTheLuma) {
    SplitToningEffect effect;
    setValue(effect, "HighlightsHue", 36);  // 0.1 turn
    setValue(effect, "HighlightsSaturation", 80);
    setValue(effect, "ShadowsHue", 216);
    setValue(effect, "ShadowsSaturation", 40);
    setValue(effect, "Balance", 20);
    setValue(effect, "Amount", 50);
    PixelRGB<float> h, s;
    // Hues are given in degrees and saturations in percent. The HSV value is not a parameter: the
    // highlight tone is expected at 0.9 and the shadow tone at 0.7.
    Hsv2Rgb(&h.r, &h.g, &h.b, 0.1f * 360.0f, 0.8f, 0.9f);
    Hsv2Rgb(&s.r, &s.g, &s.b, 0.6f * 360.0f, 0.4f, 0.7f);
    // Grid colours are looked up exactly; a channel above 1 is toned as 1 and keeps its excess.
    const PixelRGB<float> grid{16 / 32.0f, 8 / 32.0f, 24 / 32.0f}, bright{1.0f, 4 / 32.0f, 0.0f};
    const auto out = run(effect, workingRow({grid, {1.5f, 4 / 32.0f, 0.0f}}));
    const PixelRGB<float> t = SplitToningEffect::tone(grid, h, s, 0.2f);
    expectNear(out->data()[0], {grid.r + 0.5f * (t.r - grid.r), grid.g + 0.5f * (t.g - grid.g), grid.b + 0.5f * (t.b - grid.b)},
               1e-5f);
    const PixelRGB<float> tb = SplitToningEffect::tone(bright, h, s, 0.2f);
    // The red of 1.5 is toned as 1 and mixed in by half, 1 + 0.5 * (tb.r - 1), and then gets its
    // excess of 0.5 back.
    EXPECT_NEAR(out->data()[1].r, 1.5f + 0.5f * (tb.r - 1.0f), 1e-5f);
    EXPECT_NEAR(tb.r, 1.0f, 1e-6f);  // soft light leaves 1 where it is
    // The split moves with the balance: dark colours lean to the shadow tone, bright to the highlight.
    const PixelRGB<float> dark = SplitToningEffect::tone({0.1f, 0.1f, 0.1f}, h, s, 0.0f);
    const PixelRGB<float> light = SplitToningEffect::tone({0.9f, 0.9f, 0.9f}, h, s, 0.0f);
    EXPECT_GT(dark.b, dark.r);
    EXPECT_GT(light.r, light.b);
}

TEST(SplitToningEffect, TableRebuildsOnlyForColoursAndBalance) {
    SplitToningEffect effect;
    const auto in = scene({8, 8});
    run(effect, in);
    run(effect, in);
    EXPECT_EQ(effect.tableRefills(), 1u);
    // The amount is mixed in after the table lookup, so changing it must not cause a refill.
    setValue(effect, "Amount", 30);
    run(effect, in);
    EXPECT_EQ(effect.tableRefills(), 1u);
    setValue(effect, "ShadowsHue", 90);
    run(effect, in);
    run(effect, in);
    EXPECT_EQ(effect.tableRefills(), 2u);
    setValue(effect, "Balance", -10);
    // A picture without pixels still refills the table for the new balance.
    run(effect, std::make_shared<ImageData>(Size{0, 0}, ImageDataColorProfileType_KelvraRGB));
    EXPECT_EQ(effect.tableRefills(), 3u);

    // Hue 360 is hue 0.
    SplitToningEffect zero, full;
    // Relies on the highlight hue being 0 by default, as the first effect never sets it.
    for (SplitToningEffect* e : {&zero, &full}) setValue(*e, "HighlightsSaturation", 70);
    setValue(full, "HighlightsHue", 360);
    EXPECT_LT(maxAbsDiff(*run(zero, in), *run(full, in)), 1e-6f);
}

// A frame of the reference size, shown from (rx, ry) over (rw, rh).
std::shared_ptr<EffectAdditionalSettings> frame(Size reference, RectF shown, Rect crop = {}) {
    auto t = std::make_shared<ImageTransformSettings>();
    t->size = reference;
    t->roi = shown;
    t->crop.rect = crop;
    auto settings = std::make_shared<EffectAdditionalSettings>();
    settings->transformSettings = t;
    return settings;
}

// The expected tone is an HSV colour read as sRGB and then converted to ProPhoto RGB; comparing
// the picture with the unconverted colour would not match.
PixelRGB<float> toneColour(float hue, float saturation, float value) {
    PixelRGB<float> c, w;
    Hsv2Rgb(&c.r, &c.g, &c.b, hue, saturation, value);
    sRgb2ProPhotoRgb(&w.r, &w.g, &w.b, c.r, c.g, c.b);
    return w;
}

// Leaves 0 and 1 fixed, and c = 0.5 returns x unchanged. A lower c darkens and a higher one
// brightens: 0.4 becomes 0.304 for c = 0.3 and 0.496 for c = 0.7.
float softLight(float x, float c) { return ((1 - 2 * c) * x + 2 * c) * x; }

TEST(BiColorEffect, TopAndBottomColoursAroundABand) {
    const PixelRGB<float> grey{0.4f, 0.4f, 0.4f};
    const auto in = std::make_shared<ImageData>(Size{10, 100}, grey, ImageDataColorProfileType_KelvraRGB);
    BiColorEffect effect;
    setValue(effect, "Amount", 50);  // one full pass
    setValue(effect, "Blend", 0);    // a band of 8% of the height
    effect.setAdditionalSettings(frame({10, 100}, {0, 0, 10, 100}));
    const auto out = run(effect, in);
    // The hues 250 and 40 with saturation and value 0.5 are the effect's default colours, since
    // the test sets none.
    const PixelRGB<float> top = toneColour(250, 0.5f, 0.5f), bottom = toneColour(40, 0.5f, 0.5f);
    const PixelRGB<float> wantTop{softLight(0.4f, top.r), softLight(0.4f, top.g), softLight(0.4f, top.b)};
    const PixelRGB<float> wantBottom{softLight(0.4f, bottom.r), softLight(0.4f, bottom.g), softLight(0.4f, bottom.b)};
    // The band covers 8 of the 100 rows, from about 46 to 54, so rows 45 and 55 are the nearest
    // ones checked that show a pure colour.
    for (int y : {0, 20, 45}) expectNear(out->at(3, y), wantTop, 1e-6f, "top");
    for (int y : {55, 80, 99}) expectNear(out->at(3, y), wantBottom, 1e-6f, "bottom");
    const PixelRGB<float> mid = out->at(3, 50);  // halfway through the band
    // Soft light with the mean of both colours: c is (top + bottom) / 2, so 2 * c is simply their
    // sum.
    EXPECT_NEAR(mid.r, 0.4f * ((1 - 2 * (top.r + bottom.r) / 2) * 0.4f + (top.r + bottom.r)), 1e-5f);

    // Turned by 180 degrees the colours change sides; without a frame all is top colour.
    setValue(effect, "Rotation", 180);
    const auto turned = run(effect, in);
    expectNear(turned->at(3, 10), wantBottom, 1e-5f, "turned top");
    expectNear(turned->at(3, 90), wantTop, 1e-5f, "turned bottom");
    BiColorEffect bare;
    setValue(bare, "Amount", 50);
    const auto noFrame = run(bare, in);
    expectNear(noFrame->at(3, 99), wantTop, 1e-6f, "no frame");

    // Amount 0 is the input exactly; 100 tones twice.
    BiColorEffect off, twice;
    setValue(twice, "Amount", 100);
    twice.setAdditionalSettings(frame({10, 100}, {0, 0, 10, 100}));
    EXPECT_TRUE(sameBytes(*run(off, in), *in));
    // The second pass starts from the result of the first, not from the input.
    const float once = wantTop.g;
    EXPECT_NEAR(run(twice, in)->at(3, 0).g, softLight(once, top.g), 1e-6f);
}

TEST(BiColorEffect, PreviewOfPartOfTheFramePlacesTheBandAsTheRender) {
    const PixelRGB<float> grey{0.5f, 0.3f, 0.7f};
    BiColorEffect effect;
    setValue(effect, "Amount", 70);
    setValue(effect, "Rotation", 30);
    setValue(effect, "Blend", 60);
    setValue(effect, "HorizontalShift", 65);
    const Size reference{200, 100};
    effect.setAdditionalSettings(frame(reference, {0, 0, 200, 100}));
    const auto full = run(effect, std::make_shared<ImageData>(reference, grey, ImageDataColorProfileType_KelvraRGB));
    // The right half at half resolution.
    effect.setAdditionalSettings(frame(reference, {100, 0, 100, 100}));
    const auto preview = run(effect, std::make_shared<ImageData>(Size{50, 50}, grey, ImageDataColorProfileType_KelvraRGB));
    bool varies = false;
    for (int j = 0; j < 50; ++j)
        for (int i = 0; i < 50; ++i) {
            // The shown part starts at column 100 and has twice the preview's resolution, so
            // preview pixel (i, j) stands for frame pixel (100 + 2i, 2j). The floats must be
            // equal, so both renders have to arrive at the same position.
            const PixelRGB<float> p = preview->at(i, j), f = full->at(100 + 2 * i, 2 * j);
            ASSERT_EQ(p.r, f.r) << i << "," << j;
            ASSERT_EQ(p.b, f.b) << i << "," << j;
            // Without this a render of one flat colour would pass the comparison.
            varies = varies || p.r != preview->at(0, 0).r;
        }
    EXPECT_TRUE(varies);

    // With a crop the centre is measured in the crop's size.
    BiColorEffect cropped;
    setValue(cropped, "Amount", 50);
    setValue(cropped, "Blend", 0);
    cropped.setAdditionalSettings(frame({10, 400}, {0, 0, 10, 100}, {0, 0, 10, 100}));
    const auto c = run(cropped, std::make_shared<ImageData>(Size{10, 100}, grey, ImageDataColorProfileType_KelvraRGB));
    // Measured in the crop, the centre is at row 50 and the two rows lie on opposite sides.
    // Measured in the 400-row reference it would be at row 200, both rows would be top colour and
    // the values equal.
    EXPECT_NE(c->at(0, 10).r, c->at(0, 90).r);
}

TEST(ToningEffects, FactoryMakesThem) {
    EXPECT_TRUE(dynamic_cast<SplitToningEffect*>(EffectFactory::instance().makeEffectWithID("VEXASplitToningEffect", nullptr).get()));
    EXPECT_TRUE(dynamic_cast<BiColorEffect*>(EffectFactory::instance().makeEffectWithID("VEXABiColorEffect", nullptr).get()));
}

}  // namespace
