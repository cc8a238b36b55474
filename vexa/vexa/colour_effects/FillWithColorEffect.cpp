/*
 * Maps four percent sliders to fractions and moves each channel linearly towards the chosen
 * colour, keeping nothing between calls.
 */
#include <vexa/colour_effects/FillWithColorEffect.h>

#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAFillWithColorEffect";

}  // namespace

const EffectDescription& FillWithColorEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     {{"Amount", 0, 100, 0},
                                      {"Red", 0, 100, 0},
                                      {"Green", 0, 100, 100},
                                      {"Blue", 0, 100, 0}}};
    return d;
}

bool FillWithColorEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    auto mapped = [&](const char* name) {
        return parameters.mapped(name, 0.0f, 1.0f, 0.5f);
    };
    const float a = mapped("Amount"), r = mapped("Red"), g = mapped("Green"), b = mapped("Blue");
    // At Amount 0 the blend would return the input, so it is copied instead.
    if (a == 0.0f) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(ctx.input->width(), ctx.input->height(), [&](size_t i) {
        const PixelRGB<float> x = in[i];
        // With x.r = 0.2, r = 1 and a = 0.25 the result is 0.4. Nothing is clamped, so light above
        // 1 is only drawn nearer: 3 towards 0 at a = 0.5 gives 1.5.
        out[i] = {x.r + (r - x.r) * a, x.g + (g - x.g) * a, x.b + (b - x.b) * a};
    });
    return true;
}

}  // namespace vexa
