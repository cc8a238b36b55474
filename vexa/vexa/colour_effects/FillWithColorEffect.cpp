#include <vexa/colour_effects/FillWithColorEffect.h>

#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAFillWithColorEffect";

}  // namespace

FillWithColorEffect::FillWithColorEffect() {
    setParametersDefault();
    identifier = kIdentifier;
}

std::vector<Parameter> FillWithColorEffect::getDefaultParameters() const {
    return {Parameter("Amount", 0, 100, 0, false), Parameter("Red", 0, 100, 0, false),
            Parameter("Green", 0, 100, 100, false), Parameter("Blue", 0, 100, 0, false)};
}

bool FillWithColorEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    auto mapped = [&](const char* name) {
        return parameters.mapped(name, 0.0f, 1.0f, 0.5f);
    };
    const float a = mapped("Amount"), r = mapped("Red"), g = mapped("Green"), b = mapped("Blue");
    if (a == 0.0f) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(ctx.input->width(), ctx.input->height(), [&](size_t i) {
        const PixelRGB<float> x = in[i];
        out[i] = {x.r + (r - x.r) * a, x.g + (g - x.g) * a, x.b + (b - x.b) * a};
    });
    return true;
}

}  // namespace vexa
