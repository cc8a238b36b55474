/*
 * Smooths the picture with up to three guided-filter passes run in place on the output, each
 * working on the result of the one before. An untouched copy of the input is held aside, and the
 * last loop mixes the filtered output over it by "Amount".
 */
#include <vexa/blur_detail_effects/SmartBlurEffect.h>

#include <cstring>

#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

const EffectDescription& SmartBlurEffect::description() {
    static const EffectDescription d{"VEXASmartBlurEffect",
                                     {{"Amount", 0, 100, 0},
                                      {"Smooth", 0, 200, 100},
                                      {"Boost", 0, 100, 0}}};
    return d;
}

// Multiplying by the scale keeps the smoothing the same relative to the whole picture when only a
// part is processed. A width of 1000 at scale 1 gives about 1.0, 2.4 and 20.4; at scale 2 each
// doubles.
std::array<float, 3> SmartBlurEffect::radii(float Wf, float E) {
    return {0.0009960937f * Wf * E, Wf * 0.0023984376f * E, Wf * 0.020389382f * E};
}

bool SmartBlurEffect::processImage(EffectCallContext& ctx) {
    // A missing parameter reads as 0, so without "Amount" the mix returns the input.
    const auto value = [&](const char* name) {
        const Parameter* p = Parameters::get(parameters, name);
        return p ? p->value : 0.0f;
    };
    const float amount = value("Amount") * 0.01f, smooth = value("Smooth"), boost = value("Boost");
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    const int w = input->width(), h = input->height();
    if (w <= 0 || h <= 0) return true;
    const size_t n = size_t(w) * size_t(h);
    ManagedBuffer<PixelRGB<float>> original(n);
    std::memcpy(original.data(), input->data(), n * sizeof(PixelRGB<float>));
    std::memcpy(ctx.output->data(), input->data(), n * sizeof(PixelRGB<float>));
    const auto r = radii(float(w), callScale(ctx));
    auto* out = reinterpret_cast<float*>(ctx.output->data());
    if (smooth * 0.01f > 0.0f) {
        // The added constant keeps eps above zero for small slider values; "Smooth" at 100 gives
        // 0.0404.
        const float eps = smooth * 0.0004f + 0.0004f;
        zaze_guided_filter_rgb(out, out, uint64_t(w), uint64_t(h), r[0], eps);
        zaze_guided_filter_rgb(out, out, uint64_t(w), uint64_t(h), r[1], eps);
    }
    if (boost * 0.01f > 0.0f)
        zaze_guided_filter_rgb(out, out, uint64_t(w), uint64_t(h), r[2], boost * 0.0008f + 0.0004f);
    const PixelRGB<float>* s = original.data();
    PixelRGB<float>* o = ctx.output->data();
    forEachPixel(w, h, [&](size_t i) {
        o[i] = {s[i].r + (o[i].r - s[i].r) * amount, s[i].g + (o[i].g - s[i].g) * amount,
                s[i].b + (o[i].b - s[i].b) * amount};
    });
    return true;
}

}  // namespace vexa
