// The local and colour-table tone effects on a 24-megapixel picture (6000 x 4000) with a
// 1600 x 1000 thumbnail: dynamic contrast with a cold curve cache (new strengths every run),
// a warm one, and a 1500 x 1000 preview of a region; colour-range contrast, graduated and
// brilliance-and-warmth with a table rebuild every run and as a pixel pass alone; high key.
// Megapixels per second of the rendered picture as the rate.
#include <memory>
#include <string>

#include <vexa/effects/Effect.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/tone_effects/AdjustableGraduatedEffect.h>
#include <vexa/tone_effects/BrillianceWarmthEffect.h>
#include <vexa/tone_effects/ContrastColorRangeEffect.h>
#include <vexa/tone_effects/DynamicContrastEffect.h>
#include <vexa/tone_effects/HighKeyEffect.h>

#include "BenchSupport.h"

namespace {

// Built on first use and kept, so the benchmarks share one input and none of them times its
// generation.
const vexa::ImageDataPtr& full() {
    static const vexa::ImageDataPtr img = vxbench::gradientPicture();
    return img;
}
const vexa::ImageDataPtr& thumbnail() {
    static const vexa::ImageDataPtr img = vxbench::gradientPicture({1600, 1000});
    return img;
}

// Tells the effect the geometry of the whole picture. The preview benchmark gets the same 6000 x
// 4000 frame although its input is smaller; what it covers is given by the region in the call
// context.
void place(vexa::Effect& effect) {
    auto ts = std::make_shared<vexa::ImageTransformSettings>();
    ts->size = vxbench::k24MP;
    ts->roi = vexa::RectF{0, 0, float(vxbench::k24MP.width), float(vxbench::k24MP.height)};
    auto extra = std::make_shared<vexa::EffectAdditionalSettings>();
    extra->transformSettings = ts;
    effect.setAdditionalSettings(extra);
    effect.readSettings("");
}

// Renders `input` as region `roi` of the picture; `name` takes value(i) in run i.
void run(benchmark::State& state, vexa::Effect& effect, const vexa::ImageDataPtr& input, vexa::Rect roi,
         const std::string& name, float (*value)(int)) {
    place(effect);
    vexa::EffectCallContext ctx;
    ctx.input = input;
    // One output serves all runs, so its allocation is not timed. It takes the size of the input,
    // not of the region.
    ctx.output = std::make_shared<vexa::ImageData>(input->size(), vexa::ImageDataColorProfileType_sRGB);
    ctx.roi = roi;
    ctx.reference = thumbnail();
    vxbench::setParameter(effect, name, value(0));
    // An untimed pass with value(0) fills whatever the effect keeps between calls. The loop starts
    // at value(1), so a changing parameter already differs from this pass in the first timed run,
    // while a fixed one matches it.
    effect.processImage(ctx);
    int i = 0;
    for (auto _ : state) {
        vxbench::setParameter(effect, name, value(++i));
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    // The rate counts input pixels: 1.5 megapixels per run for the 1500 x 1000 preview, not the 24
    // of the picture it belongs to.
    vxbench::setMegapixelRate(state, double(input->area()));
}

// Steps through 10 to 89 and wraps: run 79 gives 89, run 80 gives 10 again. Neighbouring runs
// never share a value, which is what forces a rebuild in the table benchmarks.
float changing(int i) { return float(10 + i % 80); }
// The same value in the warming pass and in the timed runs, leaving nothing new to build.
float fixed(int) { return 40.0f; }

void BM_DynamicContrastColdCache(benchmark::State& state) {
    vexa::DynamicContrastEffect effect(vexa::DynamicContrastEffect::kExpertIdentifier);
    vxbench::setParameter(effect, "Boost", 60);
    // Moves the smoothing, which the cached curves depend on, so they have to be made anew; Boost
    // is not touched between runs.
    run(state, effect, full(), full()->rect(), "Histogram smoothing", changing);
}
void BM_DynamicContrastWarmCache(benchmark::State& state) {
    vexa::DynamicContrastEffect effect(vexa::DynamicContrastEffect::kExpertIdentifier);
    // Moves Boost alone. The curves from the warming pass stay usable, so the difference from the
    // cold benchmark is roughly the cost of making them.
    run(state, effect, full(), full()->rect(), "Boost", changing);
}
void BM_DynamicContrastPreview(benchmark::State& state) {
    static const vexa::ImageDataPtr preview = vxbench::gradientPicture({1500, 1000});
    vexa::DynamicContrastEffect effect(vexa::DynamicContrastEffect::kExpertIdentifier);
    // The region starts at 1500, 1000 inside the full frame, while input and output are both 1500
    // x 1000.
    run(state, effect, preview, {1500, 1000, 3000, 2000}, "Boost", changing);
}
void BM_ColorRangeRebuild(benchmark::State& state) {
    vexa::ContrastColorRangeEffect effect;
    vxbench::setParameter(effect, "Color Contrast", 60);
    // Hue takes a new value in each run, so the time holds the table rebuild and the pixel pass
    // together. Subtract the result of the pixel-pass benchmark to estimate the rebuild alone.
    run(state, effect, full(), full()->rect(), "Hue", changing);
}
void BM_ColorRangePixelPass(benchmark::State& state) {
    vexa::ContrastColorRangeEffect effect;
    vxbench::setParameter(effect, "Color Contrast", 60);
    run(state, effect, full(), full()->rect(), "Hue", fixed);
}
void BM_GraduatedRebuild(benchmark::State& state) {
    vexa::AdjustableGraduatedEffect effect;
    run(state, effect, full(), full()->rect(), "ExposureT", changing);
}
void BM_GraduatedPixelPass(benchmark::State& state) {
    vexa::AdjustableGraduatedEffect effect;
    // Same effect and region as the rebuild benchmark; only the value function differs, which
    // keeps the two comparable.
    run(state, effect, full(), full()->rect(), "ExposureT", fixed);
}
void BM_BrillianceRebuild(benchmark::State& state) {
    vexa::BrillianceWarmthEffect effect;
    vxbench::setParameter(effect, "Warmth", 30);
    // Warmth is set once, and only Vividness moves from run to run.
    run(state, effect, full(), full()->rect(), "Vividness", changing);
}
void BM_BrilliancePixelPass(benchmark::State& state) {
    vexa::BrillianceWarmthEffect effect;
    vxbench::setParameter(effect, "Warmth", 30);
    run(state, effect, full(), full()->rect(), "Vividness", fixed);
}
void BM_HighKey(benchmark::State& state) {
    vexa::HighKeyEffect effect;
    run(state, effect, full(), full()->rect(), "Amount", fixed);
}

// Wall-clock time is used for the rates, since the default CPU time covers the main thread alone
// and would miss work done on other threads.
BENCHMARK(BM_DynamicContrastColdCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DynamicContrastWarmCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DynamicContrastPreview)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorRangeRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorRangePixelPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GraduatedRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GraduatedPixelPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrillianceRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrilliancePixelPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HighKey)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
