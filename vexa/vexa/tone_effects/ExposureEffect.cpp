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
    static const EffectDescription d{kIdentifier, {{kExposure, -100, 100, 0}}};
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
    const zaze::curve_ext_t curve([e](float x) { return apply_exposure(x, e, 0.9f, 0.5f); });
    applyChannelCurve(ctx, curve);
    return true;
}

}  // namespace vexa
