#include <vexa/tone_effects/ContrastAutoEffect.h>

#include <cstring>

#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/RobustLevels.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAContrastAutoEffect";
const char kContrastAuto[] = "ContrastAuto";

}  // namespace

ContrastAutoEffect::ContrastAutoEffect() {}

const EffectDescription& ContrastAutoEffect::description() {
    // Its look on the sweep's pictures: up to 1.49 times the input's top (stlouis-merge), 0.17 of it below its bottom
    // (stlouis-merge at full size).
    static const EffectDescription d{kIdentifier, 1, {{kContrastAuto, -100, 100, 0}},
                                     OutputBound{.headroom = 1.65f, .undershoot = 0.21f}};
    return d;
}

bool ContrastAutoEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float amount = parameters.mapped(kContrastAuto, -1.0f, 1.0f, 0.0f);
    const ImageData& stats = ctx.reference ? *ctx.reference : *ctx.input;
    const auto [lo, hi] = min_max_value_filtered_rgb(&stats.data()->r, size_t(stats.width()), size_t(stats.height()), 0.9999);
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    // A black picture or a one-pixel reference has no range to stretch over.
    if (!(hi > lo)) {
        if (out != in) std::memcpy(out, in, size_t(ctx.input->sizeInBytes()));
        return true;
    }
    const float scale = 1.0f / (hi - lo);
    forEachPixel(ctx.input->width(), ctx.input->height(), [&](size_t i) {
        const PixelRGB<float> p = in[i];
        const float Y = luma(p);
        const float Cb = -0.169f * p.r - 0.331f * p.g + 0.5f * p.b;
        const float Cr = 0.5f * p.r - 0.419f * p.g - 0.081f * p.b;
        const float Y1 = Y + amount * ((Y - lo) * scale - Y);
        out[i] = {Y1 + 1.402f * Cr, Y1 - 0.344f * Cb - 0.714f * Cr, Y1 + 1.772f * Cb};
    });
    return true;
}

}  // namespace vexa
