/*
 * Deepens and darkens colours inside one hue window by working in HSV on linearised, half-scaled
 * values. The per-pixel function is handed to a colour table keyed by the strength, and the table
 * then maps the picture and blends it with the input.
 */
#include <vexa/colour_effects/PolarizeEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/colour_effects/HueWindow.h>
#include <vexa/imaging/ColorConversions.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAPolarizeEffect";
const char kAmount[] = "Amount";

constexpr HueWindow kSky{0.41666666f, 0.6388889f, 0.7638889f, 0.0125f, -1.875f, -0.022222223f, 6.111111f};

float clampUnit(float v) { return std::clamp(v, 0.0f, 1.0f); }
float smoothstep(float u) { return (3.0f - 2.0f * u) * u * u; }

PixelRGB<float> polarize(float s, const PixelRGB<float>& x) {
    // Halving leaves room above white: 1.0 becomes 0.5, and the clamp is reached at about 1.33.
    // The return line undoes both the power and the halving, so a zero W gives the colour back.
    const float L[3] = {clampUnit(0.5f * std::pow(x.r, 2.4f)), clampUnit(0.5f * std::pow(x.g, 2.4f)),
                        clampUnit(0.5f * std::pow(x.b, 2.4f))};
    float H, S, V;
    Rgb2Hsv(&H, &S, &V, L[0], L[1], L[2]);
    const float m = kSky(H);
    // Greys get zero weight and keep their value. At S = 0.2, q2 is 0.030, so wV is 0.50 while wS
    // is 0.23: pale colours darken more readily than they gain saturation.
    const float q1 = smoothstep(clampUnit(S)), q2 = smoothstep(clampUnit(q1)), q3 = smoothstep(clampUnit(q2));
    const float wV = std::pow(q2, 0.2f), wS = std::pow(q3, 0.25f);
    // 1.0003356 = 1 / (1 - e^-8); 1.2664166e-14 = 1 / (e^32 - 1), so V = 1 stays 1.
    const float W = (1.0f - std::exp(-8.0f * V)) * 1.0003356f * m * s;
    const float S2 = S + ((1.0f - std::exp(-32.0f * S)) - S) * W * wS;
    // The target is almost black below the top of the range: V = 0.5 aims at about 1e-7, so V2 is
    // close to 0.5 * (1 - W * wV).
    const float V2 = V + ((std::exp(32.0f * V) - 1.0f) * 1.2664166e-14f - V) * W * wV;
    float R, G, B;
    Hsv2Rgb(&R, &G, &B, H, S2, V2);
    return {std::pow(2.0f * R, 0.41666666f), std::pow(2.0f * G, 0.41666666f), std::pow(2.0f * B, 0.41666666f)};
}

}  // namespace

const EffectDescription& PolarizeEffect::description() {
    static const EffectDescription d{kIdentifier, {{kAmount, 0, 100, 0}}};
    return d;
}

bool PolarizeEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float a = parameters.mapped(kAmount, 0.0f, 0.675f, 0.5f);
    // The root lifts low settings, and s acts twice: inside W and as the blend amount.
    const float s = a > 0.0f ? std::sqrt(a) : 0.0f;
    auto makeFunction = [s]() -> BakedColourTable::ColourFunction {
        return [s](const PixelRGB<float>& c) { return polarize(s, c); };
    };
    const size_t count = size_t(std::max<int64_t>(ctx.input->area(), 0));
    table.apply({s}, makeFunction, ctx.input->data(), ctx.output->data(), count,
                {ColourCombination::AmountBlend, s, nullptr});
    return true;
}

}  // namespace vexa
