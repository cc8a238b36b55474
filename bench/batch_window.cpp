// The batch window's input and processing: thumbnails of 200 JPEGs of 24 MP rendered by four
// workers against one, with the longest pass of the main thread while they arrive; and the whole
// batch of two real-estate brackets through the window, in items per minute.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchPreview.h"
#include "Classes/Application/UserStories/BatchProcessing/VXBatchCompletionWindowController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXCorBatchPreviewModel.h"
#include "Classes/Application/UserStories/BatchProcessing/VXThumbBatchPreview.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchOptionsViewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessViewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessingController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessingWindowController.h"
#include "Classes/Application/UserStories/VXApplicationMain.h"
#include "Classes/Application/UserStories/VXEngineStartup.h"
#include "Classes/tests/support/StubImage.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/ImageIO/ImageDestination.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The folders of the run: the shipped resources and the engine's container.
vxtest::ScopedUserFolders& folders() {
    // Made on first use, with the application before the folders, and never deleted, so the
    // reference stays valid until the program ends.
    static vxtest::ScopedUserFolders* f = [] {
        vxbench::ensureApplication("vx_bench_batch_window");
        auto* made = new vxtest::ScopedUserFolders;
        // The folder has to go first, because a symbolic link cannot be created where something
        // already exists.
        fs::remove_all(made->resources());
        fs::create_directory_symlink(fs::path(VX_SOURCE_DIR) / "Resources", made->resources());
        const ns::Dictionary info = VXBundleAdditions::appBundle().infoDictionary();
        const ns::Value* bundleID = ns::find(info, "CFBundleIdentifier");
        // The container identifier is derived from the bundle's own; without that key in the
        // dictionary an empty string is passed on.
        VXEngineStartup::shared().configureContainer(VXApplicationContainerIdentifier(bundleID ? bundleID->stringValue() : ""));
        return made;
    }();
    return *f;
}

// 200 JPEGs of 6000 × 4000, a soft ramp each, made once.
const std::vector<ns::URL>& bigJPEGs() {
    static const std::vector<ns::URL> urls = [] {
        const fs::path dir = folders().root() / "jpegs";
        fs::create_directories(dir);
        auto ramp = std::make_shared<imageio::Image>(*apptest::greyBitmap(6000, 4000, 0));
        // Here x counts bytes, three to a pixel, so x / 3 is the column and the three channels get
        // the same grey. The largest value is (5999 + 3999) / 40 = 249, which fits a byte. Rows
        // are addressed through bytesPerRow, which may be larger than the pixels need.
        for (size_t y = 0; y < 4000; ++y)
            for (size_t x = 0; x < 6000 * 3; ++x) ramp->pixels[y * ramp->bytesPerRow + x] = uint8_t((x / 3 + y) / 40);
        const imageio::ImageRef bitmap = ramp;
        std::vector<ns::URL> out;
        // The same bitmap is encoded under 200 names, so the thumbnails differ in path only and
        // cost about the same work.
        for (int i = 0; i < 200; ++i) {
            const std::string path = (dir / ("frame" + std::to_string(i) + ".jpg")).string();
            auto destination = imageio::ImageDestination::createWithPath(path, "public.jpeg", 1);
            destination->addImage(bitmap, {}, "");
            destination->finalize();
            out.push_back(ns::URL::fileURLWithPath(path));
        }
        return out;
    }();
    return urls;
}

void BM_BatchThumbnails(benchmark::State& state) {
    // Writes the files on the first call, outside the timed loop, so that neither worker count
    // pays for them.
    const auto& urls = bigJPEGs();
    double longestPassMs = 0;
    for (auto _ : state) {
        auto thumbs = std::make_shared<VXThumbBatchPreview>();
        thumbs->setMaxConcurrentOperationCount(int(state.range(0)));
        size_t ready = 0;
        // Registered before the first request, so that no early thumbnail goes uncounted. The
        // counter is a plain integer and relies on the notifications arriving on the thread that
        // runs the main loop.
        const auto observation = ns::NotificationCenter::defaultCenter().addObserver(
            VXBatchImageThumbReady, thumbs.get(), [&](const ns::Notification&) { ++ready; });
        for (const ns::URL& url : urls) thumbs->imageForURL(url);
        // Started after the requests are made, so the time spent issuing them is not taken for a
        // pass of the loop.
        auto last = Clock::now();
        ns::RunLoop::main().runUntil(
            [&] {
                // The loop evaluates this condition between passes, so the gap since the last
                // evaluation is the length of a pass; the longest one is kept.
                const auto now = Clock::now();
                longestPassMs = std::max(longestPassMs, std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
                return ready == urls.size();
            },
            std::chrono::minutes(30));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(urls.size()));
    state.counters["longest_main_pass_ms"] = longestPassMs;
}
// Wall time is the measure because the workers run beside the main thread, whose CPU time alone
// would not show their gain.
BENCHMARK(BM_BatchThumbnails)->Arg(4)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_BatchWindowTwoBrackets(benchmark::State& state) {
    const fs::path frames = vxtest::testDataFile("brackets-realestate-groups");
    if (frames.empty()) return state.SkipWithError("brackets-realestate-groups not present");
    // Called for its effect: the application and the folders must exist before the model and the
    // window, also when this benchmark runs alone.
    folders();
    const fs::path input = folders().root() / "realestate";
    fs::create_directories(input);
    std::vector<ns::URL> urls;
    for (int i : {6, 7, 8, 9, 10, 14, 15, 16}) {
        const fs::path to = input / (std::to_string(i) + ".jpg");
        if (!fs::exists(to)) fs::copy_file(frames / to.filename(), to);
        urls.push_back(ns::URL::fileURLWithPath(to.string()));
    }
    auto model = std::make_shared<VXCorBatchPreviewModel>();
    model->addURLs(urls, false);
    // Waits for both parsing steps to end as well as for two brackets, since the count alone could
    // be reached while parsing goes on. The grouping is done before the clock starts and is not
    // part of the rate.
    ns::RunLoop::main().runUntil([&] { return !model->parsingURLs() && !model->parsingBrackets() && model->brackets().size() == 2; },
                                 std::chrono::minutes(2));
    size_t items = 0;
    const auto started = Clock::now();
    for (auto _ : state) {
        const fs::path out = folders().root() / "out";
        // Clears what the previous iteration wrote, so that both runs start without earlier
        // results.
        fs::remove_all(out);
        auto window = std::make_shared<VXVelmoraBatchProcessingWindowController>();
        window->windowDidLoad();
        auto engine = window->batchProcessingController();
        engine->setImageUrls(model->URLs());
        engine->setBrackets(model->brackets());
        engine->setUseBrackets(true);
        auto options = window->batchOptionsViewController();
        // The returned view is not used; the call is made for what it does to the controller
        // before its options are read.
        options->view();
        // The options are read, changed in two fields and set again, so the rest stays as the
        // panel has it.
        VXBatchOptions o = options->batchOptions();
        o.chooseFolder = true;
        o.outputFolderPath = out.string();
        options->setBatchOptions(o);
        options->startButtonPressed();
        auto step = window->batchProcessViewController();
        // The completion window's controller is the sign that the batch is over; it is null until
        // then.
        ns::RunLoop::main().runUntil([&] { return step->completionWindowController() != nullptr; }, std::chrono::minutes(10));
        items += engine->numberOfItems();
        step->completionWindowController()->onOkButton();
        // Lets work posted by the closing step run while the window and its controllers still
        // exist; they are released at the end of the iteration.
        ns::RunLoop::main().runUntilIdle();
    }
    const double minutes = std::chrono::duration<double>(Clock::now() - started).count() / 60;
    // Covers building and closing the window as well as the processing: 4 items in 40 s would give
    // 6 per minute.
    state.counters["items_per_minute"] = minutes > 0 ? double(items) / minutes : 0;
}
BENCHMARK(BM_BatchWindowTwoBrackets)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
