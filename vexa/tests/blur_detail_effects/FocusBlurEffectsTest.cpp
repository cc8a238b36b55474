/*
 * Runs the gradient, fast focus and zoom blurs on noise and flat grey pictures and checks which
 * pixels have to stay exact and which have to change. Effects are made directly or by id through
 * the factory, given parameters by name, then passed to a helper that calls processImage with a
 * fresh output of the input's size. The input picture is never the output, so it stays available
 * for the comparison afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <vexa/blur_detail_effects/FocusBlurFastEffect.h>
#include <vexa/blur_detail_effects/GradientBlurEffect.h>
#include <vexa/effects/EffectFactory.h>

#include "BlurTestSupport.h"
#include "support/EffectParameters.h"

namespace {

using vexa::PixelRGB;
using namespace vxtest;

// ASSERT_TRUE needs a void function, and on failure it returns from this helper only. After a
// misspelt parameter name the calling test still runs on, with that setting unchanged.
void setValue(vexa::Effect& e, const char* name, float v) { ASSERT_TRUE(vxtest::setValue(e, name, v)) << name; }

std::shared_ptr<ImageData> run(vexa::Effect& e, std::shared_ptr<ImageData> in) {
    vexa::EffectCallContext ctx;
    ctx.input = in;
    ctx.output = std::make_shared<ImageData>(in->size(), vexa::ImageDataColorProfileType_sRGB);
    EXPECT_TRUE(e.processImage(ctx));
    return ctx.output;
}

std::shared_ptr<vexa::Effect> make(const char* id) {
    return vexa::EffectFactory::instance().makeEffectWithID(id, nullptr);
}

TEST(FocusBlurEffects, ZeroAmountOrOpacityIsAnExactCopy) {
    auto in = noiseImage(90, 60);
    for (const char* id : {"VEXAGradientBlurEffect", "VEXAFocusBlurFastEffect"}) {
        // No parameter is set here, so the defaults themselves have to copy the input. The second
        // effect gets Amount 80, so that only Opacity 0 can be what makes it a copy.
        auto defaults = make(id);
        ASSERT_NE(defaults, nullptr) << id;
        EXPECT_EQ(maxDiff(run(*defaults, in)->data(), in->data(), size_t(in->area())), 0.0f) << id;
        auto clear = make(id);
        setValue(*clear, "Amount", 80);
        setValue(*clear, "Opacity", 0);
        EXPECT_EQ(maxDiff(run(*clear, in)->data(), in->data(), size_t(in->area())), 0.0f) << id;
    }
}

// Rows (or columns) through the centre are the sharp band: they keep the input exactly.
TEST(GradientBlurEffect, AngleChoosesTheBand) {
    // The centre is (w - 1) / 2 and (h - 1) / 2 in whole numbers: 119 / 2 = 59 and 89 / 2 = 44. At
    // even sizes this picks the lower of the two middle lines.
    const int w = 120, h = 90, cx = 59, cy = 44;
    auto in = noiseImage(w, h);
    for (float angle : {0.0f, 180.0f, 90.0f}) {
        vexa::GradientBlurEffect e;
        setValue(e, "Amount", 100);
        setValue(e, "Angle", angle);
        auto out = run(e, in);
        const bool vertical = angle == 90.0f;
        for (int k = 0; k < (vertical ? h : w); ++k) {
            const int x = vertical ? cx : k, y = vertical ? k : cy;
            ASSERT_EQ(out->at(x, y), in->at(x, y)) << angle << " at " << x << "," << y;
        }
        // Far from the band: blurred.
        EXPECT_NE(vertical ? out->at(0, cy) : out->at(cx, 0), vertical ? in->at(0, cy) : in->at(cx, 0)) << angle;
    }
}

// The handles are the canvas's overlays: on a flat grey picture large enough for the old
// position squares, no pixel stands out from its neighbourhood, whatever the blur does.
TEST(FocusBlurEffects, NoHandleMarksInThePicture) {
    const int side = 800;
    const float grey = 0.2f;
    auto in = std::make_shared<ImageData>(vexa::Size{side, side}, PixelRGB<float>{grey, grey, grey},
                                          vexa::ImageDataColorProfileType_sRGB);
    struct Case { const char* id; const char* difference; float minimum; } cases[] = {
        {"VEXAGradientBlurEffect", "Width difference", 0}, {"VEXAFocusBlurFastEffect", "Radius difference", 20},
        {"VEXAZoomBlurEffect", nullptr, 0}};
    for (const Case& c : cases) {
        auto e = make(c.id);
        ASSERT_NE(e, nullptr) << c.id;
        setValue(*e, "Amount", 50);
        // The zoom blur has no such parameter in the table, and its null name skips the call.
        if (c.difference) setValue(*e, c.difference, c.minimum);
        auto out = run(*e, in);
        EXPECT_EQ(countWhite(*out), 0) << c.id;
        // A flat picture blurs to itself: every pixel equals the input.
        float worst = 0.0f;
        for (int64_t k = 0; k < out->area(); ++k) {
            const PixelRGB<float> v = out->data()[k];
            worst = std::max({worst, std::fabs(v.r - grey), std::fabs(v.g - grey), std::fabs(v.b - grey)});
        }
        EXPECT_LT(worst, 1e-4f) << c.id;
    }
}

TEST(FocusBlurFastEffect, TheDiscStaysSharpAndFadeDarkensOutside) {
    const int w = 160, h = 120;
    auto in = std::make_shared<ImageData>(vexa::Size{w, h}, PixelRGB<float>{0.5f, 0.5f, 0.5f},
                                          vexa::ImageDataColorProfileType_sRGB);
    vexa::FocusBlurFastEffect e;
    setValue(e, "Amount", 100);
    setValue(e, "Fade", 100);
    auto out = run(e, in);
    EXPECT_EQ(out->at(w / 2, h / 2), in->at(w / 2, h / 2));
    // A blur alone would leave flat 0.5 at 0.5, so a corner below 0.45 can only come from Fade.
    EXPECT_LT(out->at(0, 0).r, 0.45f);
}

}  // namespace
