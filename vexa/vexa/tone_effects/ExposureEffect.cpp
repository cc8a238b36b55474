#include <vexa/tone_effects/ExposureEffect.h>

#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SampledCurve.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAExposureEffect";
const char kExposure[] = "Exposure";

}  // namespace

ExposureEffect::ExposureEffect() {
    setParametersDefault();
    identifier = kIdentifier;
}

std::vector<Parameter> ExposureEffect::getDefaultParameters() const {
    return {Parameter(kExposure, -100, 100, 0, false)};
}

bool ExposureEffect::processImage(EffectCallContext& ctx) {
    const float e = Parameters::_mapParameter(Parameters::get(parameters, kExposure), 0.6f, 1.56f, 1.0f);
    const zaze::curve_ext_t curve([e](float x) { return apply_exposure(x, e, 0.9f, 0.5f); });
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(ctx.input->width(), ctx.input->height(),
                 [&](size_t i) { out[i] = {curve(in[i].r), curve(in[i].g), curve(in[i].b)}; });
    return true;
}

}  // namespace vexa
