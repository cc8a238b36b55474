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

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

const vexa::ImageDataPtr& picture() {
    static const vexa::ImageDataPtr img = [] {
        auto p = std::make_shared<vexa::ImageData>(vexa::Size{kWidth, kHeight}, vexa::ImageDataColorProfileType_sRGB);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                p->at(x, y) = {0.02f + 1.1f * float(x) / kWidth, 0.05f + 0.6f * float(y) / kHeight,
                               0.1f + 0.3f * float((x + y) % 97) / 97.0f};
        return p;
    }();
    return img;
}

void setValue(vexa::Effect& effect, const char* name, float value) {
    auto list = effect.getCurrentParameters();
    for (auto& p : list)
        if (p.name == name) p.setValue(value);
    effect.setParameters(list);
}

vexa::EffectCallContext call() {
    vexa::EffectCallContext ctx;
    ctx.input = picture();
    ctx.output = std::make_shared<vexa::ImageData>(ctx.input->size(), vexa::ImageDataColorProfileType_sRGB);
    ctx.roi = ctx.input->rect();
    return ctx;
}

void rate(benchmark::State& state) {
    state.counters["MP/s"] =
        benchmark::Counter(double(kWidth) * kHeight * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BleachFirstCall(benchmark::State& state) {
    vexa::EffectCallContext ctx = call();
    for (auto _ : state) {
        vexa::ComplexBleachEffect effect;
        setValue(effect, "Amount", 80);
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    rate(state);
}

void BM_BleachRepeatedCall(benchmark::State& state) {
    vexa::EffectCallContext ctx = call();
    vexa::ComplexBleachEffect effect;
    setValue(effect, "Amount", 80);
    effect.processImage(ctx);
    for (auto _ : state) {
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    rate(state);
}

void BM_Shadows(benchmark::State& state) {
    vexa::EffectCallContext ctx = call();
    vexa::ShadowsEffect effect;
    setValue(effect, "Shadows", 60);
    for (auto _ : state) {
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    rate(state);
}

void BM_ChannelMixerMapOnly(benchmark::State& state) {
    vexa::EffectCallContext ctx = call();
    vexa::ChannelMixerEffect effect;
    setValue(effect, "RGreen", 30);
    effect.processImage(ctx);
    for (auto _ : state) {
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    rate(state);
}

BENCHMARK(BM_BleachFirstCall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BleachRepeatedCall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Shadows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChannelMixerMapOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
