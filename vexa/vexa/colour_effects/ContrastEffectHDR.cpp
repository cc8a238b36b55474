/*
 * Builds one power function from the slider and applies it to the channels as a curve mirrored
 * about one half, so shadows and highlights bend by equal amounts in opposite directions.
 */
#include <vexa/colour_effects/ContrastEffectHDR.h>

#include <algorithm>
#include <cmath>

#include <vexa/imaging/PowFunc.h>
#include <vexa/tone_effects/ChannelCurve.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAContrastEffectHDR";
const char kContrast[] = "Contrast";

}  // namespace

const EffectDescription& ContrastEffectHDR::description() {
    static const EffectDescription d{kIdentifier, {{kContrast, -100, 100, 0}}};
    return d;
}

bool ContrastEffectHDR::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float c = parameters.mapped(kContrast, -0.85f, 0.85f, 0.0f);
    // Negative settings use the reciprocal exponent: 0.85 gives 1.85, -0.85 about 0.54, which
    // makes the two curves inverses.
    const float p = c > 0.0f ? 1.0f + std::fabs(c) : 1.0f / (1.0f + std::fabs(c));
    const PowFunc P(p, PowFunc::DEFAULT_LUT_SIZE, PowFunc::DEFAULT_LUT_INTERPOLATE);
    auto curve = [&P](float x) {
        const float o = x > 1.0f ? x - 1.0f : std::min(x, 0.0f);
        const float v = x - o;
        // With p = 1.85, 0.25 becomes about 0.139 and 0.75 about 0.861.
        return v >= 0.5f ? o + 1.0f - 0.5f * P(2.0f - 2.0f * v) : o + 0.5f * P(2.0f * v);
    };
    applyChannelCurve(ctx, curve);
    return true;
}

}  // namespace vexa
