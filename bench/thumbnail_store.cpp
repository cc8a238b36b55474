// The bracket thumbnails of the merge dialog: a 600-pixel thumbnail of a 36-MP bracket rendered
// cold through the thumbnail queue, and the same request answered from the in-memory store.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/Common/VXImageUtils+Cache.h"
#include "Platform/Foundation/RunLoop.h"
#include "support/TestData.h"

namespace {

// The image cache needs no window, only the application object the main thread expects.
QApplication& app() {
    static int argc = 1;
    static char name[] = "vx_bench_thumbnail_store";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication instance(argc, argv);
    return instance;
}

std::string bracket() {
    app();
    const auto path = vxtest::testDataFile("brackets-d800-36mp/1.jpg");
    return path.empty() ? std::string() : path.string();
}

void BM_ThumbnailCold(benchmark::State& state) {
    const std::string path = bracket();
    if (path.empty()) return state.SkipWithError("brackets-d800-36mp not present");
    for (auto _ : state) {
        VXImageUtilsCache::store().removeAllObjects();
        bool done = false;
        VXImageUtilsCache::getCachedThumbForPath(path, 600, [&](const imageio::NSImage& image) {
            benchmark::DoNotOptimize(image.cgImage);
            done = true;
        });
        ns::RunLoop::main().runUntil([&] { return done; }, std::chrono::minutes(5));
    }
}
BENCHMARK(BM_ThumbnailCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThumbnailFromStore(benchmark::State& state) {
    const std::string path = bracket();
    if (path.empty()) return state.SkipWithError("brackets-d800-36mp not present");
    bool done = false;
    VXImageUtilsCache::getCachedThumbForPath(path, 600, [&](const imageio::NSImage&) { done = true; });
    ns::RunLoop::main().runUntil([&] { return done; }, std::chrono::minutes(5));
    for (auto _ : state)
        VXImageUtilsCache::getCachedThumbForPath(path, 600, [](const imageio::NSImage& image) {
            benchmark::DoNotOptimize(image.cgImage);
        });
}
BENCHMARK(BM_ThumbnailFromStore)->Unit(benchmark::kMicrosecond);

}  // namespace

