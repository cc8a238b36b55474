/*
 * Applies three contrast lines, each with its own pivot and gain, and averages them by how near a
 * colour's mean brightness lies to white, mid-grey or black. The six mapped parameters are the key
 * of the colour table; curves turns them into pivots and gains once, and contrast then evaluates
 * each colour the table asks for.
 */
#include <vexa/colour_effects/SmartContrastEffect.h>

#include <algorithm>
#include <cmath>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXASmartContrastEffect";
// The order must match the parameters of curves, because processImage passes the mapped values on
// by position.
const char* const kNames[] = {"Highlights", "MiddleH", "Midtones", "MiddleM", "Shadows", "MiddleS"};

constexpr double kE = 2.718281828459045;

float weight(double centredTimesScale) {
    return std::clamp(float(std::exp(-(centredTimesScale * centredTimesScale))), 0.0f, 1.0f);
}

}  // namespace

const EffectDescription& SmartContrastEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     {{kNames[0], 0, 100, 0},
                                      {kNames[1], -100, 100, 0},
                                      {kNames[2], 0, 100, 0},
                                      {kNames[3], -100, 100, 0},
                                      {kNames[4], 0, 100, 0},
                                      {kNames[5], -100, 100, 0}}};
    return d;
}

SmartContrastEffect::Curves SmartContrastEffect::curves(float H, float MH, float M, float MM, float S, float MS) {
    Curves k;
    k.pH = std::min(1.0f, 2.0f * MH);
    k.gH = 1.0f + 0.7f * (2.0f * MH > 1.0f ? H * 2.0f * MH : H);
    k.pM = MM;
    k.gM = 1.0f + 0.7f * M;
    k.pS = std::max(0.0f, 2.0f * MS - 1.0f);
    k.gS = 1.0f + 0.5f * (2.0f * MS - 1.0f < 0.0f ? (2.0f - 2.0f * MS) * S : S);
    return k;
}

PixelRGB<float> SmartContrastEffect::contrast(const PixelRGB<float>& c, const Curves& k) {
    // The midtone bell is half as wide as the other two. At L = 0.5 its weight is 1 and theirs are
    // about 0.16 each.
    const float L = (c.r + c.g + c.b) * 0.33333334f;
    const float wH = weight((double(L) - 1.0) * kE), wM = weight((double(L) - 0.5) * 5.43656365691809),
                wS = weight(double(L) * kE);
    // Dividing by the sum makes this a true average, so with all gains at 1 a channel in range
    // keeps its value.
    const float sum = wH + wM + wS;
    auto channel = [&](float x) {
        const float h = (x - k.pH) * k.gH + k.pH, m = (x - k.pM) * k.gM + k.pM, s = (x - k.pS) * k.gS + k.pS;
        return std::clamp((wH * h + wM * m + wS * s) / sum, 0.0f, 1.0f);
    };
    return {channel(c.r), channel(c.g), channel(c.b)};
}

bool SmartContrastEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    std::vector<float> v;
    for (const char* name : kNames) v.push_back(parameters.mapped(name, 0.0f, 1.0f, 0.5f));
    const size_t count = size_t(std::max(ctx.input->width(), 0)) * size_t(std::max(ctx.input->height(), 0));
    table.apply(
        v,
        [&v] {
            const Curves k = curves(v[0], v[1], v[2], v[3], v[4], v[5]);
            // Captured by value, since the returned function outlives the local k.
            return [k](const PixelRGB<float>& c) { return contrast(c, k); };
        },
        ctx.input->data(), ctx.output->data(), count);
    return true;
}

}  // namespace vexa
