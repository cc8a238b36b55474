/*
 * Builds one tone colour for highlights and one for shadows, applies both to a colour by soft
 * light and mixes the two results by luma. The colours are made once per table build and tone runs
 * on the colours the table asks for. The amount acts outside the baked function, as a blend
 * applied together with the table.
 */
#include <vexa/colour_effects/SplitToningEffect.h>

#include <cmath>

#include <vexa/imaging/ColorConversions.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXASplitToningEffect";
const char kHighlightsHue[] = "HighlightsHue";
const char kHighlightsSaturation[] = "HighlightsSaturation";
const char kShadowsHue[] = "ShadowsHue";
const char kShadowsSaturation[] = "ShadowsSaturation";
const char kBalance[] = "Balance";
const char kAmount[] = "Amount";

constexpr float kPi = 3.1415927f;

// Brightness is tied to saturation so that no saturation yields grey 0.5, which tone leaves
// without effect; full saturation yields full brightness.
PixelRGB<float> toneColour(float hueTurns, float saturation) {
    PixelRGB<float> c;
    Hsv2Rgb(&c.r, &c.g, &c.b, hueTurns * 360.0f, saturation, 0.5f + 0.5f * saturation);
    return c;
}

}  // namespace

const EffectDescription& SplitToningEffect::description() {
    // Its look on the sweep's pictures: 0.18 % specks (Oxford_Church.hdr).
    static const EffectDescription d{kIdentifier,
                                     1,
                                     {{kHighlightsHue, 0, 360, 0},
                                      {kHighlightsSaturation, 0, 100, 0},
                                      {kShadowsHue, 0, 360, 0},
                                      {kShadowsSaturation, 0, 100, 0},
                                      {kBalance, -100, 100, 0},
                                      {kAmount, 0, 100, 100}},
                                     OutputBound{.specks = 0.003f}};
    return d;
}

PixelRGB<float> SplitToningEffect::tone(const PixelRGB<float>& c, const PixelRGB<float>& highlight,
                                        const PixelRGB<float>& shadow, float balance) {
    const float y = luma(c);
    // The weight runs from shadow tint (0) to highlight tint (1) and crosses 0.5 at luma 0.5 -
    // balance / 2: at 0.5 for balance 0, at black for balance 1, at white for balance -1.
    const float w = 0.5f + 0.5f * std::tanh(kPi * (balance / 2.0f - 0.5f + y));
    auto channel = [w](float x, float ch, float cs) {
        // Soft light, with the common factor x applied in the return. A tone channel of 0.5 gives
        // factor 1, so x is unchanged; for x = 0.5 a channel of 1 gives 0.75 and one of 0 gives
        // 0.25. Inputs 0 and 1 stay fixed for every tone colour.
        const float fs = (1.0f - 2.0f * cs) * x + 2.0f * cs;
        const float fh = (1.0f - 2.0f * ch) * x + 2.0f * ch;
        return (fs + (fh - fs) * w) * x;
    };
    return {channel(c.r, highlight.r, shadow.r), channel(c.g, highlight.g, shadow.g),
            channel(c.b, highlight.b, shadow.b)};
}

bool SplitToningEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    // Hues are mapped to turns, not degrees; toneColour multiplies by 360.
    const float hh = parameters.mapped(kHighlightsHue, 0.0f, 1.0f, 0.5f);
    const float hs = parameters.mapped(kHighlightsSaturation, 0.0f, 1.0f, 0.5f);
    const float sh = parameters.mapped(kShadowsHue, 0.0f, 1.0f, 0.5f);
    const float ss = parameters.mapped(kShadowsSaturation, 0.0f, 1.0f, 0.5f);
    const float balance = parameters.mapped(kBalance, -1.0f, 1.0f, 0.0f);
    const float amount = parameters.mapped(kAmount, 0.0f, 1.0f, 0.5f);
    const size_t count = size_t(std::max(ctx.input->width(), 0)) * size_t(std::max(ctx.input->height(), 0));
    // The amount is left out of the key and handed to the blend, so moving it alone needs no new
    // table. Anything else that tone comes to depend on must join the key.
    table.apply(
        {hh, hs, sh, ss, balance},
        [=] {
            const PixelRGB<float> highlight = toneColour(hh, hs), shadow = toneColour(sh, ss);
            return [=](const PixelRGB<float>& c) { return tone(c, highlight, shadow, balance); };
        },
        ctx.input->data(), ctx.output->data(), count, {ColourCombination::AmountBlend, amount, nullptr});
    return true;
}

}  // namespace vexa
