// The canvas controller over a five-layer 24-MP document (the picture under four gain layers)
// shown whole in a 1700-point view: from a parameter change to the quick low-resolution preview
// and to the full-quality one (which follows the quick one by the controller's 0.2 s), and one
// render of the cropped background from its synchronised copy.
// Build machine shared with other builds: to the quick preview 54 ms, to the full-quality one
// 265 ms (0.2 s of it the controller's wait), cropped background 51 ms.
#include <benchmark/benchmark.h>


#include <memory>
#include <string>

// Before any Qt header: the thread library uses Qt's keyword "emit" as a name.
#include <vexa/effects/EffectFactory.h>

#include "BenchPreview.h"
#include "BenchSupport.h"

#include <QApplication>
#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/tests/support/HashState.h"

namespace {

using BenchController = vxbench::FittedPreviewController;

struct Canvas {
    std::shared_ptr<VXVexaProcessor> processor = VXVexaProcessor::init();
    std::shared_ptr<VXIPEffect> gain;
    std::shared_ptr<VXDocument> document = std::make_shared<VXDocument>();
    std::shared_ptr<BenchController> controller = std::make_shared<BenchController>();
    double value = 0.1;

    Canvas() {
        vxbench::ensureApplication("vx_bench_preview_controller");
        auto initial = VXIPImageLayer::initWithImageData(vxbench::picture24MP());
        initial->setState(std::make_shared<vxtest::HashState>("picture"));
        processor->setInitialLayer(initial);
        processor->performOnImageProcessingQueue([p = processor] { p->cppProcessor()->setCanvasSize(vxbench::k24MP); }, true);
        std::shared_ptr<VXIPLayer> top;
        for (int i = 0; i < 4; ++i) {
            top = processor->createLayer();
            top->setState(std::make_shared<vxtest::HashState>("gain" + std::to_string(i)));
            // A library effect, so that the synchronised copies can make it too.
            auto exposure = vexa::EffectFactory::instance().makeEffectWithID("VEXAExposureEffect", nullptr);
            auto effect = VXIPEffect::initWithCppEffect(exposure);
            top->addEffect(effect);
            gain = effect;
        }
        processor->setActiveLayer(top);
        processor->setLoadedImageState(4);
        settle();
        document->setImageProcessor(processor);
        controller->view();
        controller->setMainModel(document);
        // The first render and both backgrounds, with their copies made.
        ns::RunLoop::main().runUntil([&] { return controller->notCroppedLowResImage() != nullptr; });
    }
    ~Canvas() {
        controller.reset();
        document.reset();
        settle();
    }
    void settle() {
        processor->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
        ns::RunLoop::main().runUntilIdle();
    }
    void changeParameter() {
        value = value == 0.1 ? 0.2 : 0.1;
        if (gain->parameters() && !gain->parameters()->empty()) gain->parameters()->front()->setValue(value);
    }
};

void BM_ParameterChangeToLowResPreview(benchmark::State& state) {
    Canvas canvas;
    for (auto _ : state) {
        auto before = canvas.controller->imageView()->previewImage();
        canvas.changeParameter();
        const bool shown = ns::RunLoop::main().runUntil([&] {
            return canvas.controller->lowResPreview() && canvas.controller->imageView()->previewImage() != before;
        });
        if (!shown) {
            state.SkipWithError("no low-resolution preview");
            break;
        }
        state.PauseTiming();
        ns::RunLoop::main().runUntil([&] { return !canvas.controller->lowResPreview(); });
        canvas.settle();
        state.ResumeTiming();
    }
}

void BM_ParameterChangeToFullQualityPreview(benchmark::State& state) {
    Canvas canvas;
    for (auto _ : state) {
        canvas.changeParameter();
        bool sawQuick = false;
        const bool shown = ns::RunLoop::main().runUntil([&] {
            sawQuick = sawQuick || canvas.controller->lowResPreview();
            return sawQuick && !canvas.controller->lowResPreview();
        });
        if (!shown) {
            state.SkipWithError("no full-quality preview");
            break;
        }
        state.PauseTiming();
        canvas.settle();
        state.ResumeTiming();
    }
}

void BM_CroppedBackgroundRender(benchmark::State& state) {
    Canvas canvas;
    auto appState = canvas.document->appState();
    for (auto _ : state) {
        canvas.changeParameter();
        state.PauseTiming();
        canvas.controller->cancelUpdatingCroppedBackground();
        canvas.settle();
        state.ResumeTiming();
        canvas.controller->updateCroppedBackgroundTimerFunction();
        if (!ns::RunLoop::main().runUntil([&] { return appState && appState->isCroppedBackgroundValid(); })) {
            state.SkipWithError("no cropped background");
            break;
        }
    }
}

// The work runs on the processing queues: wall time is what counts.
BENCHMARK(BM_ParameterChangeToLowResPreview)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ParameterChangeToFullQualityPreview)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CroppedBackgroundRender)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
