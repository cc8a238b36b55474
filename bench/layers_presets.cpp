// Installing a ten-layer preset on the active layer of a 24-MP document (the batch road: built
// and applied at once, no history), and rebinding the layers panel's twenty rows after a change
// of the layer stack. The document is the engine's own processor over a flat 6000 × 4000 JPEG.
#include <benchmark/benchmark.h>

#include "BenchPreview.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Layers/VXLayerListViewController.h"
#include "Classes/Application/UserStories/Layers/VXLayerMenuController.h"
#include "Classes/Application/UserStories/Layers/VXLayerViewController.h"
#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/URL.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/Model/Entities/VXPreset.h"

namespace {

// The static local runs its initialiser once per process, so both benchmarks can call this first
// and share one QApplication, which nothing here deletes.
void ensureApplication() {
    static QApplication* app = [] {
        // Qt picks its platform plugin while the QApplication is constructed, so the variable has
        // to be set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps a reference to argc and the argv pointer for its whole life, so these
        // are static and not locals of the lambda.
        static int argc = 1;
        static char name[] = "vx_bench_layers_presets";
        static char* argv[] = {name, nullptr};
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// The folder belongs to the caller. Both benchmarks declare it before the document, so it is
// destroyed, and removed from disk, after the document reference has gone.
std::shared_ptr<VXDocument> loadedDocument(int width, int height, QTemporaryDir& dir) {
    return vxbench::loadedFlatDocument(width, height, dir.path());
}

// Ten exposure layers, each at its own value.
std::shared_ptr<VXPreset> tenLayerPreset() {
    // Amount and exposure rise together: the first layer gets 0.5 and 0, the last (i = 9) gets
    // 0.95 and 45.
    ns::Array layers;
    for (int i = 0; i < 10; ++i)
        layers.emplace_back(ns::Dictionary{
            {"Identifier", "ExposureAdjustmentLayer"},
            {"Amount", 0.5 + 0.05 * i},
            {"Effects", ns::Array{ns::Dictionary{{"Identifier", "VEXAExposureEffect"},
                                                 {"Parameters", ns::Dictionary{{"Exposure", ns::Dictionary{{"Value", 5.0 * i}}}}}}}}});
    return VXPreset::initWithDic(ns::Dictionary{{kVXPresetIdentifierKey, "Ten.vrp"}, {"uuid", "TEN"}, {"AdjustmentLayers", layers}});
}

void BM_InstallTenLayerPreset24MP(benchmark::State& state) {
    ensureApplication();
    QTemporaryDir dir;
    auto document = loadedDocument(6000, 4000, dir);
    if (!document) {
        state.SkipWithError("the 24-MP picture did not load");
        return;
    }
    // Built once outside the loop, so the figure covers the installation and not the making of the
    // preset.
    const auto preset = tenLayerPreset();
    for (auto _ : state) {
        VXPresetHelpers::installBatchLayersCreatedWithPreset(preset, nullptr, document->imageProcessor());
        benchmark::DoNotOptimize(document->imageProcessor()->activeLayer()->subLayers().size());
    }
    // The count after many iterations is still expected to be ten, so an install has to replace
    // the sublayers of the previous one. Two installs that appended would give 20 and end here as
    // an error.
    if (document->imageProcessor()->activeLayer()->subLayers().size() != 10) state.SkipWithError("the preset was not installed");
    // Pending processing is cancelled and the main loop drained while the document and its folder
    // still exist.
    document->imageProcessor()->cancelProcessingQueue();
    ns::RunLoop::main().runUntilIdle();
}
BENCHMARK(BM_InstallTenLayerPreset24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReconfigureTwentyRows(benchmark::State& state) {
    ensureApplication();
    QTemporaryDir dir;
    auto document = loadedDocument(600, 400, dir);
    if (!document) {
        state.SkipWithError("the picture did not load");
        return;
    }
    auto menus = document->layerMenus();
    // The size is read again on each pass, so the loop relies on the call adding a layer to the
    // stack at once.
    while (document->imageProcessor()->layers().size() < VXLayerListViewController::kRowCount)
        menus->addAdjustmentLayerActionShowEffectListController(false);
    auto list = std::dynamic_pointer_cast<VXLayerListViewController>(
        VXInjectorService::makeInstanceByProtocol("VXLayerListProtocol", document));
    // Null both when no instance was made and when it is of another type.
    if (!list) {
        state.SkipWithError("no layers panel");
        return;
    }
    list->view()->resize(260, 800);
    auto* engine = dynamic_cast<VXVexaProcessor*>(document->imageProcessor().get());
    // A copy taken before the first move: layers.back() stays the same layer in each iteration,
    // whatever the engine's order has become. With 20 layers it goes to index 18, then 19, then 18
    // again, so each move really changes the stack.
    const auto layers = engine->layers();
    bool up = false;
    for (auto _ : state) {
        // A change of the stack (the top two layers swap), then the rows follow it.
        engine->moveLayer(layers.back(), up ? layers.size() - 1 : layers.size() - 2);
        up = !up;
        list->reconfigureItems();
        benchmark::DoNotOptimize(list->rowAt(0)->layer());
    }
    // The panel reference is dropped before the last drain of the main loop, while the document is
    // still alive.
    list.reset();
    document->imageProcessor()->cancelProcessingQueue();
    ns::RunLoop::main().runUntilIdle();
}
BENCHMARK(BM_ReconfigureTwentyRows)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
