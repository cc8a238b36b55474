/*
 * Checks the black and white adjustment, the clipping overlay and the colour inversion, mostly
 * with hand-picked pixels whose results can be worked out on paper. The adjustment is compared
 * with a direct call of the legacy clipping function, once with the median of the reference and
 * once with that of the input. The overlay runs with one buffer as both input and output.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/colour_effects/BlackAndWhiteOverlayPixelsEffect.h>
#include <vexa/colour_effects/BlackWhiteEffect.h>
#include <vexa/colour_effects/ColorsInversionEffect.h>
#include <vexa/imaging/LegacyTone.h>

#include "ColourTestSupport.h"

namespace {

using namespace colourtest;

TEST(BlackWhiteEffect, MedianOfTheLumaHistogram) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The median is a bin number divided by 256: a luma of 0.5 falls into bin 128 and gives 128 /
    // 256.
    EXPECT_FLOAT_EQ(BlackWhiteEffect::medianLuma(filled({8, 4}, {0.5f, 0.5f, 0.5f})->data(), 32), 0.5f);
    EXPECT_FLOAT_EQ(BlackWhiteEffect::medianLuma(nullptr, 0), 0.0f);
    // NaN and negative lumas count in bin 0, lumas of 1 and more in bin 255.
    const auto mixed = row({{nan, nan, nan}, {-1, -1, -1}, {nan, 0, 0}, {2, 2, 2}, {1, 1, 1}});
    // Three of the five pixels land in bin 0, the third because one NaN channel makes its whole
    // luma NaN, so the median is 0.
    EXPECT_FLOAT_EQ(BlackWhiteEffect::medianLuma(mixed->data(), 5), 0.0f);
    const auto bright = row({{nan, nan, nan}, {2, 2, 2}, {1, 1, 1}, {3, 3, 3}});
    // Here one pixel is in bin 0 and three are in bin 255, so the median moves to the top bin.
    EXPECT_FLOAT_EQ(BlackWhiteEffect::medianLuma(bright->data(), 4), 255.0f / 256.0f);
}

// The median comes from the reference image, the pixels from the input.
TEST(BlackWhiteEffect, AdjustsTheInputWithTheReferenceMedian) {
    const auto input = scene({32, 16});
    const auto reference = filled({8, 8}, {0.5f, 0.5f, 0.5f});
    BlackWhiteEffect effect;
    setValue(effect, "Whites", 60);
    setValue(effect, "Blacks", -30);
    EffectCallContext ctx = callFor(input);
    ctx.reference = reference;
    ASSERT_TRUE(effect.processImage(ctx));
    // The centre maps to 0.00001, so -30 and 60 land just beside -0.3 and 0.6.
    const float b = 0.00001f - 0.3f * 1.00001f, w = 0.00001f + 0.6f * 0.99999f;
    // b is about -0.299993 and w about 0.600004. want gets the result for the reference median,
    // own the one for the input's median.
    std::vector<PixelRGB<float>> want(size_t(input->area())), own(want.size());
    const float inputMedian = BlackWhiteEffect::medianLuma(input->data(), want.size());
    // If the input's median were also 0.5, both results would agree and the test couldn't show
    // which picture had been measured.
    ASSERT_NE(inputMedian, 0.5f);
    legacy::LGFX_BlackWhiteClipping(want.data(), input->data(), 32, 16, b, w, 0.5f, true);
    legacy::LGFX_BlackWhiteClipping(own.data(), input->data(), 32, 16, b, w, inputMedian, true);
    float fromReference = 0, fromInput = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        fromReference = std::max(fromReference, std::abs(ctx.output->data()[i].r - want[i].r));
        fromInput = std::max(fromInput, std::abs(ctx.output->data()[i].r - own[i].r));
    }
    EXPECT_LT(fromReference, 1e-5f);
    EXPECT_GT(fromInput, 1e-3f);
}

TEST(BlackAndWhiteOverlayPixelsEffect, MarksClippedChannelsInPlace) {
    const std::vector<PixelRGB<float>> in = {{0.0f, 0.01f, 0.5f}, {0.99f, 1.0f, 0.009f}, {1.2f, -0.1f, 0.995f}};
    // Each channel is judged alone: 0 marks it as clipped to black, 1 as not clipped. 0.009 and
    // -0.1 are marked, 0.01 is not.
    const std::vector<PixelRGB<float>> black = {{0, 1, 1}, {1, 1, 0}, {1, 0, 1}};
    // Here 1 is the mark: 0.995, 1 and 1.2 count as clipped to white, 0.99 does not.
    const std::vector<PixelRGB<float>> white = {{0, 0, 0}, {0, 1, 0}, {1, 0, 1}};
    for (const bool showBlack : {true, false}) {
        BlackAndWhiteOverlayPixelsEffect effect;
        EXPECT_TRUE(effect.getDefaultParameters().empty());
        effect.setShowBlackOverlayPixels(showBlack);
        // Made anew for each pass, because the effect overwrites it.
        auto buffer = row(in);
        EffectCallContext ctx;
        ctx.input = buffer;
        ctx.output = buffer;  // one buffer for both
        ctx.roi = buffer->rect();
        ASSERT_TRUE(effect.processImage(ctx));
        const auto& want = showBlack ? black : white;
        for (size_t i = 0; i < in.size(); ++i) {
            EXPECT_EQ(buffer->data()[i].r, want[i].r) << showBlack << " #" << i;
            EXPECT_EQ(buffer->data()[i].g, want[i].g) << showBlack << " #" << i;
            EXPECT_EQ(buffer->data()[i].b, want[i].b) << showBlack << " #" << i;
        }
    }
}

TEST(ColorsInversionEffect, NegativeHueTurnAndCopy) {
    const std::vector<PixelRGB<float>> in = {{1, 0, 0}, {0.3f, 0.3f, 0.3f}, {1.5f, -0.2f, 0.4f}, {0.2f, 0.6f, 0.4f}};
    ColorsInversionEffect negative;
    setValue(negative, "Switch", 1);
    const auto neg = run(negative, row(in));
    // 1 - 1.5 = -0.5 is raised to 0, whereas 1 - (-0.2) = 1.2 in the next check stays above 1: the
    // negative is limited at the bottom only.
    EXPECT_EQ(neg->data()[2].r, 0.0f);  // light above 1 has no negative but black
    EXPECT_FLOAT_EQ(neg->data()[2].g, 1.2f);

    ColorsInversionEffect hue;
    setValue(hue, "Switch", -1);
    const auto turned = run(hue, row(in));
    const auto cyan = turned->data()[0];
    EXPECT_NEAR(cyan.r, 0, 1e-6f);
    EXPECT_NEAR(cyan.g, 1, 1e-6f);
    EXPECT_NEAR(cyan.b, 1, 1e-6f);
    // A grey has no hue to turn and must come back exactly.
    EXPECT_EQ(turned->data()[1].r, 0.3f);
    EXPECT_EQ(turned->data()[1].b, 0.3f);
    // (0.2, 0.6, 0.4): hue 150 degrees turns to 330, lightness 0.4 kept.
    const auto t = turned->data()[3];
    // Half a turn at constant lightness replaces each channel v by max + min - v. Here the sum is
    // 0.6 + 0.2 = 0.8, which gives 0.6, 0.2 and 0.4.
    EXPECT_NEAR(t.r, 0.6f, 1e-5f);
    EXPECT_NEAR(t.g, 0.2f, 1e-5f);
    EXPECT_NEAR(t.b, 0.4f, 1e-5f);
    // HDR light turns at its largest channel's scale: (2.4, 0.6, 1.2) is (0.2, 0.6, 0.4) turned, twice.
    const auto bright = run(hue, row({{0.4f, 1.2f, 0.8f}, {2.4f, 0.6f, 1.2f}}));
    // The same rule at twice the scale: 1.2 + 0.4 = 1.6 turns (0.4, 1.2, 0.8) into (1.2, 0.4,
    // 0.8).
    EXPECT_NEAR(bright->data()[0].r, 1.2f, 1e-5f);
    EXPECT_NEAR(bright->data()[0].g, 0.4f, 1e-5f);
    EXPECT_NEAR(bright->data()[0].b, 0.8f, 1e-5f);
    EXPECT_GE(std::min({bright->data()[1].r, bright->data()[1].g, bright->data()[1].b}), 0.0f);

    // With Switch at its default the effect reports no work, and running it anyway must still fill
    // the output with an exact copy.
    ColorsInversionEffect idle;
    EXPECT_FALSE(idle.isNeedProcessing());
    EXPECT_TRUE(sameBytes(*run(idle, row(in)), *row(in)));
}

}  // namespace
