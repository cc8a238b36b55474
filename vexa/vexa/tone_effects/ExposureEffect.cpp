#include <vexa/tone_effects/ExposureEffect.h>

#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/SampledCurve.h>
#include <vexa/tone_effects/ChannelCurve.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAExposureEffect";
const char kExposure[] = "Exposure";

}  // namespace

ExposureEffect::ExposureEffect() {}

const EffectDescription& ExposureEffect::description() {
    // Its curve lifts 1 to 1.056 at +100 and goes on at slope 1 above it.
    static const EffectDescription d{kIdentifier, 1, {{kExposure, -100, 100, 0}},
                                     OutputBound{.headroom = 1.2f, .direction = Direction::FollowsSlider}};
    return d;
}

bool ExposureEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float e = parameters.mapped(kExposure, 0.6f, 1.56f, 1.0f);
    // At 1 the curve is the identity; its sampled table would still move values by its steps.
    if (e == 1.0f) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    // Sampled over 0..1; above 1 it goes on as the exposure does, at slope 1 from its value at 1.
    // The line through its values at 0.85 and 1 took a darkened picture's lamps up (2.87 to 3.83
    // at -50) and flattened a brightened one's light above 1 to about 1.1.
    const zaze::curve_t curve([e](float x) { return apply_exposure(x, e, 0.9f, 0.5f); });
    const float atOne = curve.lookup(1.0f);
    applyChannelCurve(ctx, [&curve, atOne](float x) { return x > 1.0f ? atOne + (x - 1.0f) : curve.lookup(x); });
    return true;
}

}  // namespace vexa
