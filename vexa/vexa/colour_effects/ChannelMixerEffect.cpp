/*
 * Mixes the channels of a colour through a 3 x 4 matrix read from twelve sliders. processImage
 * copies the input when the sliders are at their defaults; otherwise it keys the table on the
 * matrix and bakes mixColour into it. The two colour transforms are made once in the constructor
 * and used by that baking.
 */
#include <vexa/colour_effects/ChannelMixerEffect.h>

#include <algorithm>
#include <array>

#include <lcms2.h>

#include <vexa/color/ColorTransform.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAChannelMixerEffect";
const char* const kNames[12] = {"RRed", "RGreen", "RBlue", "RConstant", "GRed", "GGreen",
                                "GBlue", "GConstant", "BRed", "BGreen", "BBlue", "BConstant"};
const float kDefaults[12] = {100, 0, 0, 0, 0, 100, 0, 0, 0, 0, 100, 0};

}  // namespace

ChannelMixerEffect::ChannelMixerEffect()
    : toSRgbTransform(createKelvraSRgbTransformFloat()), fromSRgbTransform(createSRgbKelvraTransformFloat()) {}

// The effect owns both handles; either may be null, in which case mixColour skips that conversion.
ChannelMixerEffect::~ChannelMixerEffect() {
    if (toSRgbTransform) cmsDeleteTransform(toSRgbTransform);
    if (fromSRgbTransform) cmsDeleteTransform(fromSRgbTransform);
}

const EffectDescription& ChannelMixerEffect::description() {
    // Its look on the sweep's pictures: 0.25 % specks (Oxford_Church.hdr).
    static const EffectDescription d{kIdentifier, 1, [] {
                                         std::vector<SliderRow> rows;
                                         for (int n = 0; n < 12; ++n) rows.push_back({kNames[n], -200, 200, kDefaults[n]});
                                         return rows;
                                     }(),
                                     OutputBound{.specks = 0.004f}};
    return d;
}

PixelRGB<float> ChannelMixerEffect::mixColour(const float* m, const PixelRGB<float>& c) const {
    // s starts as a copy of the colour so that the mix still has its input when there is no
    // transform to sRGB.
    float in[3] = {c.r, c.g, c.b}, s[3] = {c.r, c.g, c.b};
    if (toSRgbTransform) cmsDoTransform(toSRgbTransform, in, s, 1);
    float o[3];
    for (int row = 0; row < 3; ++row) {
        // Four values a row: three weights, then the constant. Weights 0.5, 0.5, 0 and constant 0
        // turn (0.8, 0.4, 0.1) into 0.6.
        const float* w = m + 4 * row;
        o[row] = std::clamp(w[0] * s[0] + w[1] * s[1] + w[2] * s[2] + w[3], 0.0f, 1.0f);
    }
    float k[3] = {o[0], o[1], o[2]};
    if (fromSRgbTransform) cmsDoTransform(fromSRgbTransform, o, k, 1);
    return {k[0], k[1], k[2]};
}

bool ChannelMixerEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    std::array<float, 12> m;
    for (int n = 0; n < 12; ++n)
        m[size_t(n)] = parameters.mapped(kNames[n], -2.0f, 2.0f, 0.0f);
    // At its defaults the mix changes nothing; its colour table would still clip HDR light and
    // round the rest to the table's steps.
    bool atDefaults = true;
    // Compares the raw slider values, not the mapped ones; a missing parameter counts as being at
    // its default.
    for (int n = 0; n < 12; ++n) {
        const Parameter* p = Parameters::get(parameters, kNames[n]);
        atDefaults = atDefaults && (!p || p->value == kDefaults[n]);
    }
    if (atDefaults) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    // The matrix is captured by value, so the function does not depend on this call's local array.
    auto makeFunction = [this, m]() -> BakedColourTable::ColourFunction {
        return [this, m](const PixelRGB<float>& c) { return mixColour(m.data(), c); };
    };
    const size_t count = size_t(std::max<int64_t>(ctx.input->area(), 0));
    table.apply(std::vector<float>(m.begin(), m.end()), makeFunction, ctx.input->data(), ctx.output->data(), count);
    return true;
}

}  // namespace vexa
