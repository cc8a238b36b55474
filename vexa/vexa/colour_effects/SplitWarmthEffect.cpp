/*
 * Tints colours with two black-body gains, chosen by hue, and then puts the original Lab lightness
 * back so that mainly the chroma moves. The two sliders are shaped first, and the shaped values
 * serve both as the table's key and as the input of the temperature functions. The gains are
 * computed once per table build and captured by the colour function.
 */
#include <vexa/colour_effects/SplitWarmthEffect.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <vexa/colour_effects/ColourTints.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/LegacyTone.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXASplitWarmthEffect";
const char kWarm[] = "Warm Colors";
const char kCool[] = "Cool Colors";

}  // namespace

const EffectDescription& SplitWarmthEffect::description() {
    // Its look on the sweep's pictures: up to 1.20 times the input's top (1_StLouisArchMultExpEV-1.82.jpeg at full
    // size).
    static const EffectDescription d{kIdentifier,
                                     1,
                                     {{kWarm, -100, 100, 0},
                                      {kCool, -100, 100, 0}},
                                     OutputBound{.headroom = 1.35f}};
    return d;
}

// Both branches meet at 6500 K for 0. The power makes small warm values act early: 0.1 already
// gives about 4977 K, 1 gives 2675 K, and -1 gives 40000 K.
float SplitWarmthEffect::warmTemperature(float w) {
    return w > 0.0f ? 6500.0f - 3825.0f * std::pow(w, 0.4f) : 6500.0f - 33500.0f * w;
}

// Linear on both sides of 6500 K: 1 gives 2000 K and -1 gives 40000 K.
float SplitWarmthEffect::coolTemperature(float c) {
    return c > 0.0f ? 6500.0f - 4500.0f * c : 6500.0f - 33500.0f * c;
}

bool SplitWarmthEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float w = parameters.mapped(kWarm, -1.0f, 1.0f, 0.0f);
    const float c = parameters.mapped(kCool, -1.0f, 1.0f, 0.0f);
    // The signed square gives finer control near zero: 0.5 becomes 0.25 and -0.5 becomes -0.25.
    const float ws = w * std::fabs(w), cs = c * std::fabs(c);

    auto makeFunction = [ws, cs]() -> BakedColourTable::ColourFunction {
        float n[3], tw[3], tc[3];
        legacy::getBlackBodyColorR(&n[0], &n[1], &n[2], 6500.0f);
        legacy::getBlackBodyColorR(&tw[0], &tw[1], &tw[2], warmTemperature(ws));
        legacy::getBlackBodyColorR(&tc[0], &tc[1], &tc[2], coolTemperature(cs));
        std::array<float, 3> warm, cool;
        for (int k = 0; k < 3; ++k) {
            // Dividing by the 6500 K colour makes each gain exactly 1 when its slider is 0.
            warm[size_t(k)] = tw[k] / n[k];
            cool[size_t(k)] = tc[k] / n[k];
        }
        return [warm, cool, cs](const PixelRGB<float>& x) {
            float H, S, L;
            // Only the weights use clamped channels; the tint and the Lab conversions take x as it
            // is.
            Rgb2Hsl(&H, &S, &L, std::clamp(x.r, 0.0f, 1.0f), std::clamp(x.g, 0.0f, 1.0f), std::clamp(x.b, 0.0f, 1.0f));
            const float h = tints::warmHueWeight(H), W = tints::tintWeight(S, L);
            const PixelRGB<float> y = tints::tint(x, warm.data(), cool.data(), h, W);
            float Lx, ax, bx, Ly, ay, by;
            Rgb2Lab(&Lx, &ax, &bx, x.r, x.g, x.b);
            Rgb2Lab(&Ly, &ay, &by, y.r, y.g, y.b);
            PixelRGB<float> z;
            // Lightness comes from the source colour, a and b from the tinted one.
            Lab2Rgb(&z.r, &z.g, &z.b, Lx, ay, by);
            if (cs < 0.0f) {
                // Cooling also darkens the mid-tones, least where the warm tint acts.
                const float m = (z.r + z.g + z.b) / 3.0f;
                const float J = std::pow(m * m, 1.15f);
                // The factor is 1 at black and white. With cs = -1, m = 0.5 and no warm weight, J
                // is about 0.2 and G about 0.8; a warm weight W * h of 1 cancels the darkening.
                const float G = 1.0f + cs * m * m * (1.0f - J) * (1.0f - W * h);
                z = {z.r * G, z.g * G, z.b * G};
            }
            return z;
        };
    };
    const size_t count = size_t(std::max<int64_t>(ctx.input->area(), 0));
    table.apply({ws, cs}, makeFunction, ctx.input->data(), ctx.output->data(), count);
    return true;
}

}  // namespace vexa
