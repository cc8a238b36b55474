// Peak memory of one full-quality render through the image processor: a 36-MP image layer
// under one adjustment layer (a contrast curve, a plain per-pixel effect), rendered whole as an
// export renders it and as a view renders it with caching on. Reported: wall time, the process's
// resident peak during the render in MiB, and that peak over the size of one float frame
// ("frames", 36 MP x 12 bytes = 414 MiB); the source picture the layer holds counts in it.
// 15-core build machine at load ~40: export 4.1 frames (1.7 GB), cached view 6.1 frames
// (2.5 GB); 6.1 and 8.1 before the render shared the layer's picture and handed the export's
// result buffer over.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include <vexa/effects/EffectFactory.h>
#include <vexa/processor/ImageProcessor.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

#include "BenchSupport.h"

namespace {

constexpr vexa::Size k36MP{7360, 4912};

double frameMiB() { return double(k36MP.width) * k36MP.height * sizeof(vexa::PixelRGB<float>) / (1024.0 * 1024.0); }

void renderOnce(benchmark::State& state, bool exportRender) {
    vexa::MemoryManager::instance()->clean();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto processor = std::make_unique<vexa::ImageProcessor>();
        processor->addLayer(std::make_shared<vexa::ImageLayer>(vxbench::imageOf(vxbench::gradientPicture(k36MP))), 0);
        auto layer = std::make_shared<vexa::AdjustmentLayer>(0);
        auto effect = vexa::EffectFactory::instance().makeEffectWithID("VEXAContrastEffect", nullptr);
        vxbench::setParameter(*effect, "Contrast", 40);
        layer->pushBackEffect(effect);
        processor->addLayer(layer, size_t(-1));
        vexa::ImageProcessorSettings settings;
        settings.exportMode = exportRender;
        settings.useCache = !exportRender;
        vxbench::resetPeakMemory();
        state.ResumeTiming();

        processor->startProcessing(settings);
        benchmark::DoNotOptimize(processor->getLastResult());

        state.PauseTiming();
        peak = std::max(peak, vxbench::peakMiB());
        processor.reset();
        vexa::MemoryManager::instance()->clean();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = peak;
    state.counters["frames"] = peak / frameMiB();
}

void BM_Render36MPExport(benchmark::State& state) { renderOnce(state, true); }
void BM_Render36MPView(benchmark::State& state) { renderOnce(state, false); }

}  // namespace

BENCHMARK(BM_Render36MPExport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Render36MPView)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
