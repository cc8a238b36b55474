// Opening an HDR document of three synthetic 24-MP JPEG brackets: merging them anew, against
// reopening it from its history caches (the merged image and the middle bracket, both image
// blobs in the history resources). Each run reports its seconds and the peak resident memory
// it reached (peak_MiB, VmHWM reset before the run) beside the memory held when it began.
//
// Measured on a shared 15-core machine under heavy load (~130): merging 12.8 s, peak 1588 MiB
// from 1131 at the start; reopening 2.8 s, peak 1467 MiB from 1148; one cached image decodes
// in ~0.7 s (18 MiB on disk). A reopen decodes both caches and, as every new middle bracket
// does, writes the middle cache once more.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <vexa/io/ImageReader.h>

#include "BenchSupport.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRProcessor.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXVexaHelper.h"
#include "Platform/Foundation/FileManager.h"

namespace {

namespace fs = std::filesystem;

// The gradient picture at three exposures, two stops apart, clipped at 1.
std::vector<ns::URL> writeBrackets(const fs::path& dir) {
    std::vector<ns::URL> urls;
    const float gains[] = {0.25f, 1.0f, 4.0f};
    for (int i = 0; i < 3; ++i) {
        auto frame = vxbench::gradientPicture(vxbench::k24MP, 1.0f);
        for (int y = 0; y < frame->height(); ++y)
            for (int x = 0; x < frame->width(); ++x) {
                auto& p = frame->at(x, y);
                p = {std::min(1.0f, p.r * gains[i]), std::min(1.0f, p.g * gains[i]), std::min(1.0f, p.b * gains[i])};
            }
        const std::string path = (dir / ("bracket" + std::to_string(i) + ".jpg")).string();
        if (!vexa::ImageReader::instance()->writeHDRImage(frame, path)) std::abort();
        urls.push_back(ns::URL::fileURLWithPath(path));
    }
    return urls;
}

// Loads the brackets into a new processor under the history; false when loading failed.
bool open(const std::shared_ptr<VXHistoryManager>& history, const std::vector<ns::URL>& urls,
          std::shared_ptr<VXHDRProcessor>* kept = nullptr) {
    auto processor = VXHDRProcessor::init();
    processor->setHistoryManager(history);
    bool done = false, loaded = false;
    processor->loadImageFromURLs(urls, [&](auto preview, auto, auto, auto, auto, auto) {
        done = true;
        loaded = preview != nullptr;
    });
    if (!ns::RunLoop::main().runUntil([&] { return done; }, std::chrono::minutes(10))) return false;
    processor->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
    if (kept) *kept = processor;
    return loaded;
}

struct Setup {
    fs::path dir = fs::temp_directory_path() / "vx_bench_hdr_reopen";
    std::vector<ns::URL> urls;
    std::shared_ptr<VXHistoryManager> cached;  // holds the caches of one merge

    Setup() {
        fs::create_directories(dir);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);  // the histories live under the container folder
        urls = writeBrackets(dir);
        cached = VXHistoryManager::create();
        std::shared_ptr<VXHDRProcessor> merged;
        if (!open(cached, urls, &merged)) std::abort();
        // The document's save: the merged picture into the resources, named by the last step.
        merged->initialLayer()->saveImageOrTexture();
        merged->waitForMiddleBracketCache();
        textureName = merged->initialLayer()->historyTextureName();
        markSaved();
        if (!cached->cachedInitialTexturePath() || !merged->cachedMiddleBracketPath() ||
            !fs::exists(*merged->cachedMiddleBracketPath()))
            std::abort();
    }
    // The history as a saved document hands it over: its last step names the merged image.
    // Opening registers steps of its own, so every reopen starts from this again.
    void markSaved() {
        const std::string uuid = VXStringAdditions::stringWithUUID();
        ns::PropertyListSerialization::writePropertyList(
            ns::Dictionary{{"InitialLayerDictionary", ns::Dictionary{{"HistoryTextureName", textureName}}}},
            cached->historyPath() + "/" + uuid + ".state", true);
        cached->applyHistoryWithNewHistoryDictsArray({ns::Dictionary{{"uuid", uuid}, {"actionName", "Open"}}});
    }
    std::string textureName;

    ~Setup() {
        cached.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void report(benchmark::State& state, double startMiB) {
    state.counters["peak_MiB"] = vxbench::statusMiB("VmHWM:");
    state.counters["start_MiB"] = startMiB;
}

void BM_OpenByMerging(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        auto history = VXHistoryManager::create();  // no caches: the brackets are merged
        const double start = vxbench::statusMiB("VmRSS:");
        vxbench::resetPeakMemory();
        if (!open(history, s.urls)) state.SkipWithError("the merge gave no image");
        report(state, start);
    }
}

void BM_ReopenFromHistoryCaches(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        s.markSaved();
        state.ResumeTiming();
        const double start = vxbench::statusMiB("VmRSS:");
        vxbench::resetPeakMemory();
        std::shared_ptr<VXHDRProcessor> processor;
        if (!open(s.cached, s.urls, &processor)) state.SkipWithError("the cached image did not open");
        report(state, start);
        // A reopen that fell back to merging would not name the cached image.
        if (processor->initialLayer()->historyTextureName() != s.textureName) state.SkipWithError("merged instead of reopening");
    }
}

// The part of a reopen spent decoding one of its two cached 24-MP image blobs.
void BM_DecodeOneCachedImage(benchmark::State& state) {
    auto& s = setup();
    const auto bytes = ns::FileManager::defaultManager().contentsAtPath(*s.cached->cachedInitialTexturePath());
    if (!bytes) return state.SkipWithError("no cached image");
    for (auto _ : state) benchmark::DoNotOptimize(VXVexaHelper::vexaImagePtrFromVexacompressedimagedata(*bytes));
    state.counters["MiB_on_disk"] = double(bytes->size()) / (1024.0 * 1024.0);
}

BENCHMARK(BM_DecodeOneCachedImage)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OpenByMerging)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_ReopenFromHistoryCaches)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
