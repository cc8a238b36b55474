#include <vexa/tone_effects/ContrastEffect.h>

#include <cmath>

#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SampledCurve.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAContrastEffect";
const char kContrast[] = "Contrast";

}  // namespace

std::shared_ptr<const zaze::curve_t> makeContrastCurve(float c) {
    const float k = c > 0.0f ? 1.0f + c : 1.0f / (1.0f + std::fabs(c));
    return std::make_shared<const zaze::curve_t>([k](float y) {
        return y < 0.5f ? 0.5f * std::pow(2.0f * y, k) : 1.0f - 0.5f * std::pow(2.0f - 2.0f * y, k);
    });
}

ContrastEffect::ContrastEffect() : curveCache(std::make_unique<CacheCurve>()) {}

ContrastEffect::~ContrastEffect() = default;

const EffectDescription& ContrastEffect::description() {
    static const EffectDescription d{kIdentifier, 1, {{kContrast, -100, 100, 0}},
                                     OutputBound{.light = LightAboveOne::Clip}};
    return d;
}

bool ContrastEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float c = parameters.mapped(kContrast, -1.0f, 1.0f, 0.0f);
    // Our own reference: a concurrent call with another value may replace the cached curve.
    const std::shared_ptr<const zaze::curve_t> curve = curveCache->get(c, [c] { return makeContrastCurve(c); }).get();
    const zaze::curve_t& f = *curve;
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    // Below 0 (a working-space colour outside its gamut) the curve's first step, extrapolated,
    // took -0.02 to -1.7 at "Contrast" -100: there the value keeps its distance below the
    // curve's black instead.
    const float black = f.lookup(0.0f);
    auto map = [&](float v) { return v < 0.0f ? black + v : f.lookup(v); };
    forEachPixel(ctx.input->width(), ctx.input->height(),
                 [&](size_t i) { out[i] = {map(in[i].r), map(in[i].g), map(in[i].b)}; });
    return true;
}

}  // namespace vexa
