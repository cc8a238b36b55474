// The Gaussian and motion blurs and the Orton and glow looks on a 24-MP picture, in
// milliseconds a call. A reference picture lets Orton and glow blur a copy of at most 512
// pixels; without one they blur at full size.

#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include <vexa/blur_detail_effects/GaussianBlurEffect.h>
#include <vexa/blur_detail_effects/GlowEffect.h>
#include <vexa/blur_detail_effects/MotionBlurEffect.h>
#include <vexa/blur_detail_effects/OrtonFilterEffect.h>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

std::shared_ptr<vexa::ImageData> picture() {
    static const std::shared_ptr<vexa::ImageData> image = [] {
        auto img = std::make_shared<vexa::ImageData>(vexa::Size{kWidth, kHeight}, vexa::ImageDataColorProfileType_sRGB);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float base = 0.2f + 0.7f * float(x) / float(kWidth);
                img->at(x, y) = {base + noise(rng), base * 0.9f + noise(rng), base * 0.8f + noise(rng)};
            }
        return img;
    }();
    return image;
}

void setValue(vexa::Effect& e, const char* name, float v) {
    auto list = e.getCurrentParameters();
    for (auto& p : list)
        if (p.name == name) p.setValue(v);
    e.setParameters(list);
}

// One whole-picture call an iteration; the reference, when asked for, is a 1024-wide copy.
void runOnPicture(benchmark::State& state, vexa::Effect& effect, bool withReference = false) {
    vexa::EffectCallContext ctx;
    ctx.input = picture();
    ctx.output = std::make_shared<vexa::ImageData>(ctx.input->size(), vexa::ImageDataColorProfileType_sRGB);
    ctx.roi = ctx.input->rect();
    if (withReference) ctx.reference = picture()->resize({1024, 683}, vexa::Rect(), true);
    for (auto _ : state) benchmark::DoNotOptimize(effect.processImage(ctx));
}

void BM_GaussianBlur(benchmark::State& state) {
    vexa::GaussianBlurEffect effect;
    setValue(effect, "Opacity", 100);
    setValue(effect, "Amount", float(state.range(0)));
    runOnPicture(state, effect);
}
BENCHMARK(BM_GaussianBlur)->ArgName("Amount")->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MotionBlur(benchmark::State& state) {
    vexa::MotionBlurEffect effect;
    setValue(effect, "Amount", 100);
    setValue(effect, "Angle", float(state.range(0)));
    runOnPicture(state, effect);
}
BENCHMARK(BM_MotionBlur)->ArgName("Angle")->Arg(0)->Arg(45)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OrtonFilter(benchmark::State& state) {
    vexa::OrtonFilterEffect effect;
    setValue(effect, "Amount", 100);
    runOnPicture(state, effect, state.range(0) != 0);
}
BENCHMARK(BM_OrtonFilter)->ArgName("Reference")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Glow(benchmark::State& state) {
    vexa::GlowEffect effect;
    setValue(effect, "Amount", 100);
    runOnPicture(state, effect, state.range(0) != 0);
}
BENCHMARK(BM_Glow)->ArgName("Reference")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
