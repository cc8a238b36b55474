// The colour effects on a 24-megapixel picture (6000 x 4000), megapixels per second: vibrance
// and HSL channels with a new value every run (table refill and mapping) and with the same
// value (mapping only), against the vibrance colour function evaluated at every pixel;
// saturation, white balance and the HDR Smart Tone in one pass each.
#include <algorithm>
#include <memory>
#include <vector>

#include <vexa/colour_effects/ChannelsEffect.h>
#include <vexa/colour_effects/DynBrightnessEffectHDR.h>
#include <vexa/colour_effects/SaturationEffect.h>
#include <vexa/colour_effects/VibranceEffect.h>
#include <vexa/colour_effects/WhiteBalanceEffect.h>
#include <vexa/effects/Effect.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/imaging/PixelLoops.h>

#include "BenchSupport.h"

namespace {

using vxbench::k24MP;

// newValue: the first parameter alternates between two values, so every run refills.
void run(benchmark::State& state, vexa::Effect& effect, bool newValue) {
    vexa::EffectCallContext ctx;
    ctx.input = vxbench::picture24MP();
    // The output picture is allocated once, before the loop, so the timed part holds no allocation
    // of it and each run overwrites the same buffer.
    ctx.output = std::make_shared<vexa::ImageData>(ctx.input->size(), vexa::ImageDataColorProfileType_sRGB);
    ctx.roi = ctx.input->rect();
    vxbench::setParameterAt(effect, 0, 40);
    // This call stays outside the loop so that whatever the effect prepares for the value 40 is
    // not charged to the first timed run.
    effect.processImage(ctx);
    int i = 0;
    for (auto _ : state) {
        // The setup left 40 in place, so the first timed run (i = 1) sets 20, the second sets 40
        // again, and no run meets the value of the one before. The cost of setting the parameter
        // is inside the measured time.
        if (newValue) vxbench::setParameterAt(effect, 0, (++i % 2) ? 20.0f : 40.0f);
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    vxbench::setMegapixelRate(state, double(k24MP.area()));
}

void BM_VibranceNewValue(benchmark::State& state) {
    vexa::VibranceEffect effect;
    run(state, effect, true);
}
void BM_VibranceSameValue(benchmark::State& state) {
    vexa::VibranceEffect effect;
    run(state, effect, false);
}
// Calls the colour function directly, with no effect object, table or context, as the baseline for
// the two vibrance runs above.
void BM_VibrancePerPixelFunction(benchmark::State& state) {
    const auto& input = vxbench::picture24MP();
    auto output = std::make_shared<vexa::ImageData>(input->size(), vexa::ImageDataColorProfileType_sRGB);
    const vexa::PixelRGB<float>* in = input->data();
    vexa::PixelRGB<float>* out = output->data();
    for (auto _ : state) {
        // The index i addresses both buffers, which have the same size. Each call reads only in[i]
        // and writes only out[i], so the result does not depend on the order in which pixels are
        // visited.
        vexa::forEachPixel(k24MP.width, k24MP.height, [&](size_t i) {
            const vexa::PixelRGB<float> x = in[i];
            const vexa::PixelRGB<float> q = {std::clamp(x.r, 0.0f, 1.0f), std::clamp(x.g, 0.0f, 1.0f),
                                             std::clamp(x.b, 0.0f, 1.0f)};
            const vexa::PixelRGB<float> t = vexa::VibranceEffect::vibrance(q, 0.24f);
            // What the clamp cut off is added back after the colour change: for x.r = 1.2, q.r is
            // 1.0 and the output is t.r + 0.2. Inside 0..1 the difference is zero.
            out[i] = {t.r + x.r - q.r, t.g + x.g - q.g, t.b + x.b - q.b};
        });
        benchmark::DoNotOptimize(out);
    }
    vxbench::setMegapixelRate(state, double(k24MP.area()));
}
void BM_ChannelsNewValue(benchmark::State& state) {
    vexa::ChannelsEffect effect;
    run(state, effect, true);
}
void BM_ChannelsSameValue(benchmark::State& state) {
    vexa::ChannelsEffect effect;
    run(state, effect, false);
}
// With false the first parameter stays at 40 throughout, so this and the two benchmarks below
// measure repeated runs with unchanged settings.
void BM_Saturation(benchmark::State& state) {
    vexa::SaturationEffect effect;
    run(state, effect, false);
}
void BM_WhiteBalance(benchmark::State& state) {
    vexa::WhiteBalanceEffect effect;
    run(state, effect, false);
}
void BM_SmartToneHDR(benchmark::State& state) {
    vexa::DynBrightnessEffectHDR effect;
    run(state, effect, false);
}

// UseRealTime bases the rate and the iteration count on wall time; the default CPU time would
// count the calling thread alone.
BENCHMARK(BM_VibranceNewValue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VibranceSameValue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VibrancePerPixelFunction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChannelsNewValue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChannelsSameValue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Saturation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WhiteBalance)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmartToneHDR)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
