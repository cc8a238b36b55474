// Erase mode on a 24-MP document, headless: entering the mode (the flattened copy made by the
// engine, its history and erase layer, the bar built in the slot) and one Erase of a 400 x 300
// mark pressed on the bar, each timed until its sheet would end. The mode is left without apply
// after each round, so every round starts from the same document.
#include <benchmark/benchmark.h>

#include "BenchPreview.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Option/Controllers/VXEraseModeOptionSegment/VXEraseModeOptionSegment.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionSegmentViewController.h"
#include "Classes/Application/UserStories/Toolbar/Configurators/VXEraseConfigurator.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPMask.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {

using Clock = std::chrono::steady_clock;

// A 6000 x 4000 picture with edges and gradients to fill from.
QImage texturedPicture() {
    // Red switches every 40 columns, blue every 25 rows, and green is a diagonal ramp that wraps
    // at 256. The pixel at (50, 30) gets red 200, green 80 and blue 180.
    QImage picture(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = qRgb((x / 40) % 2 ? 200 : 60, (x + y) % 256, (y / 25) % 2 ? 180 : 40);
    }
    return picture;
}

// Set-up runs once, and each round then enters the mode, marks, erases and leaves. Only the entry
// and the erase count as time, so the clock is read by hand around those two.
void BM_EraseModeEnterAndOneErase(benchmark::State& state) {
    vxbench::ensureApplication("vx_bench_erase_mode");
    // Lives until the function returns, so the file is still there while the engine loads it.
    QTemporaryDir dir;
    const QString file = dir.filePath("picture-24mp.jpg");
    if (!dir.isValid() || !texturedPicture().save(file, "JPG", 92)) {
        state.SkipWithError("the 24-MP picture could not be written");
        return;
    }
    VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "");
    auto processor =
        std::dynamic_pointer_cast<VXImageProcessorProtocol>(VXInjectorService::makeInstanceByProtocol("VXImageProcessorProtocol"));
    bool loaded = false;
    if (processor)
        processor->loadImageFromURLs({ns::URL::fileURLWithPath(file.toStdString())},
                                     [&](auto image, auto, auto, auto, ns::Size, ns::Rect) { loaded = image != nullptr; });
    // A missing processor is caught first, before any waiting. A null image never sets the flag,
    // so a failed load is reported after the 300-second limit.
    if (!processor || !ns::RunLoop::main().runUntil([&] { return loaded; }, std::chrono::seconds(300))) {
        state.SkipWithError("the 24-MP picture did not load");
        return;
    }
    auto document = std::make_shared<VXDocument>();
    document->setImageProcessor(processor);
    document->configureImageProcessor();
    auto app = document->appState();
    // Each round starts from Hand and goes back to it.
    app->forceTransit(VXModeHand);
    QWidget window;
    window.resize(1600, 60);
    window.show();
    app->setCurrentWindow(&window);
    auto slot = std::dynamic_pointer_cast<VXOptionSegmentViewController>(
        VXInjectorService::makeInstanceByProtocol("VXOptionSegmentProtocol", document));
    if (!slot) {
        state.SkipWithError("no option slot");
        return;
    }
    // Without a fade the timings hold no animation; settled() below would otherwise wait for it.
    slot->setFadeDuration(0);
    slot->view()->setParent(&window);
    slot->view()->setGeometry(0, 0, 1600, 40);
    // Kept outside the handler, so the configurator outlives the notification that made it. The
    // next entry replaces it.
    std::shared_ptr<VXEraseConfigurator> configurator;
    // The canvas's part of the entry: a hold on the transition handed to the configurator.
    auto entry = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTransitPreEnterNotification, vxIdentity(app.get()), [&](const ns::Notification&) {
            // Transitions to other modes, such as the return to Hand, must not be held or
            // configured here.
            if (app->toMode() != VXModeErase) return;
            app->transitRetain("canvas");
            configurator = std::make_shared<VXEraseConfigurator>(VXEditorContext(document));
            configurator->configure();
        });
    // Being in the mode is not enough: the holds on the transition must be gone and the slot must
    // have finished swapping its bar, or the container read afterwards could be the old one.
    const auto settled = [&](VXMode mode) {
        return ns::RunLoop::main().runUntil(
            [&] { return app->currentMode() == mode && app->transitCount() == 0 && !slot->isFading(); },
            std::chrono::seconds(600));
    };

    double enterSeconds = 0, eraseSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        app->transitStartWithRelease(VXModeErase);
        // Null when the mode did not settle or when the slot shows another kind of bar; the check
        // below treats both as a failed entry.
        auto bar = settled(VXModeErase) ? std::dynamic_pointer_cast<VXEraseModeOptionSegment>(slot->currentContainer()) : nullptr;
        auto copy = app->workingProcessor();
        auto history = document->alternateHistoryManager();
        // Read before the checks and before the mask is built, so neither counts as entry time.
        const auto t1 = Clock::now();
        if (!bar || !copy || !history || !copy->editedLayer()) {
            state.SkipWithError("erase mode was not entered");
            break;
        }
        // A 400 x 300 mark in the middle of the canvas.
        const ns::Size size = copy->canvasSize();
        const int w = int(size.width), h = int(size.height);
        // One float per canvas pixel, row by row, with 0 for unmarked. On a 6000 x 4000 canvas the
        // loops set rows 1850 to 2149 and columns 2800 to 3199 to 1. The canvas must be at least
        // 400 x 300 for these indices to stay inside.
        auto values = std::make_shared<std::vector<float>>(std::size_t(w) * std::size_t(h), 0.f);
        for (int y = h / 2 - 150; y < h / 2 + 150; ++y)
            for (int x = w / 2 - 200; x < w / 2 + 200; ++x) (*values)[std::size_t(y) * std::size_t(w) + std::size_t(x)] = 1.f;
        copy->editedLayer()->applyMask(VXIPMask::make(size, values), nullptr);
        // Lets the work that follows the mask finish before the second clock starts.
        ns::RunLoop::main().runUntilIdle();
        const auto t2 = Clock::now();
        // click() calls the button's handlers directly, so the run has been asked for by the time
        // the wait begins.
        bar->runEraseButton()->click();
        const bool ended = ns::RunLoop::main().runUntil(
            [&] {
                // While the history is in its temporary mode the run is still going on, whatever
                // the progress shows.
                if (history->temporaryHistoryMode()) return false;
                // The canvas would render the background again here; there is none.
                if (!app->isCroppedBackgroundValid()) app->setCroppedBackgroundValid(true);
                // The last condition: the progress on the window must also have ended.
                return !VXProgress::isProgressActive(&window);
            },
            std::chrono::seconds(600));
        const auto t3 = Clock::now();
        if (!ended) {
            state.SkipWithError("the erase run did not end");
            break;
        }
        // Added only when both steps succeeded, so a broken round does not enter the sums.
        enterSeconds += std::chrono::duration<double>(t1 - t0).count();
        eraseSeconds += std::chrono::duration<double>(t3 - t2).count();
        // The reported time is entry plus erase: 3 s and 2 s give 5 s. Building the mask and
        // leaving the mode are left out.
        state.SetIterationTime(std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count());
        // Leaves without applying, so the erased result does not reach the document. Hand is
        // awaited before the queue of the working copy is cancelled and the loop drained.
        app->onSubbarApplyOrCancel(false);
        settled(VXModeHand);
        copy->cancelProcessingQueue();
        ns::RunLoop::main().runUntilIdle();
    }
    // At least 1, so the averages below do not divide by zero.
    const double n = double(std::max<int64_t>(1, int64_t(state.iterations())));
    state.counters["enter_s"] = enterSeconds / n;
    state.counters["erase_s"] = eraseSeconds / n;
    // The handler captures locals of this function by reference, so it must be gone before they
    // are.
    entry.remove();
    processor->cancelProcessingQueue();
    ns::RunLoop::main().runUntilIdle();
}

// Manual time makes the benchmark use the value set in each round instead of its own clock.
BENCHMARK(BM_EraseModeEnterAndOneErase)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
