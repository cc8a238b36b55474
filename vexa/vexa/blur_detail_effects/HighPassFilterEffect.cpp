#include <vexa/blur_detail_effects/HighPassFilterEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/color/IppFilters.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

const EffectDescription& HighPassFilterEffect::description() {
    // Its look on the sweep's pictures: up to 1.44 times the input's top (1_StLouisArchMultExpEV-1.82.jpeg at full
    // size), 0.18 of it below its bottom (1_StLouisArchMultExpEV-1.82.jpeg at full size).
    static const EffectDescription d{"VEXAHighPassFilterEffect", 1, {{"Radius", 0, 30, 0}},
                                     OutputBound{.headroom = 1.6f, .undershoot = 0.22f}};
    return d;
}

bool HighPassFilterEffect::processImage(EffectCallContext& ctx) {
    const Parameter* p = Parameters::get(parameters, "Radius");
    const int w = ctx.input->width(), h = ctx.input->height();
    const float r = ((p ? p->value : 0.0f) * 0.0009765625f * float(w)) * callScale(ctx);
    if (r == 0.0f || std::isnan(r)) return look::passThrough(ctx.input, ctx.output);
    // The blur writes the output before the pass reads the input.
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    if (w <= 0 || h <= 0) return true;
    GaussianBlurRGB(ctx.output->data(), input->data(), w, h, std::max(r, 1.0f));
    const PixelRGB<float>* in = input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(w, h, [&](size_t i) {
        out[i] = {(in[i].r + 0.5f) - out[i].r, (in[i].g + 0.5f) - out[i].g, (in[i].b + 0.5f) - out[i].b};
    });
    return true;
}

}  // namespace vexa
