/*
 * Checks five blur and softening effects, then creates twelve effects by id through the factory.
 * Size rules are tested directly on static functions with plain numbers, and the pictures are
 * compared with a slow reference, with a direct call of the guided filter, or with a mix of two
 * renders. Several tests pass a small input as a region of a larger picture, because radii follow
 * the picture's size and not only the pixels at hand. Neutral settings are expected to return the
 * input byte for byte.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <vexa/blur_detail_effects/BlurEffect.h>
#include <vexa/blur_detail_effects/GaussianBlurEffect.h>
#include <vexa/blur_detail_effects/ImageSoftenerEffect.h>
#include <vexa/blur_detail_effects/SmartBlurEffect.h>
#include <vexa/blur_detail_effects/SmoothAreaEffect.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/imaging/GuidedFilter.h>

#include "LookTestSupport.h"

namespace {

using namespace looktest;

// Mean over the side x side box anchored at (side - 1) / 2, edges replicated, in double.
ImageDataPtr directBoxMean(const ImageData& in, int side) {
    auto out = std::make_shared<ImageData>(in.size(), ImageDataColorProfileType_sRGB);
    // An even side has no centre pixel, so the box reaches one further to the right and down: side
    // 8 gives lo = 3 and offsets -3 to 4.
    const int w = in.width(), h = in.height(), lo = (side - 1) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s[3] = {0, 0, 0};
            for (int j = -lo; j < side - lo; ++j)
                for (int i = -lo; i < side - lo; ++i) {
                    // Clamping the coordinates repeats the border pixel, so the divisor stays side
                    // x side at the edges as well.
                    const auto& p = in.at(std::clamp(x + i, 0, w - 1), std::clamp(y + j, 0, h - 1));
                    s[0] += p.r;
                    s[1] += p.g;
                    s[2] += p.b;
                }
            const double n = double(side) * side;
            out->at(x, y) = {float(s[0] / n), float(s[1] / n), float(s[2] / n)};
        }
    return out;
}

TEST(SimpleBlurEffect, QuarterPreviewUsesAnEightPixelBoxWithReplicatedEdges) {
    EXPECT_EQ(BlurEffect::boxSize(1500, 6000, 35.0f), 8);  // 8.75 truncated
    // 1 x 100 / 6000 is about 0.017, which would truncate to an empty box.
    EXPECT_EQ(BlurEffect::boxSize(100, 6000, 1.0f), 1);    // never below one pixel
    EXPECT_EQ(BlurEffect::boxSize(6000, 6000, 35.0f), 35);

    BlurEffect effect;
    EXPECT_FALSE(effect.processesWithOpenCL());
    const auto input = noiseImage(40, 30);
    // The 40 pixel input stands for a picture 160 wide, a quarter as in the first size check, so
    // the default radius gives the 8 pixel box.
    EffectCallContext ctx = regionCall(input, input->rect(), {160, 120});
    ASSERT_TRUE(effect.processImage(ctx));
    EXPECT_LE(maxAbsDiff(*ctx.output, *directBoxMean(*input, 8)), 2e-6f);

    // "blurType" is stored only.
    setValue(effect, "blurType", 3);
    EffectCallContext again = regionCall(input, input->rect(), {160, 120});
    ASSERT_TRUE(effect.processImage(again));
    EXPECT_TRUE(sameBytes(*again.output, *ctx.output));

    // A region narrower than the picture scales by the picture's width, not the region's.
    EffectCallContext part = regionCall(input, {40, 0, 40, 30}, {160, 120});
    ASSERT_TRUE(effect.processImage(part));
    EXPECT_TRUE(sameBytes(*part.output, *ctx.output));

    setValue(effect, "radius", 1);
    // A radius of 1 makes a one pixel box, whose mean is the pixel itself, hence the tolerance of
    // zero.
    EXPECT_LE(maxAbsDiff(*run(effect, input), *input), 0.0f);
}

TEST(SimpleBlurEffect, AFailedFilterWritesItsMessageAndFails) {
    BlurEffect effect;
    EffectCallContext ctx;
    // Empty images make the filter fail, which has to end in a false result and not in an
    // exception leaving the call.
    ctx.input = std::make_shared<ImageData>(Size{0, 0}, ImageDataColorProfileType_sRGB);
    ctx.output = std::make_shared<ImageData>(Size{0, 0}, ImageDataColorProfileType_sRGB);
    const auto [ok, err] = runCapturingErrors(effect, ctx);
    EXPECT_FALSE(ok);
    // The text is compared as a whole, signature included, so renaming the method or its parameter
    // type changes what is expected here.
    EXPECT_EQ(err, "virtual bool vexa::BlurEffect::processImage(vexa::EffectCallContext &) Incorrect blur settings!\n");
}

// One planning case: the input, its region and picture with the Amount, then the expected plan.
// The kernel is 2k + 1 wide, and an empty reduced size with a reduced kernel of 0 means the blur
// runs at full size.
struct GaussianCase {
    const char* name;
    Size input;
    Rect rect;
    Size picture;
    float amount;
    int k, kernel;
    Size reduced;
    int reducedKernel;
};

// The expected numbers fit sigma = a x short side of the picture / 1080 and k = 4 x sigma,
// truncated. Amount 36 gives a = 7.52 and k = 30, the last direct case; Amount 37.5 gives a =
// 7.8125, 4 x 7.8125 = 31.25 and k = 31, which is reduced. In the thin case k still comes from the
// 1080 of the picture, but a width of 2 divided by 3 would leave no pixels.
const GaussianCase kGaussianCases[] = {
    {"WholePreview", {1500, 1000}, {0, 0, 1500, 1000}, {1500, 1000}, 20, 16, 33, {}, 0},
    {"FullResolution", {6000, 4000}, {0, 0, 6000, 4000}, {6000, 4000}, 20, 65, 131, {1000, 666}, 21},
    {"ThirtyStaysDirect", {1920, 1080}, {0, 0, 1920, 1080}, {1920, 1080}, 36.0f, 30, 61, {}, 0},
    {"ThirtyOneIsReducedByThree", {1920, 1080}, {0, 0, 1920, 1080}, {1920, 1080}, 37.5f, 31, 63, {640, 360}, 21},
    // Thinner than the reduction: blurred at full size.
    {"ThinRegionStaysFullSize", {2, 100}, {0, 0, 2, 100}, {1920, 1080}, 37.5f, 31, 63, {}, 0},
};

TEST(GaussianBlurEffect, PlansFollowTheShortSideAndReduceLargeKernels) {
    for (const GaussianCase& c : kGaussianCases) {
        const float a = 0.5f + 0.195f * c.amount;
        const auto p = GaussianBlurEffect::plan(c.input, c.rect, c.picture, a);
        EXPECT_EQ(p.k, c.k) << c.name;
        EXPECT_EQ(p.kernel, c.kernel) << c.name;
        EXPECT_EQ(p.reduced, c.reduced) << c.name;
        EXPECT_EQ(p.reducedKernel, c.reducedKernel) << c.name;
    }
    const auto full = GaussianBlurEffect::plan({6000, 4000}, {0, 0, 6000, 4000}, {6000, 4000}, 4.4f);
    // 4.4 x 4000 / 1080 = 16.296. The image shrinks by 6, from 6000 to 1000, so sigma shrinks
    // alike to 2.716.
    EXPECT_NEAR(full.sigma, 16.296f, 1e-3f);
    EXPECT_NEAR(full.reducedSigma, 2.716f, 1e-3f);
}

TEST(GaussianBlurEffect, OpacityMixesAndTheNeutralSettingsCopy) {
    const auto input = wideRange({48, 32});
    GaussianBlurEffect effect;
    EXPECT_TRUE(sameBytes(*run(effect, input), *input));  // Opacity 0
    setValue(effect, "Opacity", 50);
    setValue(effect, "Amount", 0);
    // Amount 0 counts as neutral even though Opacity would mix in half of a blur.
    EXPECT_TRUE(sameBytes(*runOnPicture(effect, input, {960, 640}), *input));
    setValue(effect, "Amount", 60);
    const auto half = runOnPicture(effect, input, {960, 640});
    setValue(effect, "Opacity", 100);
    const auto blur = runOnPicture(effect, input, {960, 640});
    // Without a clear difference between blur and input, the mixing check below would pass for any
    // opacity.
    EXPECT_GT(maxAbsDiff(*blur, *input), 0.1f);
    float worst = 0.0f;
    for (int64_t i = 0; i < input->area(); ++i) {
        const auto &b = blur->data()[i], &in = input->data()[i], &m = half->data()[i];
        // The input runs below 0 and above 1, so clamping the mix would show up here.
        worst = std::max(worst, std::fabs(m.r - 0.5f * (b.r + in.r)));
    }
    EXPECT_LE(worst, 1e-5f);
}

TEST(GaussianBlurEffect, ReducedAndThinRoadsKeepAFlatPictureFlat) {
    GaussianBlurEffect effect;
    setValue(effect, "Opacity", 100);
    setValue(effect, "Amount", 100);
    // The first size is large enough to be reduced; the second is only 2 wide and has to be
    // blurred at full size.
    for (Size size : {Size{64, 48}, Size{2, 90}}) {
        const auto flat = filled(size, {0.25f, 0.5f, 0.75f});
        // A small region of a large picture: k far above 31.
        EffectCallContext ctx = regionCall(flat, {0, 0, size.width, size.height}, {4000, 3000});
        ASSERT_TRUE(effect.processImage(ctx));
        // A flat picture stays flat only if the weights sum to 1, also at the borders and after
        // scaling down and up again.
        EXPECT_LE(maxAbsDiff(*ctx.output, *flat), 1e-5f) << size.width;
    }
}

TEST(SmartBlurEffect, RadiiFollowThePictureWidth) {
    // The radii stay fractional and are truncated here only for comparison. A quarter of the width
    // gives a quarter of the radius: about 122 becomes about 30.
    const auto full = SmartBlurEffect::radii(6000.0f, 1.0f);
    EXPECT_EQ(int(full[0]), 5);
    EXPECT_EQ(int(full[1]), 14);
    EXPECT_EQ(int(full[2]), 122);
    const auto preview = SmartBlurEffect::radii(1500.0f, 1.0f);
    EXPECT_EQ(int(preview[0]), 1);
    EXPECT_EQ(int(preview[1]), 3);
    EXPECT_EQ(int(preview[2]), 30);
    // A zoomed-in region of the preview: the same radii relative to the picture.
    const auto zoomed = SmartBlurEffect::radii(1500.0f, 4.0f);
    // 1500 x 4 = 6000, so the result equals that of the full-size picture.
    EXPECT_EQ(int(zoomed[2]), 122);
}

TEST(SmartBlurEffect, AmountAndFilterSwitchesDecideTheMix) {
    const auto input = noiseImage(64, 48);
    SmartBlurEffect effect;
    EXPECT_TRUE(sameBytes(*runScaled(effect, input, 20), *input));  // Amount 0
    setValue(effect, "Amount", 100);
    // Amount is at its full value here, so only the missing pass can explain an unchanged picture.
    setValue(effect, "Smooth", 0);
    EXPECT_TRUE(sameBytes(*runScaled(effect, input, 20), *input));  // no pass at all
    setValue(effect, "Smooth", 200);
    setValue(effect, "Boost", 100);
    const auto smoothed = runScaled(effect, input, 20);
    EXPECT_GT(maxAbsDiff(*smoothed, *input), 0.05f);
    setValue(effect, "Amount", 50);
    const auto half = runScaled(effect, input, 20);
    EXPECT_NEAR(half->data()[100].g, 0.5f * (smoothed->data()[100].g + input->data()[100].g), 1e-5f);
}

TEST(ImageSoftenerEffect, RadiusFollowsTheShortSideAndAmountHundredIsTheFilter) {
    // 27.5 x 4000 / 1080 is 101.85, yet the radius expected is 100. The next two follow the
    // formula truncated: 25.46 gives 25 and 4.63 gives 4.
    EXPECT_EQ(ImageSoftenerEffect::filterRadius(27.5f, 4000), 100);
    EXPECT_EQ(ImageSoftenerEffect::filterRadius(27.5f, 1000), 25);
    EXPECT_EQ(ImageSoftenerEffect::filterRadius(5.0f, 1000), 4);

    const auto input = noiseImage(60, 40);
    ImageSoftenerEffect effect;
    EXPECT_TRUE(sameBytes(*run(effect, input), *input));
    setValue(effect, "Amount", 100);
    setValue(effect, "Radius", 100);  // rr 50: 50 x 40 / 1080 = 1.85, radius 1
    setValue(effect, "Epsilon", 50);  // eps 0.16
    const auto out = run(effect, input);
    ImageData expected(input->size(), ImageDataColorProfileType_sRGB);
    zaze_guided_filter_rgb(&input->data()->r, &expected.data()->r, 60, 40, 1.0f, 0.16f);
    // Compared byte for byte: at Amount 100 no trace of the input may be mixed back in.
    EXPECT_TRUE(sameBytes(*out, expected));
}

TEST(SmoothAreaEffect, OnlyLargeUniformAreasAreSoftened) {
    SmoothAreaEffect effect;
    // Texture everywhere: no run of equal luminance, one leftover piece above 2000 pixels.
    const auto noise = noiseImage(100, 60);
    EXPECT_TRUE(sameBytes(*run(effect, noise), *noise));

    // A flat left part of 120 x 100 beside a steep ramp, strongly softened so the ramp reaches
    // into the flat part; Area 100 lets the softened flat part group despite rounding.
    auto input = std::make_shared<ImageData>(Size{180, 100}, ImageDataColorProfileType_sRGB);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 180; ++x) {
            // The ramp climbs from 0.41 at x = 120 to 1.0 at x = 179, so no value leaves the range
            // from 0 to 1.
            const float v = x < 120 ? 0.4f : 0.4f + 0.01f * float(x - 119);
            input->at(x, y) = {v, v, v};
        }
    setValue(effect, "Strength", 100);
    setValue(effect, "Area", 100);
    const auto out = run(effect, input);
    ImageData softened(input->size(), ImageDataColorProfileType_sRGB);
    zaze_guided_filter_rgb_fast(&input->data()->r, &softened.data()->r, 180, 100, 21.196802f * 3.0f,
                                0.020799998f * 3.0f);
    int differing = 0;
    // The window lies inside the flat part, away from the image borders. Its last column, x = 84,
    // is 36 pixels from the ramp, within the filter radius of about 63.6.
    for (int y = 30; y < 70; ++y)
        for (int x = 40; x < 85; ++x) {
            const auto &in = input->at(x, y), &s = softened.at(x, y), &o = out->at(x, y);
            // Grouped pixels take 30 % of the input and 70 % of the softened picture: 0.4 and 0.42
            // give 0.12 + 0.294 = 0.414.
            EXPECT_NEAR(o.r, std::clamp(0.3f * in.r + 0.7f * s.r, 0.0f, 1.0f), 1e-4f) << x << "," << y;
            differing += std::fabs(o.r - in.r) > 1e-4f;
        }
    // If the softened picture equalled the input here, the loop would also pass for an effect that
    // did nothing.
    EXPECT_GT(differing, 0);
    // The texture far from the flat part keeps its values.
    EXPECT_EQ(out->at(175, 50), input->at(175, 50));
}

TEST(BlurAndLookEffects, TheFactoryMakesEachOfTheTwelve) {
    const char* const ids[] = {"VEXASimpleBlurEffect",    "VEXAGaussianBlurEffect",  "VEXASmartBlurEffect",
                               "VEXAImageSoftenerEffect", "VEXASmoothAreaEffect",    "VEXAFocusBlurDevEffect",
                               "VEXAMotionBlurEffect",    "VEXAOrtonFilterEffect",   "VEXASoftFocusFilterEffect",
                               "VEXAGlowEffect",          "VEXAFogFilterEffect",     "VEXADepthEffect"};
    const auto input = textured({40, 30}, 0.0f, 1.0f);
    for (const char* id : ids) {
        const auto effect = EffectFactory::instance().makeEffectWithID(id, nullptr);
        ASSERT_TRUE(effect) << id;
        EXPECT_EQ(effect->id(), id);
        effect->setParametersTest(3);
        setValue(*effect, "Shadows Repair", 60);  // the depth look's maps take part
        const auto out = render(*effect, input, copyOf(input), true, false, 8);
        ASSERT_TRUE(out) << id;
        EXPECT_EQ(out->size(), input->size()) << id;
        // A NaN would spread unnoticed through later arithmetic, so the loop stops at the first
        // value that is not finite.
        for (int64_t i = 0; i < out->area(); ++i) ASSERT_TRUE(std::isfinite(out->data()[i].g)) << id;

        // In place, without a layer input: the same picture as into an image of its own.
        const auto apart = render(*effect, input, nullptr, false, false, 8);
        // The effect overwrites this copy; the shared input has to stay intact for the ids that
        // follow.
        const auto same = copyOf(input);
        EffectCallContext ctx = contextCall(*effect, same, nullptr, false, false, 8);
        ctx.output = same;
        ASSERT_TRUE(effect->processImage(ctx)) << id;
        EXPECT_TRUE(sameBytes(*ctx.output, *apart)) << id;
    }
}

}  // namespace
