/*
 * Checks how a top image is blended over a base by comparing pixels with values worked out by
 * hand, by a direct Lab conversion or by a second blend. Many tests go through the `blended`
 * helper, which starts from a null result and hands back the image the blend created. Tests of
 * rectangles, in-place output and refusals call the entry points themselves, because they need
 * control over the result pointer. Flat images let one or two probed pixels speak for the whole.
 * The tests share nothing but constants, so they can run in any order.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <vexa/layers/BlendModes.h>
#include <vexa/imaging/ColorConversions.h>

#include "LayerTestSupport.h"

using namespace vexa;
using namespace layertest;

namespace {

// Width and height differ, so swapping them would show. The last pixel is (4, 2).
constexpr Size kSize{5, 3};

// `expected` is the value at full opacity; the test derives the half-opacity value from it.
struct ChannelCase {
    BlendModeType mode;
    // Some rows worked out: Overlay picks its branch by the base, so 0.6 over 0.25 is 2·0.6·0.25 =
    // 0.3 and over 0.75 is 1 - 2·0.4·0.25 = 0.8. HardLight picks by the top. ColorBurn 0.8 over
    // 0.6 is 1 - 0.4/0.8 = 0.5. SoftLight 0.25 over 0.64 is 0.64 - 0.5·0.64·0.36 = 0.5248.
    // Subtract is base minus top, floored at 0. Normal and Multiply may exceed 1.
    float top, base, expected;
};

// Grey pixels, so every channel shows the per-channel formula.
const ChannelCase kChannelCases[] = {
    {BlendModeType_Normal, 0.3f, 0.8f, 0.3f},
    {BlendModeType_Normal, 2.0f, 0.0f, 2.0f},
    {BlendModeType_Multiply, 2.0f, 3.0f, 6.0f},
    {BlendModeType_Multiply, 0.5f, 0.5f, 0.25f},
    {BlendModeType_Multiply, 0.0f, 1.0f, 0.0f},
    {BlendModeType_ColorBurn, 0.0f, 0.7f, 0.0f},
    {BlendModeType_ColorBurn, 0.5f, 1.0f, 1.0f},
    {BlendModeType_ColorBurn, 0.5f, 0.2f, 0.0f},
    {BlendModeType_ColorBurn, 0.8f, 0.6f, 0.5f},
    {BlendModeType_Screen, 0.5f, 0.5f, 0.75f},
    {BlendModeType_Screen, 2.0f, 0.0f, 2.0f},
    {BlendModeType_Screen, 1.0f, 0.3f, 1.0f},
    {BlendModeType_Overlay, 0.6f, 0.25f, 0.3f},
    {BlendModeType_Overlay, 0.6f, 0.75f, 0.8f},
    {BlendModeType_Overlay, 2.0f, 1.0f, 1.0f},
    {BlendModeType_SoftLight, 0.25f, 0.64f, 0.5248f},
    {BlendModeType_SoftLight, 0.75f, 0.64f, 0.72f},
    {BlendModeType_SoftLight, 0.25f, 0.0f, 0.0f},
    {BlendModeType_SoftLight, 0.75f, 0.0f, 0.0f},
    {BlendModeType_Darken, 0.2f, 0.9f, 0.2f},
    {BlendModeType_Darken, 1.5f, 1.2f, 1.2f},
    {BlendModeType_HardLight, 0.25f, 0.6f, 0.3f},
    {BlendModeType_HardLight, 0.75f, 0.6f, 0.8f},
    {BlendModeType_HardLight, 0.0f, 1.0f, 0.0f},
    {BlendModeType_Lighten, 0.2f, 0.9f, 0.9f},
    {BlendModeType_Lighten, 3.0f, 1.0f, 3.0f},
    {BlendModeType_Difference, 0.2f, 0.9f, 0.7f},
    {BlendModeType_Difference, 0.9f, 0.2f, 0.7f},
    {BlendModeType_Subtract, 0.9f, 0.2f, 0.0f},
    {BlendModeType_Subtract, 0.2f, 0.9f, 0.7f},
    {BlendModeType_Subtract, 1.0f, 3.0f, 2.0f},
};

// The default rectangle stands for the whole image, and a null mask leaves the opacity as it is.
ImageDataPtr blended(const ImageDataPtr& top, const ImageDataPtr& base, BlendModeType mode, float opacity,
                     std::shared_ptr<const ImageDataF> mask = nullptr, Rect rect = Rect()) {
    ImageDataPtr result;
    // A refused call is recorded as a failure without ending the test, since EXPECT does not
    // return; a function with a return value could not use ASSERT.
    EXPECT_TRUE(blendImages(top, base, result, std::move(mask), opacity, mode, rect));
    return result;
}

// With a tolerance of 0 the channels must be equal, which the tests use for pixels that have to be
// carried over unchanged.
void expectPixel(const PixelRGB<float>& p, PixelRGB<float> e, float tol = 1e-5f) {
    EXPECT_NEAR(p.r, e.r, tol);
    EXPECT_NEAR(p.g, e.g, tol);
    EXPECT_NEAR(p.b, e.b, tol);
}

TEST(BlendModes, PerChannelFormulas) {
    for (const auto& c : kChannelCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " top " << c.top << " base " << c.base);
        const auto top = filled(kSize, grey(c.top));
        const auto base = filled(kSize, grey(c.base));
        // The last pixel is probed here and the first one below, so a loop that stops short at
        // either end is noticed. For Multiply 2 over 3 the two values are 6 and 0.5·3 + 0.5·6 =
        // 4.5.
        expectPixel(blended(top, base, c.mode, 1.0f)->at(4, 2), grey(c.expected));
        // Half opacity mixes the formula's value with the base.
        expectPixel(blended(top, base, c.mode, 0.5f)->at(0, 0), grey(0.5f * c.base + 0.5f * c.expected));
        // The single-pixel entry agrees.
        PixelRGB<float> out;
        // Takes the channel function for the mode and applies it without images, mask or
        // rectangle, so a mismatch here points at the formula and not at the loop.
        blendPix(grey(c.top), grey(c.base), out, 1.0f, blendChannelFunction(c.mode));
        expectPixel(out, grey(c.expected));
    }
}

// Full colours are needed because these modes mix the channels; a grey pixel has no hue to show.
struct ColourCase {
    BlendModeType mode;
    PixelRGB<float> top, base, expected;
    float tol;
};

TEST(BlendModes, ColourModelModes) {
    // Value 0.8 and saturation (0.8 - 0.2) / 0.8 = 0.75, so a pure hue put over it has 0.8 as its
    // largest channel and 0.8·(1 - 0.75) = 0.2 as its smallest. A top whose channels differ by
    // only 0.00005 counts as colourless and leaves a grey of the base's value.
    const PixelRGB<float> blueish{0.2f, 0.4f, 0.8f};
    const ColourCase cases[] = {
        // Hue: the top's hue under the base's saturation and value.
        {BlendModeType_Hue, {1, 0, 0}, blueish, {0.8f, 0.2f, 0.2f}, 1e-5f},
        {BlendModeType_Hue, {0, 1, 0}, blueish, {0.2f, 0.8f, 0.2f}, 1e-5f},
        {BlendModeType_Hue, {0, 0, 1}, blueish, {0.2f, 0.2f, 0.8f}, 1e-5f},
        {BlendModeType_Hue, {2, 0, -1}, blueish, {0.8f, 0.2f, 0.2f}, 1e-5f},  // top clamped first
        {BlendModeType_Hue, {0.5f, 0.5f, 0.50005f}, blueish, grey(0.8f), 1e-5f},  // colourless top
        {BlendModeType_Hue, {1, 0, 0}, grey(0.5f), grey(0.5f), 1e-5f},            // grey base
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " top " << c.top.r << "," << c.top.g << "," << c.top.b);
        expectPixel(blended(filled(kSize, c.top), filled(kSize, c.base), c.mode, 1.0f)->at(2, 1), c.expected, c.tol);
    }
}

// Luminosity: L* of the clamped top with a* b* of the clamped base; Color the other way round.
TEST(BlendModes, LabModesSwapLightnessAndColour) {
    // The second pair has top channels on both sides of the 0 to 1 range, so it fails if the clamp
    // is left out. Black over white gives black for Luminosity and white for Color.
    const PixelRGB<float> pairs[][2] = {{{0.2f, 0.4f, 0.8f}, {0.9f, 0.5f, 0.1f}},
                                        {{1.7f, -0.3f, 0.5f}, {0.3f, 0.3f, 0.3f}},
                                        {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}};
    for (const auto& pair : pairs) {
        const auto& top = pair[0];
        const auto& base = pair[1];
        const auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
        float tl, ta, tb, bl, ba, bb;
        // The expected colours use the library's own Lab conversion, so this test checks which
        // components are combined and not the conversion itself.
        Rgb2Lab(&tl, &ta, &tb, clamp(top.r), clamp(top.g), clamp(top.b));
        Rgb2Lab(&bl, &ba, &bb, clamp(base.r), clamp(base.g), clamp(base.b));
        PixelRGB<float> lum, col;
        Lab2Rgb(&lum.r, &lum.g, &lum.b, tl, ba, bb);
        Lab2Rgb(&col.r, &col.g, &col.b, bl, ta, tb);
        const auto t = filled(kSize, top), b = filled(kSize, base);
        expectPixel(blended(t, b, BlendModeType_Luminosity, 1.0f)->at(1, 1), lum);
        expectPixel(blended(t, b, BlendModeType_Color, 1.0f)->at(1, 1), col);
        // The opacity mix happens in RGB, after the conversion back from Lab.
        const PixelRGB<float> half{0.5f * (base.r + col.r), 0.5f * (base.g + col.g), 0.5f * (base.b + col.b)};
        expectPixel(blended(t, b, BlendModeType_Color, 0.5f)->at(0, 2), half);
    }
}

// Equality is exact here: a mode that computes its formula and then mixes must still return the
// base bit for bit in value, with no rounding left over.
TEST(BlendModes, ZeroOpacityOrZeroMaskGivesTheBaseInEveryMode) {
    const auto top = ramp(kSize, 0.2f);
    const auto base = ramp(kSize, 1.3f);  // above 1: the mix uses the unclamped base
    auto zeroMask = std::make_shared<MaskImage>(kSize, 0.0f);
    for (int m = 0; m < kBlendModeCount; ++m) {
        SCOPED_TRACE(m);
        const auto mode = BlendModeType(m);
        const auto atZero = blended(top, base, mode, 0.0f);
        // Full opacity with a zero mask has to end at the same weight of 0 as the call above.
        const auto masked = blended(top, base, mode, 1.0f, zeroMask);
        for (int64_t i = 0; i < base->area(); ++i) {
            expectPixel(atZero->data()[i], base->data()[i], 0.0f);
            expectPixel(masked->data()[i], base->data()[i], 0.0f);
        }
    }
}

// The weight is opacity times mask. Over a black base a white top gives the weight itself, so mask
// values 0.5, 0 and 2 read back as 0.5, 0 and 2. Lighten of 1 over 0 is also 1, which lets both
// modes share the expectations.
TEST(BlendModes, MaskScalesOpacityPerPixel) {
    const auto top = filled(kSize, grey(1.0f));
    const auto base = filled(kSize, grey(0.0f));
    auto mask = std::make_shared<MaskImage>(kSize, 0.5f);
    mask->at(1, 1) = 0.0f;
    mask->at(2, 1) = 2.0f;  // not clamped
    for (const auto mode : {BlendModeType_Normal, BlendModeType_Lighten}) {
        const auto r = blended(top, base, mode, 1.0f, mask);
        EXPECT_FLOAT_EQ(r->at(0, 0).r, 0.5f);
        EXPECT_FLOAT_EQ(r->at(1, 1).g, 0.0f);
        EXPECT_FLOAT_EQ(r->at(2, 1).b, 2.0f);
    }
}

// The second rectangle spans x 3 to 12 and y -2 to 1, which leaves x 3 to 4 and y 0 to 1. The
// third ends before the image starts. The fourth has no height and blends nothing, unlike the
// default rectangle, which means the whole image.
TEST(BlendModes, RectangleLimitsTheWorkAndIsClippedToTheImage) {
    const auto top = filled(kSize, grey(1.0f));
    const auto base = filled(kSize, grey(0.0f));
    struct Case {
        Rect rect;
        Rect inside;  // what gets blended
    } cases[] = {
        {{1, 1, 2, 1}, {1, 1, 2, 1}},
        {{3, -2, 10, 4}, {3, 0, 2, 2}},
        {{-5, -5, 2, 2}, {0, 0, 0, 0}},
        {{2, 0, 1, 0}, {0, 0, 0, 0}},
    };
    for (const auto mode : {BlendModeType_Normal, BlendModeType_Multiply, BlendModeType_Hue}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " rect " << c.rect.x << "," << c.rect.y);
            // 0.25 differs from both possible blended values, 1 and 0, so a pixel written by
            // mistake cannot pass as untouched.
            ImageDataPtr result = filled(kSize, grey(0.25f));
            ASSERT_TRUE(blendImages(top, base, result, nullptr, 1.0f, mode, c.rect));
            const float blendedValue = mode == BlendModeType_Normal ? 1.0f : 0.0f;  // 1·0 and a grey top's hue over black
            for (int y = 0; y < kSize.height; ++y)
                for (int x = 0; x < kSize.width; ++x) {
                    const bool in = x >= c.inside.x && x < c.inside.x + c.inside.width && y >= c.inside.y &&
                                    y < c.inside.y + c.inside.height;
                    EXPECT_FLOAT_EQ(result->at(x, y).r, in ? blendedValue : 0.25f) << x << "," << y;
                }
        }
    }
}

TEST(BlendModes, EmptyResultStartsAsTheTop) {
    const auto top = ramp(kSize, 0.1f);
    const auto base = filled(kSize, grey(0.0f));
    // Only pixel (0, 0) is blended. Screen over black equals the top as well, but goes through
    // arithmetic and gets the normal tolerance; the copied pixel outside must match exactly.
    const auto r = blended(top, base, BlendModeType_Screen, 1.0f, nullptr, {0, 0, 1, 1});
    expectPixel(r->at(0, 0), top->at(0, 0));
    expectPixel(r->at(3, 2), top->at(3, 2), 0.0f);
}

TEST(BlendModes, OutputMayBeTheBaseInEveryMode) {
    const auto top = ramp(kSize, 0.1f);
    for (int m = 0; m < kBlendModeCount; ++m) {
        SCOPED_TRACE(m);
        // Rebuilt for each mode, because the in-place blend below overwrites it.
        const auto base = ramp(kSize, 0.4f);
        // Must be computed before the in-place call, while the base still holds its original
        // pixels.
        const auto expected = blended(top, base, BlendModeType(m), 0.7f);
        // Copies the pointer, not the pixels, so reading `base` afterwards reads the output.
        ImageDataPtr inPlace = base;
        ASSERT_TRUE(blendImages(top, base, inPlace, nullptr, 0.7f, BlendModeType(m), Rect()));
        for (int64_t i = 0; i < base->area(); ++i) expectPixel(base->data()[i], expected->data()[i], 0.0f);
    }
}

// Each row breaks one requirement: base size, colour profile, mask size, result size, or a mode
// above or below the known ones.
TEST(BlendModes, RefusedCallsReportAndLeaveTheResult) {
    const auto top = filled(kSize, grey(1.0f));
    const auto base = filled(kSize, grey(0.0f));
    auto otherProfile = std::make_shared<ImageData>(kSize, grey(0.0f), ImageDataColorProfileType_KelvraRGB);
    struct Case {
        ImageDataPtr base;
        std::shared_ptr<const ImageDataF> mask;
        ImageDataPtr result;
        BlendModeType mode;
        const char* message;
    } cases[] = {
        {filled({4, 3}, grey(0)), nullptr, filled(kSize, grey(0.5f)), BlendModeType_Normal, "Images have different types"},
        {otherProfile, nullptr, filled(kSize, grey(0.5f)), BlendModeType_Normal, "Images have different types"},
        {base, std::make_shared<MaskImage>(Size{5, 2}, 1.0f), filled(kSize, grey(0.5f)), BlendModeType_Normal,
         "Mask has wrong size!"},
        {base, nullptr, filled({2, 2}, grey(0.5f)), BlendModeType_Normal, "Result Image has wrong type"},
        {base, nullptr, filled(kSize, grey(0.5f)), BlendModeType(14), "Not implemented blending mode!"},
        {base, nullptr, nullptr, BlendModeType(-1), "Not implemented blending mode!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The call gets its own copy of the pointer, so comparing it with `c.result` afterwards
        // shows whether the image was replaced or, in the last row, created.
        ImageDataPtr result = c.result;
        // Starts as true so that only a returned false can satisfy the check.
        bool ok = true;
        const std::string err = stderrOf([&] { ok = blendTwoImageData(top, c.base, result, 0.5f, c.mode, c.mask, Rect()); });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(mentions(err, c.message)) << err;
        EXPECT_EQ(result, c.result);
        if (result) {
            EXPECT_FLOAT_EQ(result->at(0, 0).r, 0.5f);
        }
    }
    // The buffer entry refuses an unknown mode and a size larger than the buffers.
    PixelRGB<float> a[4] = {}, b[4] = {}, out[4] = {grey(9), grey(9), grey(9), grey(9)};
    EXPECT_TRUE(mentions(stderrOf([&] { EXPECT_FALSE(blendLoop(a, b, out, nullptr, 1.0f, BlendModeType(14), 4, Rect(), Size())); }),
                         "Not implemented blending mode!"));
    // 3 × 2 needs 6 pixels but the count is 4. The first pixel would lie inside the rectangle, so
    // its unchanged 9 shows that nothing was written before the refusal.
    stderrOf([&] { EXPECT_FALSE(blendModeNormal(a, b, out, nullptr, 1.0f, 4, {0, 0, 1, 1}, {3, 2})); });
    EXPECT_FLOAT_EQ(out[0].r, 9.0f);
    // The zero size blends all `count` pixels whatever the rectangle.
    EXPECT_TRUE(blendModeNormal(a, b, out, nullptr, 1.0f, 4, {1, 1, 1, 1}, Size()));
    // The last pixel is outside the rectangle given, yet turns from 9 to the top's 0.
    EXPECT_FLOAT_EQ(out[3].g, 0.0f);
}

TEST(BlendModes, OpaqueNormalWithoutMaskCopiesTheTop) {
    const auto top = ramp(kSize, 0.3f);
    const auto base = filled(kSize, grey(0.0f));
    ImageDataPtr fresh;
    ASSERT_TRUE(blendTwoImageData(top, base, fresh, 1.0f, BlendModeType_Normal, nullptr, Rect()));
    ASSERT_TRUE(fresh);
    // The result must be an image of its own, not the top's pointer, or later edits of one would
    // change the other.
    EXPECT_NE(fresh, top);
    expectPixel(fresh->at(4, 2), top->at(4, 2), 0.0f);

    // With a rectangle an existing result keeps its pixels outside it.
    ImageDataPtr existing = filled(kSize, grey(0.5f));
    const auto kept = existing;
    ASSERT_TRUE(blendTwoImageData(top, base, existing, 1.0f, BlendModeType_Normal, nullptr, {1, 1, 2, 1}));
    // The pixels are written into the image passed in. The rectangle covers x 1 to 2 in row 1, so
    // (2, 1) is its last pixel and (3, 1) the first one past it.
    EXPECT_EQ(existing, kept);
    expectPixel(existing->at(2, 1), top->at(2, 1), 0.0f);
    EXPECT_FLOAT_EQ(existing->at(0, 0).r, 0.5f);
    EXPECT_FLOAT_EQ(existing->at(3, 1).r, 0.5f);
}

}  // namespace
