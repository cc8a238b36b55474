// The lens-correction effect with distortion, chromatic aberration and vignetting on a 24-MP
// output, sampled from the full-resolution source and from the processor's 1000-pixel base
// image, in megapixels per second.

#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/lens/effects/LensCorrectionEffect.h>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

vexa::ImageDataPtr texture(int w, int h) {
    auto img = std::make_shared<vexa::ImageData>(vexa::Size{w, h}, vexa::ImageDataColorProfileType_KelvraRGB);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float base = 0.3f + 0.4f * float(x) / float(w);
            img->at(x, y) = {base + noise(rng), base + noise(rng), base + 0.05f + noise(rng)};
        }
    return img;
}

std::shared_ptr<vexa::Image> source() {
    static const auto image = std::make_shared<vexa::Image>(
        std::make_shared<const vexa::ImageSource>(texture(kWidth, kHeight), std::make_shared<vexa::ImageMetadata>()));
    return image;
}

void setValue(vexa::Effect& e, const char* name, float v) {
    auto list = e.getCurrentParameters();
    for (auto& p : list)
        if (p.name == name) p.setValue(v);
    e.setParameters(list);
}

void run(benchmark::State& state, bool fromBase) {
    const auto image = source();
    vexa::LensCorrectionEffect effect;
    effect.setAdditionalSettings(std::make_shared<vexa::EffectAdditionalSettings>(
        vexa::EffectAdditionalSettings{std::make_shared<const vexa::ImageTransformSettings>(), true}));
    setValue(effect, "Distortion", 40);
    setValue(effect, "ChromaticAberrationR", 30);
    setValue(effect, "ChromaticAberrationB", -30);
    setValue(effect, "Vignette", 50);
    if (fromBase) effect.setBaseImage(texture(1000, 667));
    vexa::EffectCallContext ctx;
    ctx.input = std::make_shared<vexa::ImageData>(image->size(), vexa::ImageDataColorProfileType_KelvraRGB);
    ctx.output = std::make_shared<vexa::ImageData>(image->size(), vexa::ImageDataColorProfileType_KelvraRGB);
    ctx.roi = vexa::Rect(0, 0, kWidth, kHeight);
    ctx.image = image;
    for (auto _ : state) {
        effect.processImage(ctx);
        benchmark::DoNotOptimize(ctx.output->data());
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(kWidth) * kHeight * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LensCorrectionFullSource(benchmark::State& state) { run(state, false); }
void BM_LensCorrectionBaseImage(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_LensCorrectionFullSource)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LensCorrectionBaseImage)->UseRealTime()->Unit(benchmark::kMillisecond);
