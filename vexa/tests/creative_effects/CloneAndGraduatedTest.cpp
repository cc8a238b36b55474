/*
 * Tests the clone stamp and the graduated filter on small generated pictures. The helpers clone
 * and graduate each set up an effect and a context, run it once and hand back the result. Clone
 * results are compared with pixels of the source picture, which comes from the context's image and
 * not from its input. Graduated results are compared row by row with apply_exposure at the factor
 * expected there.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CreativeTestSupport.h"

#include <vexa/creative_effects/CloneAndStampEffect.h>
#include <vexa/creative_effects/ToolGraduatedNaturalDensityEffect.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/Exposure.h>

using namespace vexa;
using namespace vxtest;

namespace {

// Compares without tolerance, for pixels that must be copied and not recomputed.
void expectPixel(const PixelRGB<float>& a, const PixelRGB<float>& b) {
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.g, b.g);
    EXPECT_EQ(a.b, b.b);
}

// The clone of a picture of `full` into an output of `out` showing `region`; the input holds
// something else entirely.
ImageDataPtr clone(const std::map<std::string, float>& values, const ImageDataPtr& full, Size out, Rect region) {
    CloneAndStampEffect e;
    setValues(e, values);
    EffectCallContext ctx;
    // The input is filled with 7 and the output with 9, values that ramp never produces. A pixel
    // taken from the wrong picture, or never written, therefore shows up in any comparison.
    ctx.input = std::make_shared<ImageData>(out, PixelRGB<float>{7, 7, 7}, ImageDataColorProfileType_KelvraRGB);
    ctx.output = std::make_shared<ImageData>(out, PixelRGB<float>{9, 9, 9}, ImageDataColorProfileType_KelvraRGB);
    ctx.roi = region;
    ctx.image = imageOf(full);
    EXPECT_TRUE(e.processImage(ctx));
    return ctx.output;
}

TEST(CloneAndStamp, ZeroShiftIsTheSourceBitForBit) {
    const ImageDataPtr full = picture(80, 50, ramp);
    // Only the difference between the two points matters: 40 against 40 is no shift, wherever the
    // points lie.
    const ImageDataPtr same = clone({{"cpx", 40}, {"cpy", 40}, {"spx", 40}, {"spy", 40}}, full, {80, 50}, {0, 0, 80, 50});
    EXPECT_TRUE(samePixels(*same, *full));
    // A half-scale render of the right half takes every second pixel of it.
    const ImageDataPtr half = clone({}, full, {20, 25}, {40, 0, 40, 50});
    // Output pixel (3, 4) is expected to be source pixel (46, 8): 40 + 2 * 3 across and 2 * 4
    // down.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 20; ++x) expectPixel(half->at(x, y), full->at(40 + 2 * x, 2 * y));
}

TEST(CloneAndStamp, WholePixelShiftMovesPixelsExactly) {
    // 3 and 2 pixels on 100 x 50: 3 % and 4 %, neither exact in binary.
    const ImageDataPtr full = picture(100, 50, ramp);
    // The shift is sp minus cp, in percent of the width and of the height: 13 - 10 gives 3 pixels
    // of 100, 24 - 20 gives 2 of 50. Output (10, 5) thus shows source (7, 3). Since the comparison
    // is exact, a computed shift a hair off 3 must not blend neighbours.
    const ImageDataPtr out = clone({{"cpx", 10}, {"cpy", 20}, {"spx", 13}, {"spy", 24}}, full, {100, 50}, {0, 0, 100, 50});
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            // The band the shift uncovers shows the unshifted picture.
            const bool shifted = x >= 3 && y >= 2;
            expectPixel(out->at(x, y), shifted ? full->at(x - 3, y - 2) : full->at(x, y));
        }
    // Half a pixel mixes the two neighbours.
    const ImageDataPtr half = clone({{"spx", 0.5f}}, full, {100, 50}, {0, 0, 100, 50});
    // 0.5 % of 100 is half a pixel. Red at columns 9 and 10 is 0.136 and 0.140, so the result is
    // about 0.138; blended values get a tolerance.
    EXPECT_NEAR(half->at(10, 5).r, 0.5f * (full->at(9, 5).r + full->at(10, 5).r), 1e-6f);
}

TEST(CloneAndStamp, DefaultsNeedNoProcessingAndNoSourceCopiesTheInput) {
    CloneAndStampEffect e;
    EXPECT_FALSE(e.isNeedProcessing());
    // No image is set in this context, so the effect has no source to clone from and has to
    // overwrite the 9s with the input.
    EffectCallContext ctx;
    ctx.input = picture(10, 8, ramp);
    ctx.output = std::make_shared<ImageData>(Size{10, 8}, PixelRGB<float>{9, 9, 9}, ImageDataColorProfileType_KelvraRGB);
    EXPECT_TRUE(e.processImage(ctx));
    EXPECT_TRUE(samePixels(*ctx.output, *ctx.input));
}

// Keeps the input beside the output, as the expected value of each pixel is computed from the
// input.
struct Graduated {
    ImageDataPtr input, output;
};

// An input of w x h showing `roi` of a canvas of `canvas`, optionally cropped.
Graduated graduate(const std::map<std::string, float>& values, int w, int h, Size canvas, RectF roi,
                   CropDescription crop = CropDescriptionNone, bool withSettings = true, float level = -1.0f) {
    ToolGraduatedNaturalDensityEffect e;
    setValues(e, values);
    // Without this block the effect knows neither canvas, region nor crop.
    if (withSettings) {
        auto ts = std::make_shared<ImageTransformSettings>();
        ts->size = canvas;
        ts->roi = roi;
        ts->crop = crop;
        e.setAdditionalSettings(std::make_shared<EffectAdditionalSettings>(EffectAdditionalSettings{ts, false}));
    }
    EffectCallContext ctx;
    // A level of zero or more gives a flat picture with red at that level, green at half and blue
    // at 1. The default of -1 selects the ramp.
    ctx.input = level >= 0 ? picture(w, h, [level](int, int) { return PixelRGB<float>{level, level * 0.5f, 1.0f}; })
                           : picture(w, h, ramp);
    ctx.output = std::make_shared<ImageData>(Size{w, h}, ImageDataColorProfileType_KelvraRGB);
    EXPECT_TRUE(e.processImage(ctx));
    // The const is cast away only to fit the struct's field; the tests just read from it.
    return {std::static_pointer_cast<ImageData>(std::const_pointer_cast<ImageData>(ctx.input)), ctx.output};
}

// Row c of the output has every channel at exposure k.
void expectRowAt(const Graduated& g, int c, float k) {
    // Every third column is enough, because the expected factor is the same along the whole row.
    for (int x = 0; x < g.input->width(); x += 3) {
        const PixelRGB<float> p = g.input->at(x, c), q = g.output->at(x, c);
        // Equality can be exact because the expected value comes from the same function with the
        // same arguments.
        ASSERT_EQ(q.r, apply_exposure(p.r, k, 0.9f, 0.5f)) << "row " << c;
        ASSERT_EQ(q.g, apply_exposure(p.g, k, 0.9f, 0.5f)) << "row " << c;
        ASSERT_EQ(q.b, apply_exposure(p.b, k, 0.9f, 0.5f)) << "row " << c;
    }
}

TEST(GraduatedFilter, NarrowBlendPutsTopAboveBottomBelowAndTheMeanOnThePivot) {
    // Canvas 1000 x 600 at a tenth: a row is 10 canvas pixels, the pivot is row 30, the band
    // reaches 0.05 x 600 = 30 pixels (3 rows) to either side.
    const Graduated g = graduate({{"Top", -100}, {"Bottom", 100}, {"Blend", 0}}, 100, 60, {1000, 600}, {0, 0, 1000, 600});
    // Top at -100 gives a factor of 0.88 and Bottom at 100 gives 1.18. Rows 26 and 34 lie four
    // rows from the pivot, one beyond the band, and so already show the pure factors.
    for (int c : {0, 26}) expectRowAt(g, c, 0.88f);
    for (int c : {34, 59}) expectRowAt(g, c, 1.18f);
    expectRowAt(g, 30, (0.88f + 1.18f) / 2);
    const Graduated turned =
        graduate({{"Top", -100}, {"Bottom", 100}, {"Blend", 0}, {"Rotation", 180}}, 100, 60, {1000, 600}, {0, 0, 1000, 600});
    // Half a turn swaps the sides: the first row now has the Bottom factor.
    expectRowAt(turned, 0, 1.18f);
    expectRowAt(turned, 59, 0.88f);
}

TEST(GraduatedFilter, CropMovesThePivotToTheCropsMiddle) {
    const CropDescription crop{0.0f, {200, 100, 400, 300}};
    const Graduated g = graduate({{"Top", 100}, {"Bottom", -100}, {"Blend", 0}}, 40, 30, {1000, 600}, {0, 0, 400, 300}, crop);
    // The crop is 300 high and shown in 30 rows, so its middle at 150 is row 15. The middle of the
    // canvas, at 300, would be 200 below the crop's top, on row 20.
    expectRowAt(g, 15, (1.18f + 0.88f) / 2);
    expectRowAt(g, 0, 1.18f);
    expectRowAt(g, 29, 0.88f);
}

TEST(GraduatedFilter, WithoutSettingsBottomAppliesEverywhere) {
    const Graduated g = graduate({{"Top", 100}, {"Bottom", -60}}, 30, 20, {}, {}, CropDescriptionNone, false);
    // Works out as 0.928. Top is set to 100 and must leave no trace in any row.
    const float kB = 1.0f - 0.0012f * 60.0f;
    for (int c = 0; c < 20; ++c) expectRowAt(g, c, kB);
}

TEST(GraduatedFilter, ThePartAboveOneIsKeptAndNeutralFactorsChangeNothing) {
    const Graduated bright = graduate({{"Top", -100}, {"Bottom", -100}}, 10, 10, {100, 100}, {0, 0, 100, 100},
                                      CropDescriptionNone, true, 1.6f);
    // Red is 1.6. The curve is applied to 1.0 only and the remaining 0.6 is added back unchanged,
    // so taking it off again leaves the curve's value.
    EXPECT_NEAR(bright.output->at(4, 4).r - 0.6f, apply_exposure(1.0f, 0.88f, 0.9f, 0.5f), 1e-6f);
    const Graduated neutral = graduate({}, 50, 40, {500, 400}, {0, 0, 500, 400});
    // Neutral means close to the input here, within 1e-3, and not equal bit for bit.
    for (int64_t i = 0; i < neutral.input->area(); ++i) ASSERT_NEAR(neutral.output->data()[i].g, neutral.input->data()[i].g, 1e-3f);
}

TEST(CreativeFactory, MakesTheFiveEffectsOfThisArea) {
    for (const char* id : {"VEXAGrainNewEffect", "VEXAGrainEffect", "VEXACloneAndStampEffect", "VEXATextureOverlayEffect",
                           "VEXAToolGraduatedNaturalDensityEffect"}) {
        const auto e = EffectFactory::instance().makeEffectWithID(id, nullptr);
        ASSERT_TRUE(e) << id;
        EXPECT_EQ(e->id(), id);
    }
}

}  // namespace
