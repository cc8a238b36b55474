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
    // 1 - v is never below -v: the undershoot is the input's largest value.
    static const EffectDescription d{kIdentifier, {{kSwitch, -1, 1, 0}},
                                     OutputBound{LightAboveOne::Bound, 1.0f, 1.0f}};
    return d;
}

PixelRGB<float> ColorsInversionEffect::invertHue(const PixelRGB<float>& c) {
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
        forEachPixel(w, h, [&](size_t i) { out[i] = {1.0f - in[i].r, 1.0f - in[i].g, 1.0f - in[i].b}; });
    } else if (x <= -0.5f) {
        forEachPixel(w, h, [&](size_t i) { out[i] = invertHue(in[i]); });
    } else if (w > 0 && h > 0 && out != in) {
        std::memmove(out, in, size_t(w) * size_t(h) * sizeof(PixelRGB<float>));
    }
    return true;
}

}  // namespace vexa
