/*
 * Blurs the whole input into a temporary buffer at one radius, then mixes sharp and blurred pixels
 * by the ellipse weight from focus::Geometry. The kernel work is therefore the same wherever the
 * ellipse lies. Parameters are read by position, so their order in the description is part of the
 * contract.
 */
#include <vexa/blur_detail_effects/FocusBlurEffect.h>

#include <variant>

#include <vexa/blur_detail_effects/FocusBlurKernels.h>
#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

const EffectDescription& FocusBlurEffect::description() {
    static const EffectDescription d{"VEXASimpleFocusBlurEffect",
                                     {{"FocusArea", -100, 100, 0},
                                      {"Blur Type", 0, 100, 0},
                                      {"Amount", 0, 100, 0}}};
    return d;
}

bool FocusBlurEffect::processImage(EffectCallContext& ctx) {
    const ParameterOptionalData data = parameters.empty() ? ParameterOptionalData() : parameters[0].optionalData();
    const std::vector<float>& list = std::get<std::vector<float>>(data);
    const Rect rect = look::callRegion(ctx);
    const int w = ctx.input->width(), h = ctx.input->height();
    const float amount = parameters.size() > 2 ? parameters[2].value : 0.0f;
    // Amount 20 is a radius of 7 when the input has the region's width; at half that width it is
    // 3.5, truncated to 3.
    const float bf = rect.width > 0 ? float(w) * (amount * 0.35f) / float(rect.width) : 0.0f;
    const int b = bf >= 2.0f ? (bf < 4096.0f ? int(bf) : 4096) : 0;
    // Guards the indexing below: the list needs its six entries, and b of 2 or more implies at
    // least three parameters, so parameters[1] exists.
    if (list.size() != 6 || b < 2) return look::passThrough(ctx.input, ctx.output);
    const std::vector<float> kernel = focus::makeKernel(b, focus::isDiscType(parameters[1].value));
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    const PixelRGB<float>* in = input->data();
    ManagedBuffer<PixelRGB<float>> blurred(size_t(w) * size_t(h));
    PixelRGB<float>* bl = blurred.data();
    forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) bl[size_t(y) * size_t(w) + size_t(x)] = focus::convolveAt(in, w, h, x, y, kernel.data(), b);
    });

    focus::Geometry g;
    // The list goes in unmapped, with tilt in radians. prepare has to follow these assignments
    // because it limits inner and derives the sine and cosine from tilt.
    g.tilt = list[0];
    g.inner = list[1];
    g.outer = list[2];
    g.originX = list[3];
    g.originY = list[4];
    g.ratio = list[5];
    g.prepare(input->size(), rect, look::pictureSize(ctx), true);
    PixelRGB<float>* out = ctx.output->data();
    forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const float t = g.weight(x, y);
            // Weight 0 returns the input value unchanged; in 0.2, blurred 0.6 and t 0.5 give 0.4.
            out[i] = {in[i].r + (bl[i].r - in[i].r) * t, in[i].g + (bl[i].g - in[i].g) * t,
                      in[i].b + (bl[i].b - in[i].b) * t};
        }
    });
    return true;
}

}  // namespace vexa
