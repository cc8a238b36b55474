// The derived pictures of a framework processor over a 24-MP photo under two gain layers: the
// luminosity mask (a full render, then the luma of every pixel in parallel) and the flattened
// processor (a full cropped render wrapped as the photo of a new processor).
// 15-core build machine shared with other builds: luminosity mask 1.0 s, flattened processor 0.87 s.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchGainEffect.h"
#include "BenchSupport.h"
#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPMask.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXTarsel18Processor.h"

namespace {

struct Document {
    std::shared_ptr<VXTarsel18Processor> processor = VXTarsel18Processor::init();

    Document() {
        auto photo = VXIPImageLayer::initWithImageData(vxbench::picture24MP());
        processor->setInitialLayer(photo);
        processor->performOnImageProcessingQueue([p = processor] { p->cppProcessor()->setCanvasSize(vxbench::k24MP); },
                                                 true);
        std::shared_ptr<VXIPLayer> top;
        for (int i = 0; i < 2; ++i) {
            top = processor->createLayer();
            top->addEffect(VXIPEffect::initWithCppEffect(std::make_shared<BenchGainEffect>("Amount", 5.0f * (i + 1))));
        }
        processor->setActiveLayer(top);
        settle();
    }
    ~Document() { settle(); }
    void settle() {
        processor->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
        ns::RunLoop::main().runUntilIdle();
    }
};

void BM_LuminosityMask(benchmark::State& state) {
    Document doc;
    for (auto _ : state) {
        std::shared_ptr<VXIPMask> mask;
        doc.processor->obtainLuminosityMask([&](auto m) { mask = m; });
        ns::RunLoop::main().runUntil([&] { return mask != nullptr; });
        if (!mask) state.SkipWithError("no mask");
    }
    vxbench::setMegapixelRate(state, double(vxbench::k24MP.width) * vxbench::k24MP.height);
}

void BM_RasterizedProcessor(benchmark::State& state) {
    Document doc;
    for (auto _ : state) {
        bool answered = false;
        std::shared_ptr<VXVexaProcessor> flat;
        doc.processor->obtainProcessorWithRasterizedImage([&](std::shared_ptr<VXVexaProcessor> p) {
            flat = p;
            answered = true;
        });
        ns::RunLoop::main().runUntil([&] { return answered; });
        if (!flat) state.SkipWithError("no processor");
        if (flat) {
            flat->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
            ns::RunLoop::main().runUntilIdle();
        }
    }
    vxbench::setMegapixelRate(state, double(vxbench::k24MP.width) * vxbench::k24MP.height);
}

}  // namespace

BENCHMARK(BM_LuminosityMask)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_RasterizedProcessor)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
