// The framework image processor over a five-layer 24-MP document (the picture under four gain
// layers): a region request answered from the result caches against one that renders, and a
// full-size export through the framework beside the same render made on the library directly.
// Both full-size cases render once before they are timed (the process's first render also fills
// the memory pools), and the export keeps out of the result caches, which would otherwise answer
// every repeat. 15-core build machine shared with other builds: region from the caches 0.05 ms,
// rendered 30 ms; full size through the framework 165-240 ms, on the library 120-150 ms.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

#include "BenchGainEffect.h"
#include "BenchSupport.h"
#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/tests/support/HashState.h"

namespace {

struct Document {
    std::shared_ptr<VXVexaProcessor> processor = VXVexaProcessor::init();
    std::shared_ptr<VXIPLayer> top;

    Document() {
        auto initial = VXIPImageLayer::initWithImageData(vxbench::picture24MP());
        initial->setState(std::make_shared<vxtest::HashState>("picture"));
        processor->setInitialLayer(initial);
        processor->performOnImageProcessingQueue(
            [p = processor] { p->cppProcessor()->setCanvasSize(vxbench::k24MP); }, true);
        for (int i = 0; i < 4; ++i) {
            top = processor->createLayer();
            top->setState(std::make_shared<vxtest::HashState>("gain" + std::to_string(i)));
            top->addEffect(VXIPEffect::initWithCppEffect(std::make_shared<BenchGainEffect>("Amount", 5.0f * (i + 1))));
        }
        processor->setActiveLayer(top);
        processor->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
        ns::RunLoop::main().runUntilIdle();
    }
    ~Document() {
        processor->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
        ns::RunLoop::main().runUntilIdle();
    }
    // Asks and waits for the answer, pumping the main queue where it arrives.
    bool region() {
        bool answered = false, image = false;
        processor->processImageRect({1500, 1000, 3000, 2000}, {1500, 1000}, false, true,
                                    [&](auto preview, auto, auto, auto, ns::Size, ns::Rect) {
                                        answered = true;
                                        image = preview != nullptr;
                                    });
        ns::RunLoop::main().runUntil([&] { return answered; });
        return image;
    }
};

void BM_RegionFromCaches(benchmark::State& state) {
    Document doc;
    doc.region();
    for (auto _ : state)
        if (!doc.region()) state.SkipWithError("no image");
    vxbench::setMegapixelRate(state, 1500.0 * 1000.0);
}

void BM_RegionRendered(benchmark::State& state) {
    Document doc;
    // With a layer being edited every request renders.
    doc.processor->setEditedLayer(doc.top);
    for (auto _ : state)
        if (!doc.region()) state.SkipWithError("no image");
    vxbench::setMegapixelRate(state, 1500.0 * 1000.0);
}

void BM_FullSizeExportThroughTheFramework(benchmark::State& state) {
    Document doc;
    // An export renders every time: identical requests would otherwise come from the caches.
    doc.processor->setLocalCacheDisabled(true);
    const auto exportOnce = [&] {
        bool answered = false;
        doc.processor->processFullSizeImageWithColorspace(1, 16, [&](auto preview, auto, auto, auto, ns::Size, ns::Rect) {
            answered = true;
            benchmark::DoNotOptimize(preview);
        });
        ns::RunLoop::main().runUntil([&] { return answered; });
    };
    exportOnce();  // the first render of the process also fills the memory pools
    for (auto _ : state) exportOnce();
    vxbench::setMegapixelRate(state, double(vxbench::k24MP.area()));
}

void BM_FullSizeRenderOnTheLibrary(benchmark::State& state) {
    Document doc;
    vexa::ImageProcessorSettings settings;
    settings.processingROI = {0.f, 0.f, float(vxbench::k24MP.width), float(vxbench::k24MP.height)};
    settings.processingSize = vxbench::k24MP;
    settings.useCache = true;
    const auto renderOnce = [&] {
        doc.processor->performOnImageProcessingQueue(
            [&] {
                doc.processor->cppProcessor()->startProcessing(settings);
                benchmark::DoNotOptimize(doc.processor->cppProcessor()->getLastResult());
            },
            true);
    };
    renderOnce();
    for (auto _ : state) renderOnce();
    vxbench::setMegapixelRate(state, double(vxbench::k24MP.area()));
}

// The work runs on the processing queue: wall time is what counts.
BENCHMARK(BM_RegionFromCaches)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RegionRendered)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_FullSizeExportThroughTheFramework)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FullSizeRenderOnTheLibrary)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
