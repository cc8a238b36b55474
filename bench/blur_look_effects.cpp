// The Gaussian and motion blurs and the Orton and glow looks on a 24-MP picture, in
// milliseconds a call. A reference picture lets Orton blur a copy of at most 512 pixels
// instead of the whole picture; glow reduces its mask either way, so its two lines should agree.

#include <memory>

#include <benchmark/benchmark.h>

#include <vexa/blur_detail_effects/GaussianBlurEffect.h>
#include <vexa/blur_detail_effects/GlowEffect.h>
#include <vexa/blur_detail_effects/MotionBlurEffect.h>
#include <vexa/blur_detail_effects/OrtonFilterEffect.h>

#include "BenchSupport.h"

namespace {

using vxbench::setParameter;

// One whole-picture call an iteration; the reference, when asked for, is a 1024-wide copy.
void runOnPicture(benchmark::State& state, vexa::Effect& effect, bool withReference = false) {
    vexa::EffectCallContext ctx;
    ctx.input = vxbench::picture24MP();
    ctx.output = std::make_shared<vexa::ImageData>(ctx.input->size(), vexa::ImageDataColorProfileType_sRGB);
    ctx.roi = ctx.input->rect();
    if (withReference) ctx.reference = vxbench::picture24MP()->resize({1024, 683}, vexa::Rect(), true);
    for (auto _ : state) benchmark::DoNotOptimize(effect.processImage(ctx));
}

void BM_GaussianBlur(benchmark::State& state) {
    vexa::GaussianBlurEffect effect;
    setParameter(effect, "Opacity", 100);
    setParameter(effect, "Amount", float(state.range(0)));
    runOnPicture(state, effect);
}
BENCHMARK(BM_GaussianBlur)->ArgName("Amount")->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MotionBlur(benchmark::State& state) {
    vexa::MotionBlurEffect effect;
    setParameter(effect, "Amount", 100);
    setParameter(effect, "Angle", float(state.range(0)));
    runOnPicture(state, effect);
}
BENCHMARK(BM_MotionBlur)->ArgName("Angle")->Arg(0)->Arg(45)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OrtonFilter(benchmark::State& state) {
    vexa::OrtonFilterEffect effect;
    setParameter(effect, "Amount", 100);
    runOnPicture(state, effect, state.range(0) != 0);
}
BENCHMARK(BM_OrtonFilter)->ArgName("Reference")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Glow(benchmark::State& state) {
    vexa::GlowEffect effect;
    setParameter(effect, "Amount", 100);
    runOnPicture(state, effect, state.range(0) != 0);
}
BENCHMARK(BM_Glow)->ArgName("Reference")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
