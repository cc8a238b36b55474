// The presets bar's thumbnails of twenty three-layer presets on a 24-MP document: every picture
// rendered on the low-resolution preset processor (cache emptied each time), against the same
// twenty served from the image cache. The document is the engine's own processor over a flat
// 6000 × 4000 JPEG; the cache lives in a private folder.
#include <benchmark/benchmark.h>

#include "BenchPreview.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Presets/Thumbnails/VXThumbnailManager.h"
#include "Classes/Application/UserStories/Presets/VXLayerManager.h"
#include "Classes/Common/VXImageCache.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/URL.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/Model/Entities/VXPreset.h"

namespace {

// Made on first use and kept to the end of the process, when Qt deletes the folder. The cache
// directory and the document's picture share it.
QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

void ensureApplication() {
    // The static's initialiser runs once per process, however many benchmarks call this. The cache
    // variable is set before the application starts, so nothing started there sees the old folder;
    // the final 1 replaces a value the user already has.
    static const bool ready = [] {
        setenv("XDG_CACHE_HOME", scratch().filePath("cache").toStdString().c_str(), 1);
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        vxbench::ensureApplication("vx_bench_preset_thumbnails");
        return true;
    }();
    (void)ready;
}

std::shared_ptr<VXDocument> loadedDocument(int width, int height) {
    return vxbench::loadedFlatDocument(width, height, scratch().path());
}

// Exposure, contrast and vibrance at values of the preset's own.
std::shared_ptr<VXPreset> threeLayerPreset(int i) {
    // Builds one layer dictionary holding a single effect with a single parameter, nested the way
    // VXPreset::initWithDic is given it below.
    const auto layer = [](const char* id, const char* effect, const char* parameter, double value) {
        return ns::Dictionary{{"Identifier", id},
                              {"Effects", ns::Array{ns::Dictionary{{"Identifier", effect},
                                                                   {"Parameters", ns::Dictionary{{parameter, ns::Dictionary{{"Value", value}}}}}}}}};
    };
    // The values differ from preset to preset: i = 0 gives exposure -40, contrast 0, vibrance 50,
    // and i = 19 gives -36 + 72 = 36, 57 and -45. At i = 10 exposure and vibrance both come to 0,
    // leaving contrast 30.
    const ns::Array layers{layer("ExposureAdjustmentLayer", "VEXAExposureEffect", "Exposure", -40.0 + 4 * i),
                           layer("ContrastAdjustmentLayer", "VEXAContrastEffect", "Contrast", 3.0 * i),
                           layer("VibranceAdjustmentLayer", "VEXAVibranceEffect", "Vibrance", 50.0 - 5 * i)};
    // The name doubles as the uuid, under which the thumbnail is requested and removed from the
    // cache, so it must be unique within the set.
    const std::string name = "P" + std::to_string(i);
    return VXPreset::initWithDic(ns::Dictionary{{kVXPresetIdentifierKey, name + ".vrp"}, {"uuid", name}, {"AdjustmentLayers", layers}});
}

// Answers the manager's request for a processor and latches its update notice. The flag is never
// cleared, so it marks the first update only.
struct Delegate : VXThumbnailManagerDelegate {
    std::shared_ptr<VXImageProcessorProtocol> processor;
    bool updated = false;
    std::shared_ptr<VXImageProcessorProtocol> thumbnailManagerWantsImageProcessor(VXThumbnailManager&) override { return processor; }
    void thumbnailManagerDidUpdate(VXThumbnailManager&) override { updated = true; }
};

// Holds everything one benchmark needs. Call setUp first and go on only if it returns true, then
// renderAll as often as wanted, then tearDown.
struct Bench {
    std::shared_ptr<VXDocument> document;
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<VXThumbnailManager> manager;
    std::vector<std::shared_ptr<VXPreset>> presets;

    bool setUp() {
        ensureApplication();
        document = loadedDocument(6000, 4000);
        if (!document) return false;
        // Set before the manager exists, since the manager gets its processor by asking the
        // delegate.
        delegate->processor = document->imageProcessor();
        manager = VXThumbnailManager::initWithDelegate(delegate);
        manager->refreshThumbnails();
        // Turns the main run loop until the manager reports its update, or gives up after 300
        // seconds. renderAll needs the preset processor, so it must not run before this.
        if (!ns::RunLoop::main().runUntil([&] { return delegate->updated; }, std::chrono::seconds(300))) return false;
        for (int i = 0; i < 20; ++i) presets.push_back(threeLayerPreset(i));
        return true;
    }
    // All twenty pictures; how many arrived.
    int renderAll() {
        // The callbacks count into this local by reference. The requests are declared after it and
        // therefore released before it goes away.
        int arrived = 0;
        auto active = manager->presetProcessor()->activeLayer();
        // Held as the cells hold theirs: a request nobody holds any more delivers nothing.
        std::vector<std::shared_ptr<ns::Operation>> requests;
        for (const auto& p : presets) {
            // Layers are built anew for each preset on every pass, even when the picture is
            // already cached, so both benchmarks include this cost.
            auto layers = VXLayerManager::createLayersWithPreset(*p, active, true);
            // A callback with an empty image is not counted. One such answer keeps the total below
            // twenty, and the wait below then runs to its limit.
            requests.push_back(manager->createThumbnailFromLayers(layers, {340, 230}, *p->uuid(), [&](const imageio::NSImage& image) {
                if (image.cgImage) ++arrived;
            }));
        }
        // Returns as soon as the last picture is in; after 600 seconds it stops waiting and the
        // caller sees a short count.
        ns::RunLoop::main().runUntil([&] { return arrived == int(presets.size()); }, std::chrono::seconds(600));
        return arrived;
    }
    // Lets go of the manager first, then cancels what the document's processor still has queued,
    // and finally drains the main loop of callbacks already posted.
    void tearDown() {
        manager.reset();
        if (document) document->imageProcessor()->cancelProcessingQueue();
        ns::RunLoop::main().runUntilIdle();
    }
};

void BM_TwentyPresetThumbnailsFirstRender24MP(benchmark::State& state) {
    Bench b;
    if (!b.setUp()) return state.SkipWithError("the 24-MP picture did not load");
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass stores its pictures under the same uuids, so without this the second and third
        // passes would measure the cache instead of rendering.
        for (const auto& p : b.presets) VXImageCache::globalCache().removeCacheForKey(*p->uuid());
        // Waits with the clock stopped, so that cache work still pending does not run into the
        // timed part.
        VXImageCache::globalCache().waitForPendingWork();
        state.ResumeTiming();
        if (const int n = b.renderAll(); n != 20) {
            state.SkipWithError(("only " + std::to_string(n) + " of 20 thumbnails arrived").c_str());
            break;
        }
    }
    b.tearDown();
}
// Three passes, fixed, of twenty renders each; wall time is used because the benchmark thread
// mostly waits in the run loop.
BENCHMARK(BM_TwentyPresetThumbnailsFirstRender24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TwentyPresetThumbnailsFromCache24MP(benchmark::State& state) {
    Bench b;
    if (!b.setUp()) return state.SkipWithError("the 24-MP picture did not load");
    // An untimed pass that fills the cache; a short count here would leave later passes rendering,
    // so it ends the benchmark.
    if (const int n = b.renderAll(); n != 20)
        return state.SkipWithError(("only " + std::to_string(n) + " of 20 thumbnails arrived").c_str());
    // Lets the cache finish its pending work before the first timed pass asks for the pictures.
    VXImageCache::globalCache().waitForPendingWork();
    for (auto _ : state)
        if (b.renderAll() != 20) {
            state.SkipWithError("not every thumbnail arrived from the cache");
            break;
        }
    b.tearDown();
}
BENCHMARK(BM_TwentyPresetThumbnailsFromCache24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
