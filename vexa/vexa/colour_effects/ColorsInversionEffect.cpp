#include <vexa/colour_effects/ColorsInversionEffect.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <vexa/colour_effects/HslColour.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAColorsInversionEffect";
const char kSwitch[] = "Switch";

// The channel's hue wrapped into a turn first.
float hueChannel(float p, float q, float t) {
    if (t < 0.0f) t += 1.0f;
    if (t > 1.0f) t -= 1.0f;
    return hsl::hueToChannel(p, q, t);
}

}  // namespace

const EffectDescription& ColorsInversionEffect::description() {
    // The negative of light above 1 is black, and a value below 0 turns into light above 1 by as
    // much: the output stays within the input's range turned about 1/2.
    static const EffectDescription d{kIdentifier, 1, {{kSwitch, -1, 1, 0}},
                                     OutputBound{.light = LightAboveOne::Bound}};
    return d;
}

PixelRGB<float> ColorsInversionEffect::invertHue(const PixelRGB<float>& c) {
    // HSL holds colours within 0..1: above it the saturation turns negative and the turn writes
    // negative light. Light above 1 is turned at its largest channel's scale.
    const float top = std::max({c.r, c.g, c.b});
    if (top > 1.0f) {
        const PixelRGB<float> t = invertHue({c.r / top, c.g / top, c.b / top});
        return {t.r * top, t.g * top, t.b * top};
    }
    const float r = c.r, g = c.g, b = c.b;
    const auto [h, s, l] = hsl::fromRgb(r, g, b);
    if (s == 0.0f || std::isnan(s)) return {l, l, l};
    const float h2 = h <= 0.5f ? h + 0.5f : h - 0.5f;
    const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    return {hueChannel(p, q, h2 + 1.0f / 3.0f), hueChannel(p, q, h2), hueChannel(p, q, h2 - 1.0f / 3.0f)};
}

bool ColorsInversionEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float x = parameters.mapped(kSwitch, -1.0f, 1.0f, 0.0f);
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    const int w = ctx.input->width(), h = ctx.input->height();
    if (x >= 0.5f) {
        // Light above 1 has no negative but black (1 - v took a merged picture's lamps to -1.9).
        auto negative = [](float v) { return std::max(1.0f - v, 0.0f); };
        forEachPixel(w, h, [&](size_t i) { out[i] = {negative(in[i].r), negative(in[i].g), negative(in[i].b)}; });
    } else if (x <= -0.5f) {
        forEachPixel(w, h, [&](size_t i) { out[i] = invertHue(in[i]); });
    } else if (w > 0 && h > 0 && out != in) {
        std::memmove(out, in, size_t(w) * size_t(h) * sizeof(PixelRGB<float>));
    }
    return true;
}

}  // namespace vexa
