#include <vexa/colour_effects/HueShiftEffect.h>

#include <algorithm>

#include <lcms2.h>

#include <vexa/color/ColorTransform.h>
#include <vexa/colour_effects/HslColour.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAHueShiftEffect";
const char kHue[] = "Hue";

}  // namespace

HueShiftEffect::HueShiftEffect()
    : toSRgbTransform(createKelvraSRgbTransformFloat()), fromSRgbTransform(createSRgbKelvraTransformFloat()) {}

HueShiftEffect::~HueShiftEffect() {
    if (toSRgbTransform) cmsDeleteTransform(toSRgbTransform);
    if (fromSRgbTransform) cmsDeleteTransform(fromSRgbTransform);
}

const EffectDescription& HueShiftEffect::description() {
    // Turned at their brightness, saturated lights go past the input's top: up to 1.19 times it (stlouis-merge at full
    // size, Hue 180).
    static const EffectDescription d{kIdentifier, {{kHue, -180, 180, 0}}, OutputBound{.headroom = 1.3f}};
    return d;
}

PixelRGB<float> HueShiftEffect::turnColour(float w, const PixelRGB<float>& c) const {
    float in[3] = {c.r, c.g, c.b}, s[3] = {c.r, c.g, c.b};
    if (toSRgbTransform) cmsDoTransform(toSRgbTransform, in, s, 1);
    // The turn is made in sRGB, where a merged HDR's light above 1 and its colours outside sRGB
    // (a negative channel) have no hue circle of their own: it works on the colour scaled down
    // to a largest channel of 1, the light scaled back afterwards, and what comes back from
    // sRGB below 0 is held at 0 (the St. Louis merge reached -4.9). Colours of sRGB inside
    // [0, 1] turn as before.
    const float light = std::max({s[0], s[1], s[2], 1.0f});
    const float R = s[0] / light, G = s[1] / light, B = s[2] / light;
    const float mx = std::max({R, G, B}), mn = std::min({R, G, B});
    // The hue is scaled by a rounded sixth here, not divided by six: the bits differ.
    const hsl::Hsl sectors = hsl::fromRgbInSectors(R, G, B);
    const float L = sectors.l, S = sectors.s;
    float o[3] = {L, L, L};
    if (mx != mn) {
        const float H = sectors.h * 0.16666667f;
        if (S != 0.0f) {
            float H2 = H - w;
            if (H2 < 0.0f) H2 += 1.0f;
            if (H2 > 1.0f) H2 -= 1.0f;
            const float q = L < 0.5f ? L * (1.0f + S) : L + S - L * S;
            const float p = (mx + mn) - q;
            float tr = H2 + 0.33333334f;
            if (tr < 0.0f) tr = H2 + 1.3333334f;
            if (tr > 1.0f) tr -= 1.0f;
            float tg = H2;
            if (tg < 0.0f) tg += 1.0f;
            if (tg > 1.0f) tg -= 1.0f;
            float tb = H2 - 0.33333334f;
            if (tb < 0.0f) tb = H2 + 0.6666666f;
            if (tb > 1.0f) tb -= 1.0f;
            o[0] = hsl::hueToChannel(p, q, tr);
            o[1] = hsl::hueToChannel(p, q, tg);
            o[2] = hsl::hueToChannel(p, q, tb);
        }
    }
    for (float& v : o) v *= light;
    float k[3] = {o[0], o[1], o[2]};
    if (fromSRgbTransform) cmsDoTransform(fromSRgbTransform, o, k, 1);
    return {std::max(k[0], 0.0f), std::max(k[1], 0.0f), std::max(k[2], 0.0f)};
}

bool HueShiftEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float w = parameters.mapped(kHue, 0.5f, -0.5f, 0.0f);
    if (w == 0.0f) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    auto makeFunction = [this, w]() -> BakedColourTable::ColourFunction {
        return [this, w](const PixelRGB<float>& c) { return turnColour(w, c); };
    };
    const size_t count = size_t(std::max<int64_t>(ctx.input->area(), 0));
    table.apply({w}, makeFunction, ctx.input->data(), ctx.output->data(), count);
    return true;
}

}  // namespace vexa
