// A layer's texture kept in the history resources: saving a 24-MP picture as a compressed
// resource and loading it back by name, against decoding the JPEG it came from.
//
// Measured on a shared 15-core AMD EPYC under load (~15): save 654 ms, load by name 589 ms,
// JPEG decode 69 ms (the image blob was the 8-bit JPEG then). The image blob keeps every float
// now (HDR included), which is what costs against an 8-bit JPEG.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <vexa/io/ImageMagickReader.h>
#include <vexa/io/ImageReader.h>

#include "BenchSupport.h"
#include "Platform/Foundation/FileManager.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {

namespace fs = std::filesystem;

// The document above the layer: its history, no processing queue (library work runs inline).
struct Document : VXImageProcessorProtocol {
    std::shared_ptr<VXHistoryManager> manager = VXHistoryManager::create();
    void childDidChangeState(const void*, const ns::Dictionary&) override {}
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override { return manager; }
    std::string fullName() const override { return {}; }
    std::vector<std::shared_ptr<VXIPLayer>> layers() const override { return {}; }
    std::shared_ptr<VXIPLayer> initialLayer() const override { return nullptr; }
    void moveLayer(const std::shared_ptr<VXIPLayer>&, std::size_t) override {}
};

struct Setup {
    fs::path dir = fs::temp_directory_path() / "vx_bench_layer_textures";
    fs::path jpeg = dir / "24mp.jpg";
    std::shared_ptr<Document> document;
    std::shared_ptr<VXIPLayer> layer;
    std::string savedName;

    Setup() {
        fs::create_directories(dir);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);  // the history lives under the container folder
        auto params = std::make_shared<vexa::ExportParameters>();
        params->outputPath = jpeg.string();
        params->fileType = 1;
        params->quality = 85;
        vexa::ImageMagickReader::writeImageToFile(vxbench::picture24MP(), params);
        document = std::make_shared<Document>();
        layer = VXIPLayer::initWithDefaultSettings();
        layer->setParent(document);
        layer->loadTexture(vxbench::imageOf(vxbench::picture24MP()), true);
        layer->saveImageOrTexture();
        savedName = layer->historyTextureName();
    }
    ~Setup() {
        document.reset();
        layer.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_SaveTextureIntoHistory(benchmark::State& state) {
    auto& s = setup();
    const auto picture = s.layer->cppSourceImage();
    for (auto _ : state) {
        state.PauseTiming();
        // A layer given the picture, with no copy of it yet.
        const auto layer = VXIPLayer::initWithDefaultSettings();
        layer->setParent(s.document);
        layer->loadTexture(picture, true);
        state.ResumeTiming();
        layer->saveImageOrTexture();
        // The picture is compressed in the background: the figure is the save until the file is there.
        ns::FileManager::defaultManager().waitForBackgroundWrites(s.document->manager->resourcesPath());
        state.PauseTiming();
        if (layer->historyTextureName().empty() || layer->historyTextureName() == s.savedName) {
            state.SkipWithError("save failed");
            break;
        }
        std::error_code ec;
        fs::remove(fs::path(s.document->manager->resourcesPath()) / layer->historyTextureName(), ec);
        state.ResumeTiming();
    }
    vxbench::setMegapixelRate(state, 24e6);
}

void BM_LoadTextureByName(benchmark::State& state) {
    auto& s = setup();
    const auto reader = VXIPLayer::initWithDefaultSettings();
    reader->setParent(s.document);
    for (auto _ : state) {
        reader->setHistoryTextureNameValue({});
        reader->setHistoryTextureName(s.savedName);
        if (reader->historyTextureName() != s.savedName) state.SkipWithError("load failed");
    }
    vxbench::setMegapixelRate(state, 24e6);
}

void BM_DecodeSourceJPEG(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        auto r = vexa::ImageReader::instance()->open(s.jpeg.string(), vexa::Size(), vexa::ImageReaderOpenFlag(0x8), nullptr);
        if (!r.image) state.SkipWithError("open failed");
        vexa::ImageReader::instance()->waitForAllTasks();
        benchmark::DoNotOptimize(r.image.get());
    }
    vxbench::setMegapixelRate(state, 24e6);
}

BENCHMARK(BM_SaveTextureIntoHistory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadTextureByName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeSourceJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
