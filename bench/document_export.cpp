// Exporting a 24-MP document through the export service (the first render, an answer from the
// kept picture, a redraw at another depth) and writing its package with and without the full
// history.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Service/Services/VXExportProcessorAdapter.h"
#include "Classes/Service/Services/VXExportService.h"
#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXTarsel18Processor.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

// All the statics are made on the first call, and later calls return the same application. argc
// and argv must outlive it, which holds because they are static and declared first.
QApplication& app() {
    static int argc = 1;
    static char name[] = "vx_bench_document_export";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

// A minimal stand for the application's main model: it gives the export service a processor with
// one 24-MP layer, and no window.
struct Document : VXMainModelProtocol, VXExportMainModelProtocol {
    std::shared_ptr<VXTarsel18Processor> processor = VXTarsel18Processor::init();
    Document() {
        processor->setInitialLayer(VXIPImageLayer::initWithImageData(vxbench::picture24MP()));
        // The canvas size is set in two places: on the engine's processor, by a task on the image
        // processing queue, and on the wrapper below. The task captures its own shared pointer, so
        // the processor stays alive while it runs.
        processor->performOnImageProcessingQueue([p = processor] { p->cppProcessor()->setCanvasSize(vxbench::k24MP); },
                                                 true);
        processor->setCanvasSize({double(vxbench::k24MP.width), double(vxbench::k24MP.height)});
    }
    std::shared_ptr<VXExportProcessorProtocol> exportImageProcessor() override {
        // Each call wraps the same processor in a new adapter, so the picture itself is not loaded
        // again.
        return std::make_shared<VXExportProcessorAdapter>(processor);
    }
    QWidget* exportWindow() override { return nullptr; }
};

// The application is created before the document. The document is static, so the three export
// benchmarks share one and pay for its set-up once, outside their loops.
std::shared_ptr<Document> document() {
    app();
    static auto doc = std::make_shared<Document>();
    return doc;
}

// Turns the service's callback into a plain call by running the main loop until the answer comes.
// A separate flag marks the end, so a null picture also stops the wait. After five minutes without
// an answer the result is empty.
imageio::ImageRef request(VXExportService& service, uint64_t depth) {
    imageio::ImageRef result;
    bool done = false;
    service.generateImageForExport(
        [&](imageio::ImageRef image) {
            result = std::move(image);
            done = true;
        },
        {double(vxbench::k24MP.width), double(vxbench::k24MP.height)}, 1, depth, true);
    ns::RunLoop::main().runUntil([&] { return done; }, std::chrono::minutes(5));
    return result;
}

void BM_ExportFirstRender(benchmark::State& state) {
    auto doc = document();
    auto service = VXExportService::initWithMainModel(doc);
    for (auto _ : state) {
        // Dropping the kept picture before each request forces a full render every round; without
        // it only the first round would render.
        service->setExportImage(nullptr);
        benchmark::DoNotOptimize(request(*service, 16));
    }
    vxbench::setMegapixelRate(state, double(vxbench::k24MP.width) * vxbench::k24MP.height);
}
BENCHMARK(BM_ExportFirstRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportFromCache(benchmark::State& state) {
    auto doc = document();
    auto service = VXExportService::initWithMainModel(doc);
    // This untimed request leaves a 16-bit picture in the service. The loop asks for the same size
    // and depth, so it measures the answer from that picture.
    request(*service, 16);
    for (auto _ : state) benchmark::DoNotOptimize(request(*service, 16));
}
BENCHMARK(BM_ExportFromCache)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ExportDepthOnlyRedraw(benchmark::State& state) {
    auto doc = document();
    auto service = VXExportService::initWithMainModel(doc);
    request(*service, 16);
    // The request above was for 16 bits, so starting at 8 makes even the first round a change of
    // depth. The rounds then go 8, 16, 8, 16, and no two neighbours ask for the same depth.
    uint64_t depth = 8;
    for (auto _ : state) {
        benchmark::DoNotOptimize(request(*service, depth));
        depth = depth == 8 ? 16 : 8;
    }
    vxbench::setMegapixelRate(state, double(vxbench::k24MP.width) * vxbench::k24MP.height);
}
BENCHMARK(BM_ExportDepthOnlyRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// A history of twenty steps beside a 24-MP cached original, and its one-step form.
struct History : VXHistoryManager {
    // Both folders must be assigned before the document asks for its history paths.
    fs::path full, oneStep;
    std::string historyPath() const override { return full.string(); }
    std::string oneStepHistoryPath() const override { return oneStep.string(); }
    void makeOneStepHistoryFolderIfNeaded() override {}
    void saveCurrentSatateIfNeaded() override {}
    ns::Dictionary historyDictWithResourcesData(bool, bool) override {
        return {{"cachedTexturesDict", ns::Dictionary{{"/photos/IMG_1.tif", "original.bin"}}}};
    }
};

void BM_WritePackage(benchmark::State& state) {
    app();
    // Static, so the folder and the history files in it are shared by both arguments of the
    // benchmark.
    static vxtest::TempDir dir;
    auto history = std::make_shared<History>();
    history->full = dir / "history";
    history->oneStep = dir / "one_step";
    // The files are written the first time only; a later call finds the folder and goes straight
    // to the timing.
    if (!fs::exists(history->full)) {
        const auto& picture = *vxbench::picture24MP();
        // Half of the picture's float data, read as raw bytes from its first pixel: 6000 x 4000 x
        // 3 x 4 / 2 is 144,000,000 bytes. This relies on the pixels lying in one unbroken block.
        const std::string bytes(reinterpret_cast<const char*>(&picture.at(0, 0)),
                                size_t(vxbench::k24MP.width) * vxbench::k24MP.height * 3 * sizeof(float) / 2);
        // Both forms of the history hold the same large resource, so they differ only in their
        // small state files.
        for (const fs::path& folder : {history->full, history->oneStep}) {
            fs::create_directories(folder / "resources");
            std::ofstream(folder / "resources" / "original.bin", std::ios::binary) << bytes;
        }
        // Twenty files of 4096 bytes, each filled with one letter from a to t.
        for (int i = 0; i < 20; ++i)
            std::ofstream(history->full / ("step" + std::to_string(i) + ".state")) << std::string(4096, char('a' + i));
        std::ofstream(history->oneStep / "last.state") << std::string(4096, 'z');
    }
    auto doc = std::make_shared<VXDocument>();
    doc->setHistoryManager(history);
    doc->setOriginalImagePath("/photos/IMG_1.tif");
    // Argument 1 writes the package with the full history, argument 0 without it.
    const bool fullHistory = state.range(0) != 0;
    const std::string target = (dir / "out.vxcor2").string();
    for (auto _ : state) {
        // Building the package and writing it to disk are both timed, and each round writes to the
        // same path.
        auto package = doc->fileWrapperOfType(VXDocument::kPackageType, fullHistory, false, false);
        benchmark::DoNotOptimize(package->writeToPath(target));
    }
}
BENCHMARK(BM_WritePackage)->Arg(1)->Arg(0)->ArgName("fullHistory")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
