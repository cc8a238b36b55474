/*
 * Builds one kernel per radius from 1 to the largest blur b, then filters pixels with the kernel
 * that suits their distance from the ellipse. focus::Geometry gives a weight from 0 to 1, and b
 * times that weight picks the radius. The ellipse fields must be set before prepare runs, and
 * prepare must run before weight is called.
 */
#include <vexa/blur_detail_effects/FocusBlurDevEffect.h>

#include <cmath>
#include <numbers>

#include <vexa/blur_detail_effects/FocusBlurKernels.h>
#include <vexa/blur_detail_effects/LookEffectSupport.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

const EffectDescription& FocusBlurDevEffect::description() {
    static const EffectDescription d{"VEXAFocusBlurDevEffect",
                                     1,
                                     {{"Blur Type", 0, 100, 0},
                                      {"Amount", 0, 100, 0},
                                      {"Tilt", -100, 100, 0},
                                      {"Inner Radius", 0, 100, 0},
                                      {"Outer Radius", 0, 100, 0},
                                      {"Origin X", -100, 100, 0},
                                      {"Origin Y", -100, 100, 0},
                                      {"Ratio", -100, 100, 0}},
                                     OutputBound{.light = LightAboveOne::Bound}};
    return d;
}

bool FocusBlurDevEffect::processImage(EffectCallContext& ctx) {
    const look::ParameterMapper map{parameters};
    const Parameter* type = Parameters::get(parameters, "Blur Type");
    const bool disc = focus::isDiscType(type ? type->value : 0.0f);
    const float A = map("Amount", 0.0f, 15.0f, 7.5f);
    const Rect rect = look::callRegion(ctx);
    const int w = ctx.input->width(), h = ctx.input->height();
    // Converts the radius from region pixels to input pixels: A = 15 with a 1000 wide region shown
    // 500 wide gives 7.5, so b = 7.
    const float bf = rect.width > 0 ? A * float(w) / float(rect.width) : 0.0f;
    // The cap keeps the int conversion in range and bounds the kernel memory, which grows with the
    // cube of b; NaN fails the first test and gives 0.
    const int b = bf > 1.0f ? (bf < 4096.0f ? int(bf) : 4096) : 0;
    if (b <= 1) return look::passThrough(ctx.input, ctx.output);
    std::vector<std::vector<float>> kernels(size_t(b) + 1);
    for (int j = 1; j <= b; ++j) kernels[size_t(j)] = focus::makeKernel(j, disc);

    constexpr float halfPi = std::numbers::pi_v<float> / 2.0f;
    focus::Geometry g;
    g.tilt = map("Tilt", -halfPi, halfPi, 0.0f);
    g.inner = map("Inner Radius", 0.1f, 0.5f, 0.3f);
    g.outer = map("Outer Radius", 0.2f, 0.5f, 0.35f);
    g.originX = map("Origin X", 0.0f, 1.0f, 0.5f);
    g.originY = map("Origin Y", 0.0f, 1.0f, 0.5f);
    g.ratio = map("Ratio", 0.2f, 1.8f, 1.0f);
    g.prepare(ctx.input->size(), rect, look::pictureSize(ctx));

    // The convolution reads neighbours of pixels already written, so the source must not share the
    // output's memory.
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    const PixelRGB<float>* in = input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            // Truncates: with b = 10, weight 0.55 gives k = 5, and weight 0.05 gives 0, a plain
            // copy that avoids the empty kernels[0].
            const int k = int(float(b) * g.weight(x, y));
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            out[i] = k <= 0 ? in[i] : focus::convolveAt(in, w, h, x, y, kernels[size_t(std::min(k, b))].data(), k);
        }
    });
    return true;
}

}  // namespace vexa
