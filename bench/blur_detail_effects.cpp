// The variable-radius blurs and dehazing on a 24-MP picture, in megapixels per second. The
// gradient blur's cost per pixel should not depend on its radius.

#include <memory>
#include <random>

#include "BenchSupport.h"

#include <vexa/blur_detail_effects/DehazeEffect.h>
#include <vexa/blur_detail_effects/LinearGradientBlur.h>
#include <vexa/blur_detail_effects/ZoomBlurEffect.h>

namespace {

// Times the gradient blur engine directly on raw pixel buffers, and the zoom blur and dehazing
// through the Effect interface. All of them read the one picture that picture() builds on first
// use, and each benchmark allocates its output before its loop. The two effect benchmarks differ
// only in the effect they construct; runAtFullAmount does the rest.
constexpr int kWidth = 6000, kHeight = 4000;

// The static lambda runs once, and the fixed seed gives the same sequence of random numbers on
// each run, so timings compare like with like. Callers share the one image and must not write to
// it.
std::shared_ptr<vexa::ImageData> picture() {
    static const std::shared_ptr<vexa::ImageData> image = [] {
        auto img = std::make_shared<vexa::ImageData>(vexa::Size{kWidth, kHeight}, vexa::ImageDataColorProfileType_sRGB);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // A hazy gradient with texture: brighter and flatter towards the top.
                const float base = 0.35f + 0.4f * float(kHeight - y) / float(kHeight);
                // The base is 0.75 in the top row and 0.55 at y = 2000. With offsets and noise the
                // channels stay between about 0.30 and 0.85, inside the 0 to 1 range.
                img->at(x, y) = {base + noise(rng), base + 0.02f + noise(rng), base + 0.05f + noise(rng)};
            }
        return img;
    }();
    return image;
}

void BM_GradientBlurEngine(benchmark::State& state) {
    const auto src = picture();
    auto dst = src->copy();
    vexa::GradientBlur::Parameters p;
    p.width = kWidth;
    p.height = kHeight;
    // 10 and 200 come from the registration; comparing their two rows shows whether cost follows
    // the radius.
    p.radius = int(state.range(0));
    p.centerX = kWidth / 2;
    p.centerY = kHeight / 2;
    p.innerDistance = 600;
    p.outerDistance = 1600;
    p.angleDegrees = 180.0f;
    // The same half turn as angleDegrees, in radians; change the two together.
    p.angle = 3.1415927f;
    p.baseSize = kHeight;
    for (auto _ : state) {
        // Built anew in each iteration, so any setup in the constructor counts towards the time.
        vexa::LinearGradientBlur blur(src->data(), dst->data(), p);
        blur.process();
        benchmark::DoNotOptimize(dst->data());
    }
    vxbench::setMegapixelRate(state, double(kWidth) * kHeight);
}
BENCHMARK(BM_GradientBlurEngine)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// An effect at full amount on the picture, one call an iteration.
void runAtFullAmount(benchmark::State& state, vexa::Effect& effect) {
    vxbench::setParameter(effect, "Amount", 100);
    vexa::EffectCallContext ctx;
    ctx.input = picture();
    // One output serves all iterations, which keeps its allocation out of the measurement.
    ctx.output = std::make_shared<vexa::ImageData>(ctx.input->size(), vexa::ImageDataColorProfileType_sRGB);
    for (auto _ : state) benchmark::DoNotOptimize(effect.processImage(ctx));
    vxbench::setMegapixelRate(state, double(kWidth) * kHeight);
}

void BM_ZoomBlurEffect(benchmark::State& state) {
    vexa::ZoomBlurEffect effect;
    runAtFullAmount(state, effect);
}
BENCHMARK(BM_ZoomBlurEffect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DehazeEffect(benchmark::State& state) {
    vexa::DehazeEffect effect;
    runAtFullAmount(state, effect);
}
BENCHMARK(BM_DehazeEffect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
