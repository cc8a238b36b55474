// A 24-MP image layer under three adjustment layers, the top one blended at half opacity:
// a render from empty caches against the render after an opacity change of the top layer,
// which replays the three computed layers and runs only the blend.
// 15-core build machine: full render 1898 ms, replay 132 ms (14x).
#include <benchmark/benchmark.h>

#include <memory>

#include <vexa/processor/ImageProcessor.h>

#include "BenchGainEffect.h"
#include "BenchSupport.h"

namespace {

struct Stack {
    vexa::ImageProcessor processor;
    std::shared_ptr<vexa::AdjustmentLayer> top;
    vexa::ImageProcessorSettings settings;

    Stack() {
        auto pixels = std::make_shared<vexa::ImageData>(vexa::Size{6000, 4000}, vexa::PixelRGB<float>{0.3f, 0.4f, 0.5f},
                                                        vexa::ImageDataColorProfileType_sRGB);
        processor.addLayer(std::make_shared<vexa::ImageLayer>(vxbench::imageOf(pixels)), 0);
        for (const float amount : {10.0f, -10.0f, 20.0f}) {
            top = std::make_shared<vexa::AdjustmentLayer>(0);
            top->pushBackEffect(std::make_shared<BenchGainEffect>("Amount", amount, 0.01f));
            processor.addLayer(top, size_t(-1));
        }
        top->setOpacity(0.5f);
        settings.useCache = true;
        settings.previewQuality = true;
    }
};

void BM_FullRender(benchmark::State& state) {
    Stack stack;
    for (auto _ : state) {
        stack.processor.clearCache();
        stack.processor.startProcessing(stack.settings);
        benchmark::DoNotOptimize(stack.processor.getLastResult());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(6000) * 4000);
}
BENCHMARK(BM_FullRender)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReplayAfterOpacityChange(benchmark::State& state) {
    Stack stack;
    stack.processor.startProcessing(stack.settings);
    bool flip = false;
    for (auto _ : state) {
        stack.top->setOpacity(flip ? 0.5f : 0.6f);
        flip = !flip;
        stack.processor.startProcessing(stack.settings);
        benchmark::DoNotOptimize(stack.processor.getLastResult());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(6000) * 4000);
}
BENCHMARK(BM_ReplayAfterOpacityChange)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
