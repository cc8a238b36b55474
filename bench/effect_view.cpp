// The generic effect view over the shipped catalogue: building the column of its largest effect
// (rows, controllers and their views, laid out), and one slider step's round trip (the slider's
// value into the parameter, the parameter's notification, the slider following it) without a
// render (the layer has no processor).
// Build machine of 15 cores shared with other builds (load 50 to 70): the largest effect of the
// catalogue (the channel mixer, 24 parameters) builds in 1.5 to 2.6 ms, a slider step's round trip
// takes 3.6 to 6.6 µs.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QApplication>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXContinuousParamViewController/VXContinuousParamViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectViewController/VXEffectViewController.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

namespace {

void ensureApplication() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "vx_bench_effect_view";
        static char* argv[] = {name, nullptr};
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// The catalogue's effect with the most parameters, in a layer of its own.
struct Largest {
    std::shared_ptr<VXIPLayer> layer;
    std::shared_ptr<VXIPEffect> effect;
    std::string name;
    Largest() {
        ensureApplication();
        auto& provider = VXIPEffectsProvider::sharedEffectsProvider();
        std::size_t most = 0;
        for (const auto& [identifier, info] : provider.adjustmentLayers()) {
            auto l = provider.makeAdjustmentLayerWithIdentifier(identifier);
            if (!l || !l->effects()) continue;
            for (const auto& e : *l->effects()) {
                const std::size_t rows = e->parameters() ? e->parameters()->size() : 0;
                if (rows > most) {
                    most = rows;
                    layer = l;
                    effect = e;
                    name = identifier + " (" + std::to_string(rows) + " parameters)";
                }
            }
        }
    }
};

std::shared_ptr<VXEffectViewController> makeView(const std::shared_ptr<VXIPLayer>& layer, const std::shared_ptr<VXIPEffect>& effect) {
    auto model = std::make_shared<VXEffectViewModel>();
    model->setEffect(effect);
    model->setLayer(layer);
    auto view = std::make_shared<VXEffectViewController>();
    view->setViewModel(model);
    view->view()->resize(240, view->view()->height());
    return view;
}

void BM_BuildLargestEffectView(benchmark::State& state) {
    static Largest largest;
    if (!largest.effect) {
        state.SkipWithError("the catalogue has no effect");
        return;
    }
    state.SetLabel(largest.name);
    for (auto _ : state) {
        auto view = makeView(largest.layer, largest.effect);
        benchmark::DoNotOptimize(view->controllers().size());
        QApplication::processEvents();
    }
}
BENCHMARK(BM_BuildLargestEffectView)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SliderStepRoundTrip(benchmark::State& state) {
    ensureApplication();
    auto layer = VXIPEffectsProvider::sharedEffectsProvider().makeAdjustmentLayerWithIdentifier("ExposureAdjustmentLayer");
    if (!layer || !layer->effects() || layer->effects()->empty()) {
        state.SkipWithError("no exposure layer in the catalogue");
        return;
    }
    auto view = makeView(layer, layer->effects()->front());
    std::shared_ptr<VXContinuousParamViewController> slider;
    for (const auto& c : view->controllers())
        if (auto s = std::dynamic_pointer_cast<VXContinuousParamViewController>(c)) slider = s;
    if (!slider) {
        state.SkipWithError("no slider row");
        return;
    }
    double v = 0;
    for (auto _ : state) {
        v = v >= 90 ? -90 : v + 1;
        slider->sliderView()->sliderDidChangeValue(v);
        benchmark::DoNotOptimize(slider->sliderView()->value());
    }
    if (slider->parameter()->value() != v) state.SkipWithError("the parameter did not follow the slider");
}
BENCHMARK(BM_SliderStepRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
