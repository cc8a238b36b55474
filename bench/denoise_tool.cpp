// The denoise tool on a 24-MP document (a noisy 6000 x 4000 picture loaded by the engine):
// BM_DenoiseApply is Apply from the bar's button to the new layer in the document (the working
// processor's full-size 16-bit render through the noise reduction, the TIFF written and read
// back as the layer's texture); BM_DenoisePresetChange is one preset change until the preview
// of the tool's 200 % view (a 1000 x 700 region of the picture) has been rendered with it.
// Entering the mode (the rasterised copy) is outside the timings. Run with the shipped presets.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <random>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Option/Controllers/VXDenoiseModeViewController/VXDenoiseModeViewController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionControllersFactory.h"
#include "Classes/Application/UserStories/Toolbar/Configurators/VXDenoiseConfigurator.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {

// The static is filled by a lambda, so the application is built on the first call and later calls
// do nothing. It is never deleted and lives until the process ends. argc and argv are static too,
// because QApplication keeps referring to them for its whole life.
void ensureApplication() {
    static QApplication* app = [] {
        // Qt picks its platform plugin while QApplication is constructed, so the variable has to
        // be set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "vx_bench_denoise_tool";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// A noisy 24-MP photograph as a file, written once per program.
const QString& noisyPicture() {
    // Declared before the path because the lambda below uses it, and static so that the folder
    // with the picture stays until the program exits.
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.filePath("noisy.png");
        QImage picture(6000, 4000, QImage::Format_RGB32);
        // A fixed seed gives the same noise, and so the same picture, in every run.
        std::mt19937 rng(7);
        std::normal_distribution<float> noise(0.f, 14.f);
        for (int y = 0; y < picture.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                // Each channel takes its own draw, so the noise is coloured. The clamp keeps the
                // sum in a byte: red at x = 0 has base 40, and a draw of -45 would give -5, which
                // becomes 0.
                const auto at = [&](float base) { return std::clamp(int(base + noise(rng)), 0, 255); };
                row[x] = qRgb(at(40 + 160.f * x / 6000), at(60 + 120.f * y / 4000), at(90 + 40.f * ((x + y) % 97) / 97));
            }
        }
        // PNG is lossless, so the quality value changes only how hard the file is compressed, not
        // the noise in it.
        picture.save(path, "PNG", 10);
        return path;
    }();
    return file;
}

// A document on the picture with a history that saves its states, as the window's does.
struct DenoiseDocument {
    // The order of the members matters: the state is taken from the document, so the document must
    // be initialised first.
    std::shared_ptr<VXDocument> document = std::make_shared<VXDocument>();
    std::shared_ptr<VXAppStateService> state = document->appState();
    std::shared_ptr<VXImageProcessorProtocol> processor;
    std::shared_ptr<VXDenoiseModeViewController> bar;
    QWidget window;

    // Must succeed before enter(), which needs the processor, the history and the Hand mode set
    // here. Returns false when no processor can be made or the picture does not arrive in time.
    bool load() {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "");
        processor = std::dynamic_pointer_cast<VXImageProcessorProtocol>(
            VXInjectorService::makeInstanceByProtocol("VXImageProcessorProtocol"));
        if (!processor) return false;
        bool loaded = false;
        // The callback writes to a local by reference, and the wait below keeps that local alive
        // while the load runs. A null image leaves the flag false, so a failed load ends only at
        // the 300-second limit.
        processor->loadImageFromURLs({ns::URL::fileURLWithPath(noisyPicture().toStdString())},
                                     [&](auto image, auto, auto, auto, ns::Size, ns::Rect) { loaded = image != nullptr; });
        if (!ns::RunLoop::main().runUntil([&] { return loaded; }, std::chrono::seconds(300))) return false;
        document->setImageProcessor(processor);
        // The document and the processor are given the same history manager.
        document->setHistoryManager(document->newHistoryManager());
        processor->setHistoryManager(document->historyManager());
        // Hand is the mode that leave() later waits to come back to.
        state->forceTransit(VXModeHand);
        window.resize(1200, 60);
        window.show();
        return true;
    }
    // The mode entered as the canvas enters it, and its bar.
    bool enter() {
        // The observer is registered before the transition starts, since the notification it
        // answers belongs to that transition. It takes a hold on the transition first and then
        // lets the configurator set up the mode.
        auto configurator = std::make_shared<VXDenoiseConfigurator>(VXEditorContext(document));
        ns::Observation hold = ns::NotificationCenter::defaultCenter().addObserver(
            kVXTransitPreEnterNotification, vxIdentity(state.get()), [&](const ns::Notification&) {
                state->transitRetain("bench");
                configurator->configure();
            });
        state->transitStartWithRelease(VXModeDenoise);
        // Both conditions are needed, because the bar and the benchmarks use the working processor
        // as well as the mode.
        if (!ns::RunLoop::main().runUntil([&] { return state->workingProcessor() && state->currentMode() == VXModeDenoise; },
                                          std::chrono::seconds(300)))
            return false;
        bar = std::dynamic_pointer_cast<VXDenoiseModeViewController>(
            VXOptionControllersFactory().optionControllerForMode(VXModeDenoise, document));
        if (!bar) return false;
        bar->view()->setParent(&window);
        bar->view()->show();
        ns::RunLoop::main().runUntilIdle();
        // A bar without a selected strength preset counts as a failed entry.
        return bar->selectedStrengthPreset() != nullptr;
    }
    // Ends the mode through the state service, as the bar's buttons would, and runs the main loop
    // until it is over. The layer count is the one taken before Apply; it is ignored when apply is
    // false.
    bool leave(bool apply, std::size_t layers) {
        state->onSubbarApplyOrCancel(apply);
        return ns::RunLoop::main().runUntil(
            [&] {
                // The mode must be Hand again, with no hold left on the transition. On Apply the
                // new layer must also be there: with 1 layer before, the wait goes on until there
                // are 2.
                return state->currentMode() == VXModeHand && state->transitCount() == 0 &&
                       (!apply || processor->layers().size() == layers + 1);
            },
            std::chrono::seconds(600));
    }
};

void BM_DenoiseApply(benchmark::State& bench) {
    ensureApplication();
    // Alerts go to a scripted presenter during the run; the value returned here is set again at
    // the end.
    auto quiet = ns::setAlertPresenter(std::make_shared<ns::ScriptedAlertPresenter>(nullptr));
    DenoiseDocument d;
    if (!d.load()) return bench.SkipWithError("the 24-MP picture did not load");
    for (auto _ : bench) {
        // Entering is prepared work for the round and stays outside the clock.
        bench.PauseTiming();
        if (!d.enter()) return bench.SkipWithError("the denoise mode did not open");
        // Counted after entering and before Apply, so that leave() can tell the added layer from
        // the ones already there.
        const std::size_t layers = d.processor->layers().size();
        bench.ResumeTiming();
        if (!d.leave(true, layers)) return bench.SkipWithError("Apply added no layer");
        bench.PauseTiming();
        // Back to the document as it was, for the next round.
        d.processor->removeLayer(d.processor->layers().back());
        // The next enter() builds a new bar. The loop is then drained while the clock is stopped,
        // so work left over from this round is not charged to the next.
        d.bar.reset();
        ns::RunLoop::main().runUntilIdle();
        bench.ResumeTiming();
    }
    bench.counters["MP"] = 24;
    ns::setAlertPresenter(quiet);
}
// Real time is used because the main thread mostly waits in the run loop, which CPU time would not
// show.
BENCHMARK(BM_DenoiseApply)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DenoisePresetChange(benchmark::State& bench) {
    ensureApplication();
    DenoiseDocument d;
    if (!d.load() || !d.enter()) return bench.SkipWithError("the denoise mode did not open");
    // This reference points into the bar, so the bar must stay in place for the whole loop.
    const auto& presets = d.bar->strengthPresets();
    auto working = d.state->workingProcessor();
    const ns::Size canvas = working->canvasSize();
    // A region centred on the canvas: at 6000 x 4000 it starts at (2500, 1650). It is rendered
    // below into 2000 x 1400, two output pixels for each picture pixel, which is the 200 % view.
    const ns::Rect view{{canvas.width / 2 - 500, canvas.height / 2 - 350}, {1000, 700}};
    std::size_t next = 0;
    for (auto _ : bench) {
        // Steps through the presets and wraps round: with three of them the order is 1, 2, 0, 1.
        // With two or more, each round applies a different preset from the round before.
        next = (next + 1) % presets.size();
        d.bar->applyStrengthPreset(presets[next]);
        bool shown = false;
        // The request belongs to the timed part together with the preset change; the flag turns
        // true only for a picture that is not null.
        working->processImageRect(view, {2000, 1400}, false, true, [&](auto image, auto, auto, auto, ns::Size, ns::Rect) {
            shown = image != nullptr;
        });
        if (!ns::RunLoop::main().runUntil([&] { return shown; }, std::chrono::seconds(120)))
            return bench.SkipWithError("the preview was not rendered");
    }
    // Cancels the mode, so no layer is awaited and the count of 0 is not looked at.
    d.leave(false, 0);
}
BENCHMARK(BM_DenoisePresetChange)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
