// The tone effects on a 24-megapixel picture (6000 x 4000): one pass each of exposure,
// contrast and curves; highlights and shadows and smart tone once on a cache miss (the maps
// are made: the cache is cleared before every run) and once on a slider move over a region
// whose maps are cached. Megapixels per second as the rate.
#include <memory>
#include <string>
#include <vector>

#include <vexa/effects/Effect.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/tone_effects/ContrastEffect.h>
#include <vexa/tone_effects/CurveEffect.h>
#include <vexa/tone_effects/DynBrightnessEffect.h>
#include <vexa/tone_effects/ExposureEffect.h>
#include <vexa/tone_effects/HighlightsEffect.h>

#include "BenchSupport.h"

namespace {

// Renders the whole picture as its own region with caching on; `value` gives the first
// parameter's value of run i, and `clearEachRun` empties the caches before every run.
void run(benchmark::State& state, vexa::Effect& effect, float (*value)(int), bool clearEachRun) {
    const vexa::ImageDataPtr& input = vxbench::picture24MP();
    vexa::EffectCallContext ctx = vxbench::cachedWholePictureCall(effect, input);
    vxbench::setParameterAt(effect, 0, value(0));
    effect.processImage(ctx);  // warm: curves made, maps cached
    int i = 0;
    for (auto _ : state) {
        vxbench::setParameterAt(effect, 0, value(++i));
        if (clearEachRun) effect.clearCache();
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    vxbench::setMegapixelRate(state, double(input->area()));
}

float sliderMove(int i) { return float(20 + (i % 2) * 40); }
float fixedValue(int) { return 40.0f; }

void BM_Exposure(benchmark::State& state) {
    vexa::ExposureEffect effect;
    run(state, effect, fixedValue, false);
}
void BM_Contrast(benchmark::State& state) {
    vexa::ContrastEffect effect;
    run(state, effect, fixedValue, false);
}
void BM_Curves(benchmark::State& state) {
    vexa::CurveEffect effect;
    auto list = effect.getCurrentParameters();
    list[0].setOptionalData(std::vector<float>{0.4f, 0, 0.05f, 0.3f, 0.25f, 0.7f, 0.8f, 1, 0.95f});
    list[2].setOptionalData(std::vector<float>{0.5f, 0, 0, 0.5f, 0.55f, 1, 1});
    effect.setParameters(list);
    run(state, effect, [](int) { return 50.0f; }, false);
}
void BM_HighlightsShadowsMiss(benchmark::State& state) {
    vexa::HighlightsEffect effect;
    vxbench::setParameterAt(effect, 1, 30);
    run(state, effect, sliderMove, true);
}
void BM_HighlightsShadowsSliderMove(benchmark::State& state) {
    vexa::HighlightsEffect effect;
    vxbench::setParameterAt(effect, 1, 30);
    run(state, effect, sliderMove, false);
}
void BM_SmartToneMiss(benchmark::State& state) {
    vexa::DynBrightnessEffect effect;
    run(state, effect, sliderMove, true);
}
void BM_SmartToneSliderMove(benchmark::State& state) {
    vexa::DynBrightnessEffect effect;
    run(state, effect, sliderMove, false);
}

BENCHMARK(BM_Exposure)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Contrast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Curves)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HighlightsShadowsMiss)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HighlightsShadowsSliderMove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmartToneMiss)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmartToneSliderMove)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
