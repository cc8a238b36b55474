// The colour looks on a 24-megapixel picture (6000 x 4000), megapixels per second: bleach
// bypass on its first call (a new effect: the luminance map is computed and the table filled)
// and on a repeated call (the map and the table reused), the shadows effect, and the channel
// mixer with an unchanged matrix (mapping only).
#include <memory>

#include <vexa/colour_effects/ChannelMixerEffect.h>
#include <vexa/colour_effects/ComplexBleachEffect.h>
#include <vexa/colour_effects/ShadowsEffect.h>
#include <vexa/effects/Effect.h>
#include <vexa/image/ImageData/ImageData.h>

#include "BenchSupport.h"

namespace {

using vxbench::k24MP;

vexa::EffectCallContext call() {
    vexa::EffectCallContext ctx;
    ctx.input = vxbench::picture24MP();
    ctx.output = std::make_shared<vexa::ImageData>(ctx.input->size(), vexa::ImageDataColorProfileType_sRGB);
    ctx.roi = ctx.input->rect();
    return ctx;
}

void BM_BleachFirstCall(benchmark::State& state) {
    vexa::EffectCallContext ctx = call();
    for (auto _ : state) {
        vexa::ComplexBleachEffect effect;
        vxbench::setParameter(effect, "Amount", 80);
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    vxbench::setMegapixelRate(state, double(k24MP.area()));
}

void BM_BleachRepeatedCall(benchmark::State& state) {
    vexa::EffectCallContext ctx = call();
    vexa::ComplexBleachEffect effect;
    vxbench::setParameter(effect, "Amount", 80);
    effect.processImage(ctx);
    for (auto _ : state) {
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    vxbench::setMegapixelRate(state, double(k24MP.area()));
}

void BM_Shadows(benchmark::State& state) {
    vexa::EffectCallContext ctx = call();
    vexa::ShadowsEffect effect;
    vxbench::setParameter(effect, "Shadows", 60);
    for (auto _ : state) {
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    vxbench::setMegapixelRate(state, double(k24MP.area()));
}

void BM_ChannelMixerMapOnly(benchmark::State& state) {
    vexa::EffectCallContext ctx = call();
    vexa::ChannelMixerEffect effect;
    vxbench::setParameter(effect, "RGreen", 30);
    effect.processImage(ctx);
    for (auto _ : state) {
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    vxbench::setMegapixelRate(state, double(k24MP.area()));
}

BENCHMARK(BM_BleachFirstCall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BleachRepeatedCall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Shadows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChannelMixerMapOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
