/*
 * Blends the picture with a smoothed version of itself, channel by channel. The guided filter
 * writes its result straight into the output, and a second pass moves each value from there
 * towards, or past, the copied input value. A weight below 1 keeps part of the smoothing; one
 * above 1 exaggerates what the filter took away.
 */
#include <vexa/denoise_effects/DenoiseStructureEffect.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

const EffectDescription& DenoiseStructureEffect::description() {
    static const EffectDescription d{"VEXADenoiseStructureEffect",
                                     1,
                                     {{"Amount", 0, 100, 50},
                                      {"Radius", 0, 100, 50, false, SliderMapping{2.67f, 4.76f, 3.62f}},
                                      {"Protection", 0, 100, 0, false, SliderMapping{0.f, 1.f, 0.5f}}},
                                     OutputBound{.light = LightAboveOne::Clip}};
    return d;
}

bool DenoiseStructureEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const Parameter* amount = Parameters::get(parameters, "Amount");
    const float A = amount ? amount->value : 50.f;
    const float rho = mappedSlider(1);
    const float p = mappedSlider(2);
    const int W = ctx.input->width(), H = ctx.input->height();
    const size_t N = size_t(W) * size_t(H);
    if (N == 0) return true;
    using Rgb = PixelRGB<float>;
    // The filter overwrites the output, and the blend below still needs the unfiltered values.
    ManagedBuffer<Rgb> copy(N);
    std::memcpy(copy.data(), ctx.input->data(), N * sizeof(Rgb));
    const Rgb* I = copy.data();
    Rgb* out = ctx.output->data();
    zaze_guided_filter_rgb(&I->r, &out->r, W, H, rho * 23.04f, 0.04f);
    // The two slopes meet at 50, where k is 1 and the input comes back. Without protection, 0
    // gives the filtered value alone and 100 gives k = 4.
    const float k = 0.01f * A > 0.5f ? 0.06f * A - 2.f : 0.02f * A;
    const float protect = p * (1.f + 0.29999995f * p);
    auto channel = [&](float F, float in) {
        const float f0 = std::max(F, 0.f);
        const float s = f0 == 0.f ? 0.f : std::sqrt(f0);
        // Protection moves the weight from k towards 1, more so where the filtered value is
        // bright: k = 0, p = 0.5 (protect 0.575) and F = 0.25 give 0.2875.
        const float w = k + (1.f - k) * protect * s;
        return std::clamp(F + w * (in - F), 0.f, 1.f);
    };
    forEachPixel(W, H, [&](size_t i) {
        out[i] = {channel(out[i].r, I[i].r), channel(out[i].g, I[i].g), channel(out[i].b, I[i].b)};
    });
    return true;
}

}  // namespace vexa
