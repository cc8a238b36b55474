// The lens-correction effect with distortion, chromatic aberration and vignetting on a 24-MP
// output, sampled from the full-resolution source and from the processor's 1000-pixel base
// image, in megapixels per second.

#include <memory>

#include <benchmark/benchmark.h>

#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/lens_effects/LensCorrectionEffect.h>

#include "BenchSupport.h"

namespace {

const vexa::Size kSize = vxbench::k24MP;

// Both benchmarks run the same effect, parameters and output; fromBase decides just whether the
// effect is also given a small base image to sample.
void run(benchmark::State& state, bool fromBase) {
    const auto image = vxbench::image24MP();
    vexa::LensCorrectionEffect effect;
    effect.setAdditionalSettings(std::make_shared<vexa::EffectAdditionalSettings>(
        vexa::EffectAdditionalSettings{std::make_shared<const vexa::ImageTransformSettings>(), true}));
    vxbench::setParameter(effect, "Distortion", 40);
    // Red and blue get opposite amounts, so the two channels do not share one correction.
    vxbench::setParameter(effect, "ChromaticAberrationR", 30);
    vxbench::setParameter(effect, "ChromaticAberrationB", -30);
    vxbench::setParameter(effect, "Vignette", 50);
    // 1000 x 667 keeps the 3:2 shape of a 6000 x 4000 picture: 1000 * 4000 / 6000 = 666.7, rounded
    // up.
    if (fromBase) effect.setBaseImage(vxbench::gradientPicture({1000, 667}));
    vexa::EffectCallContext ctx;
    ctx.input = std::make_shared<vexa::ImageData>(kSize, vexa::ImageDataColorProfileType_sRGB);
    ctx.output = std::make_shared<vexa::ImageData>(kSize, vexa::ImageDataColorProfileType_sRGB);
    // The region covers the whole output, so an iteration stands for all the pixels that the rate
    // below counts.
    ctx.roi = vexa::Rect(0, 0, kSize.width, kSize.height);
    ctx.image = image;
    for (auto _ : state) {
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    vxbench::setMegapixelRate(state, double(kSize.width) * kSize.height);
}

void BM_LensCorrectionFullSource(benchmark::State& state) { run(state, false); }
void BM_LensCorrectionBaseImage(benchmark::State& state) { run(state, true); }

}  // namespace

// Wall time is used, so work done on other threads counts in the rate.
BENCHMARK(BM_LensCorrectionFullSource)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LensCorrectionBaseImage)->UseRealTime()->Unit(benchmark::kMillisecond);
