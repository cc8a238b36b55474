// Finishing a Photos edit of a 24-MP photo in the extension: from the host's Done until its
// completion (the full-size 16-bit sRGB export, the TIFF's encoding and its write), with the
// peak memory of the finish. The photo is opened and loaded outside the timed part.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Common/VXNotificationNames.h"
#include "KalvikExtension/PhotoEditingViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Photos/Qt/ExtensionHost.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

struct Setup {
    // Declared first because the two paths below are built from it, and members are initialised in
    // order of declaration.
    vxtest::TempDir temp;
    std::string photo = (temp / "photo-24mp.jpg").string();
    std::string rendered = (temp / "FullSizeRender.tiff").string();
    // Never destroyed: at the process end Qt's thread storage is gone before static objects.
    QApplication* app = nullptr;

    Setup() {
        // The XDG folders are moved into the temporary folder before the application starts,
        // overwriting any value already set, so that settings and caches looked up there do not
        // come from the user's own.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            fs::create_directories(temp / name);
            setenv(name, (temp / name).c_str(), 1);
        }
        // Unlike the XDG variables, a platform already chosen by the caller is kept.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "vx_bench_photo_extension_finish";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        ns::Bundle::setMainBundlePath(VX_EXTENSION_BUNDLE);
        VXOnboardingViewController::setOnboardingAlreadyShown();
        // A 6000 x 4000 photo with gradients and edges.
        QImage image(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 6000, 4000);
        gradient.setColorAt(0, QColor(20, 40, 90));
        gradient.setColorAt(1, QColor(230, 180, 60));
        painter.fillRect(image.rect(), gradient);
        // Forty bars, 90 pixels wide and 150 apart, leave gaps of 60. The last starts at x = 5850
        // and ends at 5940; the lowest (i = 37) starts at y = 3589 and ends at 3989, so all lie
        // inside the picture. The colour channels stay in range too: at i = 39 red is 60 and green
        // 234.
        for (int i = 0; i < 40; ++i) painter.fillRect(i * 150, (i * 97) % 3600, 90, 400, QColor(255 - i * 5, i * 6, 128));
        // Painting has to be finished before the image is saved.
        painter.end();
        image.save(QString::fromStdString(photo), "JPEG", 92);
    }
};

// Built on the first call, so the photo is painted and encoded once and shared by the iterations.
Setup& setup() {
    static Setup s;
    return s;
}

}  // namespace

void BM_FinishPhotosEdit24MP(benchmark::State& state) {
    Setup& s = setup();
    // Both hold the highest value over the iterations, not an average.
    double peak = 0, before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = PhotoEditingViewController::make();
        auto host = std::make_unique<ph::ExtensionHost>(controller);
        bool loaded = false;
        host->open(s.photo, s.rendered);
        // Opening goes on in the main loop, and the observer below needs the document's identity,
        // so the document has to exist first.
        ns::RunLoop::main().runUntil([&] { return controller->document() != nullptr; }, std::chrono::minutes(1));
        // Held in a local until the iteration ends. The callback refers to loaded, which is
        // declared earlier and so outlives the observation.
        ns::Observation heard = ns::NotificationCenter::defaultCenter().addObserver(
            kVXDocumentDidLoad, vxIdentity(controller->document().get()), [&](const ns::Notification&) { loaded = true; });
        if (!ns::RunLoop::main().runUntil([&] { return loaded; }, std::chrono::minutes(5))) {
            state.SkipWithError("the photo did not load");
            return;
        }
        // Work left over from loading is run off before the peak is reset, so that it counts
        // neither in the memory nor in the time of the finish.
        ns::RunLoop::main().runUntilIdle();
        vxbench::resetPeakMemory();
        before = std::max(before, vxbench::residentMiB());
        state.ResumeTiming();

        host->finish();
        // The wait belongs to the timed part: the state changes while the main loop runs, and the
        // loop stops on leaving Finishing, whether the edit succeeded or not.
        ns::RunLoop::main().runUntil([&] { return host->state() != ph::ExtensionHost::State::Finishing; },
                                     std::chrono::minutes(5));

        state.PauseTiming();
        // Read before the teardown and the state check, so the peak covers just the finish.
        peak = std::max(peak, vxbench::peakMiB());
        if (host->state() != ph::ExtensionHost::State::Finished) {
            state.SkipWithError("the edit did not finish");
            return;
        }
        ns::RunLoop::main().runUntilIdle();
        // The host goes before the controller it was made with, and the loop is drained on both
        // sides, so the next iteration starts without this one's pending work.
        host.reset();
        controller.reset();
        ns::RunLoop::main().runUntilIdle();
        // Closes the pause before the iteration ends, so that the PauseTiming at the top of the
        // next one meets a running timer.
        state.ResumeTiming();
    }
    state.counters["peak MiB"] = peak;
    // What the loaded editor already held when Done came.
    state.counters["before MiB"] = before;
    // The size of the file left by the last iteration, as each one writes to the same path.
    state.counters["file MiB"] = double(fs::file_size(s.rendered)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FinishPhotosEdit24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
