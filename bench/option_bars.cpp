// The option-bar slot through brush → gradient mask → brush with fades of no length: each
// transition fades the old bar out, builds the new one (the brush bar in full, a plain bar in
// place of the gradient bar of a later build), lays it out in a 1600-point slot and fades it in.
// The fades run on the main run loop's timers, stepped here on a test clock, so the figure is
// the work of the transition itself.
#include <benchmark/benchmark.h>

#include "BenchPreview.h"

#include <QApplication>
#include <memory>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionSegmentViewController.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"

namespace {

struct GradientBar : VXViewController {};

void BM_BrushGradientBrushTransitions(benchmark::State& state) {
    vxbench::ensureApplication("vx_bench_option_bars");
    auto clock = std::make_shared<ns::ManualClock>(1000.0);
    ns::ScopedClock scoped(clock);
    VXClassRegistry::registerClass("VXGradientModeController", [] { return std::make_shared<GradientBar>(); });
    auto document = std::make_shared<VXDocument>();
    auto app = document->appState();
    app->forceTransit(VXModeHand);
    auto slot = std::dynamic_pointer_cast<VXOptionSegmentViewController>(
        VXInjectorService::makeInstanceByProtocol("VXOptionSegmentProtocol", document));
    if (!slot) {
        state.SkipWithError("no option slot");
        return;
    }
    slot->setFadeDuration(0);
    QWidget window;
    slot->view()->setParent(&window);
    window.resize(1600, 40);
    slot->view()->setGeometry(0, 0, 1600, 40);
    window.show();
    const auto transit = [&](VXMode mode) {
        app->transitStartWithRelease(mode);
        while (app->currentMode() != mode) {
            clock->advance(1.0 / 60);
            ns::RunLoop::main().runUntilIdle();
        }
        if (QWidget* bar = slot->currentContainer() ? slot->currentContainer()->contentView() : nullptr) {
            bar->ensurePolished();
            QApplication::sendPostedEvents(bar, QEvent::LayoutRequest);
            benchmark::DoNotOptimize(bar->sizeHint());
        }
    };
    transit(VXModeBrush);
    for (auto _ : state) {
        transit(VXModeGradient);
        transit(VXModeBrush);
    }
    state.SetItemsProcessed(state.iterations() * 2);  // transitions
    // Seconds of wall time per transition.
    state.counters["per_transition"] =
        benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    slot.reset();
    document.reset();
    ns::RunLoop::main().runUntilIdle();
    VXClassRegistry::unregisterClass("VXGradientModeController");
}
BENCHMARK(BM_BrushGradientBrushTransitions)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
