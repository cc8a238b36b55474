/*
 * Runs the guided filter into the output and then blends that result with the input. processImage
 * maps the sliders, gets a radius in pixels of the region from filterRadius, and skips the filter
 * or the blend at the two ends of "Amount".
 */
#include <vexa/blur_detail_effects/ImageSoftenerEffect.h>

#include <algorithm>

#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

const EffectDescription& ImageSoftenerEffect::description() {
    static const EffectDescription d{"VEXAImageSoftenerEffect",
                                     {{"Amount", 0, 100, 0},
                                      {"Epsilon", 0, 100, 5},
                                      {"Radius", 0, 100, 50}}};
    return d;
}

int ImageSoftenerEffect::filterRadius(float rr, int shortSide) {
    // rr loses its fraction before it is scaled by about 1/1080 of the short side: 27.5 counts as
    // 27, and a short side of 1500 then gives 37.5, cut to 37.
    return int(float(int(rr)) * 0.0009259259f * float(shortSide));
}

bool ImageSoftenerEffect::processImage(EffectCallContext& ctx) {
    const float a = parameters.mapped("Amount", 0.0f, 1.0f, 0.5f);
    const float eps = parameters.mapped("Epsilon", 0.01f, 0.6f, 0.16f);
    const float rr = parameters.mapped("Radius", 5.0f, 50.0f, 27.5f);
    if (a == 0.0f) return look::passThrough(ctx.input, ctx.output);
    // The mix below reads the input after the filter has filled the output, so the two need
    // separate pixels.
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    const int w = input->width(), h = input->height();
    if (w <= 0 || h <= 0) return true;
    const int R = filterRadius(rr, std::min(w, h));
    zaze_guided_filter_rgb(reinterpret_cast<const float*>(input->data()), reinterpret_cast<float*>(ctx.output->data()),
                           uint64_t(w), uint64_t(h), float(R), eps);
    // At full amount the filter's output already is the result.
    if (a >= 1.0f) return true;
    const PixelRGB<float>* in = input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(w, h, [&](size_t i) {
        out[i] = {in[i].r + (out[i].r - in[i].r) * a, in[i].g + (out[i].g - in[i].g) * a,
                  in[i].b + (out[i].b - in[i].b) * a};
    });
    return true;
}

}  // namespace vexa
