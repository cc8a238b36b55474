// A 200-point brush stroke on the mask of an adjustment layer over a 24-MP picture, with the
// canvas, mask and low-resolution previews of a 1700-pixel view. "Partial" renders only what each
// batch changed; "FullRegion" redraws the whole view after every batch, as a view that does not
// match the layer's preview transform would.
#include <chrono>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <vexa/processor/ImageProcessor.h>

#include "BenchSupport.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"

namespace {

struct Document : VXImageProcessorProtocol {
    std::shared_ptr<ns::OperationQueue> queue = std::make_shared<ns::OperationQueue>("bench_processing");
    std::shared_ptr<VXHistoryManager> manager = VXHistoryManager::create();
    void childDidChangeState(const void*, const ns::Dictionary&) override {}
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override { return manager; }
    std::string fullName() const override { return {}; }
    std::shared_ptr<ns::OperationQueue> parentProcessingQueue() const override { return queue; }
    std::vector<std::shared_ptr<VXIPLayer>> layers() const override { return {}; }
    std::shared_ptr<VXIPLayer> initialLayer() const override { return nullptr; }
    void moveLayer(const std::shared_ptr<VXIPLayer>&, std::size_t) override {}
};

struct Setup {
    std::shared_ptr<Document> document = std::make_shared<Document>();
    std::shared_ptr<vexa::ImageProcessor> library = std::make_shared<vexa::ImageProcessor>();
    std::shared_ptr<VXIPLayer> picture, layer;
    std::shared_ptr<VXLayerMask> editor;
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(0.0);
    ns::ScopedClock scoped{clock};
    int batches = 0;

    Setup() {
        picture = VXIPLayer::initWithImage(vxbench::imageOf(vxbench::picture24MP()));
        layer = VXIPLayer::initWithDefaultSettings();
        library->setCanvasSize(vxbench::k24MP);
        library->addLayer(picture->cppLayer(), 0);
        library->addLayer(layer->cppLayer(), 1);
        library->validateLayers();
        layer->setProcessor(library);
        layer->setParent(document);
        editor = std::dynamic_pointer_cast<VXLayerMask>(layer->mask());
        auto count = [this](const std::shared_ptr<VXImageProtocol>&, ns::Rect, ns::Size, ns::Rect) { ++batches; };
        editor->setUpdatePreviewCallback(count);
        editor->setUpdateMaskPreviewCallback([](auto&&...) {});
        editor->setUpdateLowResMaskPreviewCallback([](auto&&...) {});
        editor->setRoi({0, 0, 6000, 4000});
        editor->setSize({1700, 1133});
        editor->fillMask();  // a mask exists before the first stroke
        editor->invertMask();
        editor->processPreviewIfNeeded();  // the first render leaves the view on the layer
        settle();
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            document->queue->waitUntilAllOperationsAreFinished();
            ns::RunLoop::main().runUntilIdle();
        }
    }
    // 200 points across the frame, 20 ms apart: five to a batch.
    void stroke(bool fullRegion) {
        editor->beginStrokeUpdatePreview(false);
        for (int i = 0; i < 200; ++i) {
            clock->advance(0.02);
            editor->updateAtRelativePoint(0.1 + 0.8 * i / 200.0, 0.3 + 0.4 * (i % 40) / 40.0, 0.02, 60, 50);
            if (i % 5 == 4) {
                settle();
                if (fullRegion) {
                    editor->processPreviewIfNeeded();
                    settle();
                }
            }
        }
        editor->endStroke();
        settle();
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void run(benchmark::State& state, bool fullRegion) {
    auto& s = setup();
    int64_t batches = 0;
    double seconds = 0;
    for (auto _ : state) {
        s.batches = 0;
        const auto start = std::chrono::steady_clock::now();
        s.stroke(fullRegion);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        batches += s.batches;
    }
    state.counters["batches"] = benchmark::Counter(double(batches), benchmark::Counter::kAvgIterations);
    // Previews rendered (partial batches, plus full refreshes) per stroke, and wall time per one.
    state.counters["ms_per_preview"] = batches ? 1e3 * seconds / double(batches) : 0.0;
}

void BM_MaskStrokePartial(benchmark::State& state) { run(state, false); }
void BM_MaskStrokeFullRegion(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_MaskStrokePartial)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MaskStrokeFullRegion)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
