/*
 * Changes the colours of one hue band and bakes the result into a table keyed by both sliders.
 * foliage works on linearised channels: it weighs the colour by hue and saturation, turns, lifts
 * and spreads it by that weight, then mixes it with the original and encodes it.
 */
#include <vexa/colour_effects/FoliageEnhanceEffect.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <vexa/colour_effects/HueWindow.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/PowFunc.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAFoliageEnhanceEffect";
const char kShift[] = "Shift";
const char kAmount[] = "Amount";

// The band runs from 48.7 to 160 degrees and peaks at 96.5, where both ramps reach 1; slopes and
// offsets must change together with the ends.
constexpr HueWindow kFoliage{0.13527778f, 0.26805556f, 0.44444445f, 0.020920502f, -1.0188284f, -0.015748031f, 2.519685f};

float clampUnit(float v) { return std::clamp(v, 0.0f, 1.0f); }

struct Powers {
    PowFunc linearise{2.4f, static_cast<unsigned long>(PowFunc::DEFAULT_LUT_SIZE), PowFunc::DEFAULT_LUT_INTERPOLATE};
    PowFunc encode{0.41666666f, static_cast<unsigned long>(PowFunc::DEFAULT_LUT_SIZE), PowFunc::DEFAULT_LUT_INTERPOLATE};
};

PixelRGB<float> foliage(const Powers& P, float shift, float amount, const PixelRGB<float>& x) {
    const float L[3] = {P.linearise(clampUnit(x.r)), P.linearise(clampUnit(x.g)), P.linearise(clampUnit(x.b))};
    float H, S, V;
    Rgb2Hsv(&H, &S, &V, L[0], L[1], L[2]);
    // The hue of a near-grey is unstable, so the colour is returned untouched and unclamped.
    if (S < 0.001f) return x;
    const float m = kFoliage(H);
    const float u = clampUnit(S);
    // Makes the weight grow quickly with saturation: u = 0.5 gives t = 0.5 and W = 0.9375m, while
    // u = 0.1 gives only about 0.11m.
    const float t = (2.0f * u - 3.0f) * u * u + 1.0f;
    const float W = (1.0f - t * t * t * t) * m;
    const float l = H * 0.0027777778f;
    // d is the distance to the band's end on the side of the shift. As shift and W stay within 1
    // in size, the hue cannot leave the band: 96.5 degrees at full shift and weight lands on 160.
    const float d = shift < 0.0f ? l - kFoliage.start : kFoliage.end - l;
    const float H2 = std::fmod(l + d * shift * W, 1.0f) * 360.0f;
    float c[3];
    Hsv2Rgb(&c[0], &c[1], &c[2], H2, S, V);
    // 1.1565176 = 1 / (1 - e^-2): a channel at 1 stays at 1.
    for (float& v : c) v = v + (1.1565176f * (1.0f - std::exp(-2.0f * v)) - v) * W;
    const float y = luma(c[0], c[1], c[2]);
    const float k = 2.0f * (1.0f - y) * W + 1.0f;
    for (float& v : c) v = clampUnit((v - y) * k + y);
    // amount reaches 1.2, past the worked colour, hence the clamp: 0.2 worked to 0.4 becomes 0.44.
    for (int n = 0; n < 3; ++n) c[n] = clampUnit(L[n] + (c[n] - L[n]) * amount);
    return {P.encode(c[0]), P.encode(c[1]), P.encode(c[2])};
}

}  // namespace

const EffectDescription& FoliageEnhanceEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     {{kShift, -100, 100, 0},
                                      {kAmount, 0, 100, 0}}};
    return d;
}

bool FoliageEnhanceEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float shift = parameters.mapped(kShift, -1.0f, 1.0f, 0.0f);
    const float amount = parameters.mapped(kAmount, 0.0f, 1.2f, 0.6f);
    auto makeFunction = [shift, amount]() -> BakedColourTable::ColourFunction {
        auto powers = std::make_shared<const Powers>();
        return [powers, shift, amount](const PixelRGB<float>& c) { return foliage(*powers, shift, amount, c); };
    };
    const size_t count = size_t(std::max<int64_t>(ctx.input->area(), 0));
    table.apply({shift, amount}, makeFunction, ctx.input->data(), ctx.output->data(), count);
    return true;
}

}  // namespace vexa
