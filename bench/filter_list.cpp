// The product's filter list over a processor stand-in and the shipped catalogue, headless: the
// active layer going from no filters to 50 (the pool's rows handed their filters, each body
// building its effect panels, laid out), and switching between two layers of 50 filters. The
// counters say how many row controllers and effect-panel controllers were made after the first
// fill: 0 is the pool and the bodies' caches doing their work.
// Build machine of 15 cores shared with other builds (load 50 to 85): 0 → 50 filters in 40 to
// 62 ms (50 rows, 50 effect panels made at the first fill), one switch between two 50-filter
// layers in 32 to 53 ms; nothing made after the first fill in either. At load 107: switching a
// layer of 4 filters and one of 12 back and forth, both switches 28.5 ms (no row made after the
// first fill); the texture panel's preview of a 24-MP JPEG texture 36.5 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QImage>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListViewController/VXCorAdjustListViewController/VXCorAdjustListViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXAdjustViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterViewController/VXFilterViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace {

void ensureApplication() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "vx_bench_filter_list";
        static char* argv[] = {name, nullptr};
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// A processor with an active layer the benchmark chooses, and no picture.
struct BenchProcessor : VXImageProcessorProtocol {
    std::shared_ptr<VXHistoryManager> history = VXHistoryManager::create();
    std::shared_ptr<VXIPLayer> initial = VXIPLayer::initWithDefaultSettings();
    std::shared_ptr<VXIPLayer> active;
    std::vector<std::shared_ptr<VXIPLayer>> layers() const override { return {}; }
    std::shared_ptr<VXIPLayer> initialLayer() const override { return initial; }
    std::shared_ptr<VXIPLayer> activeLayer() const override { return active; }
    void childDidChangeState(const void*, const ns::Dictionary&) override {}
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override { return history; }
    std::string fullName() const override { return {}; }
    void moveLayer(const std::shared_ptr<VXIPLayer>&, std::size_t) override {}
    void activate(const std::shared_ptr<VXIPLayer>& layer) {
        active = layer;
        ns::NotificationCenter::defaultCenter().post(kVXImageProcessorActiveLayerDidChange, vxIdentity(this));
    }
};

// Filters of the catalogue's first kinds, in turn, so the bodies hold one to several panels.
std::vector<std::shared_ptr<VXIPLayer>> makeFilters(std::size_t count) {
    static const char* kinds[] = {"ExposureAdjustmentLayer", "ContrastAdjustmentLayer", "HighlightsAdjustmentLayer",
                                  "SaturationAdjustmentLayer"};
    auto& provider = VXIPEffectsProvider::sharedEffectsProvider();
    std::vector<std::shared_ptr<VXIPLayer>> filters;
    for (std::size_t i = 0; i < count; ++i)
        if (auto f = provider.makeAdjustmentLayerWithIdentifier(kinds[i % 4])) filters.push_back(f);
    return filters;
}

struct Column {
    std::shared_ptr<BenchProcessor> processor = std::make_shared<BenchProcessor>();
    std::shared_ptr<VXDocument> document = std::make_shared<VXDocument>();
    std::shared_ptr<VXCorAdjustListViewController> list = std::make_shared<VXCorAdjustListViewController>();
    Column() {
        ensureApplication();
        document->setImageProcessor(processor);
        document->setHistoryManager(processor->history);
        processor->activate(VXIPLayer::initWithDefaultSettings());
        list->setMainModel(document);
        list->view()->resize(300, 900);
        list->view()->show();
        settle();
    }
    void settle() {
        QApplication::processEvents();
        ns::RunLoop::main().runUntilIdle();
        list->reconfigureOutlineView();
        QApplication::processEvents();
    }
    std::size_t panelsMade() const {
        std::size_t made = 0;
        for (const auto& r : list->rows())
            if (auto row = std::dynamic_pointer_cast<VXFilterViewController>(r))
                if (const auto& body = row->toolController()) made += body->madeControllers();
        return made;
    }
};

void BM_FilterListZeroToFifty(benchmark::State& state) {
    Column column;
    auto empty = column.processor->active;
    auto full = VXIPLayer::initWithDefaultSettings();
    for (const auto& f : makeFilters(50)) full->addLayer(f);
    if (full->subLayers().size() != 50) {
        state.SkipWithError("the catalogue lacks the benchmark's filters");
        return;
    }
    column.processor->activate(full);
    column.settle();
    const std::size_t rows = column.list->madeRowControllers(), panels = column.panelsMade();
    for (auto _ : state) {
        state.PauseTiming();
        column.processor->activate(empty);
        column.settle();
        state.ResumeTiming();
        column.processor->activate(full);
        column.settle();
    }
    state.counters["panelsAtFirstFill"] = double(panels);
    state.counters["rowsMadeAfterFirstFill"] = double(column.list->madeRowControllers() - rows);
    state.counters["panelsMadeAfterFirstFill"] = double(column.panelsMade() - panels);
}
BENCHMARK(BM_FilterListZeroToFifty)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterListSwitchFiftyFilterLayers(benchmark::State& state) {
    Column column;
    std::shared_ptr<VXIPLayer> layers[2] = {VXIPLayer::initWithDefaultSettings(), VXIPLayer::initWithDefaultSettings()};
    for (auto& layer : layers)
        for (const auto& f : makeFilters(50)) layer->addLayer(f);
    column.processor->activate(layers[0]);
    column.settle();
    column.processor->activate(layers[1]);
    column.settle();
    const std::size_t rows = column.list->madeRowControllers(), panels = column.panelsMade();
    int next = 0;
    for (auto _ : state) {
        column.processor->activate(layers[next]);
        column.settle();
        next = 1 - next;
    }
    state.counters["rowsMadeAfterFirstFill"] = double(column.list->madeRowControllers() - rows);
    state.counters["panelsMadeAfterFirstFill"] = double(column.panelsMade() - panels);
}
BENCHMARK(BM_FilterListSwitchFiftyFilterLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

// Switching the active layer between a layer of the shipped default workspace's 4 filters and
// one of a 12-filter workspace, the list's rebuild included: one iteration is both switches.
void BM_FilterListSwitchWorkspaceLayers(benchmark::State& state) {
    Column column;
    std::shared_ptr<VXIPLayer> layers[2] = {VXIPLayer::initWithDefaultSettings(), VXIPLayer::initWithDefaultSettings()};
    for (const auto& f : makeFilters(4)) layers[0]->addLayer(f);
    for (const auto& f : makeFilters(12)) layers[1]->addLayer(f);
    if (layers[0]->subLayers().size() != 4 || layers[1]->subLayers().size() != 12) {
        state.SkipWithError("the catalogue lacks the benchmark's filters");
        return;
    }
    for (const auto& layer : layers) {
        column.processor->activate(layer);
        column.settle();
    }
    const std::size_t rows = column.list->madeRowControllers();
    for (auto _ : state)
        for (const auto& layer : layers) {
            column.processor->activate(layer);
            column.settle();
        }
    state.counters["rowsMadeAfterFirstFill"] = double(column.list->madeRowControllers() - rows);
}
BENCHMARK(BM_FilterListSwitchWorkspaceLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The texture panel's preview of a 24-MP texture: the decode its queue runs at the preview's
// size (72 × 54), from a JPEG written once for the benchmark.
void BM_TexturePreviewOf24MPTexture(benchmark::State& state) {
    ensureApplication();
    static const QString path = [] {
        QImage picture(6000, 4000, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) row[x] = qRgb(x * 255 / 6000, y * 255 / 4000, (x ^ y) & 255);
        }
        const QString file = QDir::temp().filePath("vx_bench_texture_24mp.jpg");
        return picture.save(file, "JPEG", 90) ? file : QString();
    }();
    if (path.isEmpty()) {
        state.SkipWithError("the 24-MP texture could not be written");
        return;
    }
    for (auto _ : state) {
        auto thumbnail = VXImageUtils::thumbnailJPEGFromImageAtPath(path.toStdString(), 72);
        if (!thumbnail) state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(thumbnail);
    }
}
BENCHMARK(BM_TexturePreviewOf24MPTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
