// Film grain on a 24-MP frame: the first render (noise made) and a re-render with the noise
// cached; the tiled application entry against the effect's own CPU steps on the same grain;
// and the first-generation grain on a 500-row band at the top and at the bottom of the frame,
// whose noise costs grow with the pixels above the band. Milliseconds.

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <vexa/creative_effects/GrainEffect.h>
#include <vexa/creative_effects/GrainNewEffect.h>
#include <vexa/gpu/HIFilterGrain.h>

#include "BenchSupport.h"

namespace {

const vexa::Size kSize = vxbench::k24MP;

vexa::EffectCallContext wholeFrame() {
    vexa::EffectCallContext ctx;
    ctx.input = vxbench::picture24MP();
    ctx.output = std::make_shared<vexa::ImageData>(kSize, vexa::ImageDataColorProfileType_sRGB);
    ctx.roi = vexa::Rect(0, 0, kSize.width, kSize.height);
    ctx.image = vxbench::image24MP();
    return ctx;
}

void BM_FilmGrainFirstRender(benchmark::State& state) {
    vexa::EffectCallContext ctx = wholeFrame();
    for (auto _ : state) {
        state.PauseTiming();
        auto effect = std::make_unique<vexa::GrainNewEffect>();
        vxbench::setParameter(*effect, "Amount", 60);
        state.ResumeTiming();
        effect->processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    vxbench::setMegapixelRate(state, double(kSize.width) * kSize.height);
}

// The effect's own CPU steps: blur, curve and blend over the cached noise.
void BM_FilmGrainCachedRender(benchmark::State& state) {
    vexa::EffectCallContext ctx = wholeFrame();
    vexa::GrainNewEffect effect;
    vxbench::setParameter(effect, "Amount", 60);
    effect.processImage(ctx);
    int k = 0;
    for (auto _ : state) {
        vxbench::setParameter(effect, "Roughness", float(20 + (k++ % 2) * 40));
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    vxbench::setMegapixelRate(state, double(kSize.width) * kSize.height);
}

void BM_GenerateGrainBufferTiled(benchmark::State& state) {
    std::vector<float> grain(size_t(kSize.width) * kSize.height);
    for (auto _ : state) {
        vx_generate_grain_buffer(grain.data(), kSize, kSize, vexa::Rect(0, 0, kSize.width, kSize.height));
        benchmark::DoNotOptimize(grain.data());
    }
    vxbench::setMegapixelRate(state, double(kSize.width) * kSize.height);
}

// The same amount and radii the effect derives at this size (Size 20: radius 3.75).
void BM_ApplyGrainTiled(benchmark::State& state) {
    std::vector<float> grain(size_t(kSize.width) * kSize.height);
    vx_generate_grain_buffer(grain.data(), kSize, kSize, vexa::Rect(0, 0, kSize.width, kSize.height));
    const vexa::ImageDataPtr& src = vxbench::picture24MP();
    vexa::ImageData dst(kSize, vexa::ImageDataColorProfileType_sRGB);
    const float amount = 0.6f, radius = vexa::GrainNewEffect::grainRadius(0.16f, kSize.width, 1.0f);
    for (auto _ : state) {
        vx_apply_grain_to_image(reinterpret_cast<const float*>(src->data()), reinterpret_cast<float*>(dst.data()),
                                grain.data(), kSize, amount, 0.16f, 0.6f, 1.0f, radius, amount * radius);
        benchmark::DoNotOptimize(dst.data());
    }
    vxbench::setMegapixelRate(state, double(kSize.width) * kSize.height);
}

void oldGrainBand(benchmark::State& state, int y0) {
    const vexa::Size band{kSize.width, 500};
    vexa::GrainEffect effect;
    vxbench::setParameter(effect, "Amount", 60);
    vxbench::setParameter(effect, "Size", 30);
    vxbench::setParameter(effect, "Roughness", 40);
    vexa::EffectCallContext ctx;
    ctx.input = vxbench::gradientPicture(band);
    ctx.output = std::make_shared<vexa::ImageData>(band, vexa::ImageDataColorProfileType_sRGB);
    ctx.roi = vexa::Rect(0, y0, band.width, band.height);
    ctx.image = vxbench::image24MP();
    for (auto _ : state) {
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    vxbench::setMegapixelRate(state, double(band.width) * band.height);
}

void BM_GrainTopBand(benchmark::State& state) { oldGrainBand(state, 0); }
void BM_GrainBottomBand(benchmark::State& state) { oldGrainBand(state, kSize.height - 500); }

}  // namespace

BENCHMARK(BM_FilmGrainFirstRender)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilmGrainCachedRender)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateGrainBufferTiled)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyGrainTiled)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrainTopBand)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrainBottomBand)->UseRealTime()->Unit(benchmark::kMillisecond);
