/*
 * Contrasts one pixel at a time, with no neighbourhood and no stored state. processImage turns the
 * slider into a slope k and hands each pixel to contrastColour, which takes the channel mean,
 * weighs three straight lines by it and applies the blend to the three channels. The result then
 * supplies value and saturation, while hue is taken from the untouched input, and the two are
 * joined by an HSV-to-RGB step.
 */
#include <vexa/colour_effects/ColorContrastEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAColorContrastEffect";
const char kColorContrast[] = "Color Contrast";

float levelWeight(double t) { return std::clamp(float(std::exp(-(t * t))), 0.0f, 1.0f); }

}  // namespace

const EffectDescription& ColorContrastEffect::description() {
    // Its look on the sweep's pictures: up to 1.44 times the input's top (stlouis-merge), 0.15 of it below its bottom
    // (stlouis-merge).
    static const EffectDescription d{kIdentifier, 1, {{kColorContrast, 0, 100, 0}},
                                     OutputBound{.headroom = 1.6f, .undershoot = 0.19f}};
    return d;
}

PixelRGB<float> ColorContrastEffect::contrastColour(float k, const PixelRGB<float>& x) {
    constexpr double e = 2.718281828459045;
    const float L = (x.r + x.g + x.b) * 0.33333334f;
    const float wS = levelWeight(e * double(L));
    const float wM = levelWeight(2.0 * e * (double(L) - 0.5));
    const float wH = levelWeight(e * (double(L) - 1.0));
    // The lines pivot at 0.5 and 1 with slope k, while the shadow line keeps X. Dividing by the
    // weight sum makes it an average: for L = 0.5 the weights are about 0.158, 1 and 0.158, so X =
    // 0.5 with k = 1.7 gives about 0.458.
    auto curve = [&](float X) {
        return (wS * X + wM * (0.5f + k * (X - 0.5f)) + wH * (1.0f + k * (X - 1.0f))) / (wS + wM + wH);
    };
    const float rc = curve(x.r), gc = curve(x.g), bc = curve(x.b);
    const float V = std::max({rc, gc, bc}), m = std::min({rc, gc, bc});
    const float S = V - m > 0.0f ? (V - m) / V : 0.0f;
    // Equal channels, or a negative V, leave no positive saturation, so the pixel becomes grey at
    // V and the hue is not needed.
    if (!(S > 0.0f)) return {V, V, V};
    const float MAX = std::max({x.r, x.g, x.b}), MIN = std::min({x.r, x.g, x.b}), D = MAX - MIN;
    // Hue is counted in sixths of a turn: red 0, green 2, blue 4. For (0.2, 0.6, 0.4) green leads,
    // giving (0.4 - 0.2) / 0.4 + 2 = 2.5.
    float hue = 0.0f;
    if (D > 0.0f) {
        if (MAX == x.r) {
            hue = (x.g - x.b) / D;
            if (hue < 0.0f) hue += 6.0f;
        } else if (MAX == x.g) {
            hue = (x.b - x.r) / D + 2.0f;
        } else {
            hue = (x.r - x.g) / D + 4.0f;
        }
    }
    // A tiny negative hue plus 6 can round to exactly 6. The clamp keeps it in sector 5 with f =
    // 1, where Q equals P and the colour is the same red as at hue 0.
    const int i = std::clamp(int(hue), 0, 5);
    const float f = hue - float(i);
    const float P = V * (1.0f - S), Q = V * (1.0f - S * f), T = V * (1.0f - S * (1.0f - f));
    switch (i) {
        case 0: return {V, T, P};
        case 1: return {Q, V, P};
        case 2: return {P, V, T};
        case 3: return {P, Q, V};
        case 4: return {T, P, V};
        default: return {V, P, Q};
    }
}

bool ColorContrastEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float a = parameters.mapped(kColorContrast, 0.0f, 1.0f, 0.5f);
    // At k = 1 the three lines coincide with X, so the blend returns the channel whatever the
    // weights.
    const float k = 1.0f + 0.7f * a;
    // Each output pixel reads only its own input pixel, so the two may be one image.
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(ctx.input->width(), ctx.input->height(), [&](size_t i) { out[i] = contrastColour(k, in[i]); });
    return true;
}

}  // namespace vexa
