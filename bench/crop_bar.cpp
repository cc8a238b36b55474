// The crop bar over a 24-MP document shown by the canvas controller in a 1700-point view: Apply
// of a changed crop until the canvas is configured with the cropped background at the new size,
// and one typed width in crop mode until the canvas's crop frame has it.
// Build machine shared with other builds (15 cores, load about 22): Apply to the cropped
// background 182 ms; typed width to the crop frame 65 µs (the frame follows synchronously).
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchPreview.h"
#include "BenchSupport.h"

#include <QApplication>
#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Option/Controllers/VXCropModeViewController/VXCropModeViewController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageView.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"
#include "Classes/Service/Services/ToolSettings/VXCropModeSettings.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/tests/support/HashState.h"

namespace {

using BenchController = vxbench::FittedPreviewController;

// One document with its canvas controller, built anew for each benchmark function. The bar and
// window stay null until showBar, because a QWidget may only be created once the application
// exists.
struct CropDocument {
    std::shared_ptr<VXVexaProcessor> processor = VXVexaProcessor::init();
    std::shared_ptr<VXDocument> document = std::make_shared<VXDocument>();
    std::shared_ptr<BenchController> controller = std::make_shared<BenchController>();
    std::shared_ptr<VXCropModeViewController> bar;
    std::unique_ptr<QWidget> window;

    CropDocument() {
        vxbench::ensureApplication("vx_bench_crop_bar");
        auto initial = VXIPImageLayer::initWithImageData(vxbench::picture24MP());
        initial->setState(std::make_shared<vxtest::HashState>("picture"));
        processor->setInitialLayer(initial);
        // The lambda holds its own shared_ptr to the processor, so the processor lives at least as
        // long as the queued operation.
        processor->performOnImageProcessingQueue([p = processor] { p->cppProcessor()->setCanvasSize(vxbench::k24MP); }, true);
        processor->setLoadedImageState(1);
        settle();
        document->setImageProcessor(processor);
        controller->view();
        controller->setMainModel(document);
        // The main loop has to turn here for the low-resolution image to arrive; after this wait
        // the benchmarks start from a canvas that already has a picture.
        ns::RunLoop::main().runUntil([&] { return controller->notCroppedLowResImage() != nullptr; });
        settings().setCropDescription(VXTCropDescription::descriptionForImageSize({6000, 4000}));
    }
    // The bar goes before the window because its view was made a child of that window, and a Qt
    // parent deletes its children. The last settle can still use the processor, a member that is
    // destroyed only after this body, so pending work ends while it exists.
    ~CropDocument() {
        bar.reset();
        window.reset();
        controller.reset();
        document.reset();
        settle();
    }
    VXCropModeSettings& settings() { return document->appState()->cropModeSettings(); }
    void showBar() {
        bar = std::dynamic_pointer_cast<VXCropModeViewController>(VXClassRegistry::makeInstance("VXCropModeViewController"));
        bar->setMainModel(document);
        window = std::make_unique<QWidget>();
        // Qt hides a widget when its parent changes, which is why the view gets its own show call
        // below in addition to the window's.
        bar->view()->setParent(window.get());
        window->resize(1600, 40);
        window->show();
        bar->view()->show();
    }
    // Rounded to a whole number so that a layer width with a small fractional error still compares
    // equal to the crop width awaited.
    long shownWidth() const { return std::lround(controller->imageView()->croppedImageLayer()->oBounds().size.width); }
    // The order matters: the queue is emptied first, then the main loop runs until idle, so that
    // what the operations posted to the main loop is handled too.
    void settle() {
        processor->imageProcessingQueue()->waitUntilAllOperationsAreFinished();
        ns::RunLoop::main().runUntilIdle();
    }
};

void BM_ApplyChangedCropUntilCroppedBackground(benchmark::State& state) {
    CropDocument doc;
    doc.showBar();
    double width = 5000;
    for (auto _ : state) {
        state.PauseTiming();
        // Starts at 5000, so the first iteration uses 5400, the next 5000, and so on. Were the
        // width the same each time, the layer could already have it and the wait below would end
        // at once. With the left edge at 200 the widest crop ends at 5600, inside the 6000
        // picture.
        width = width == 5000 ? 5400 : 5000;
        // The initial crop is put back to the whole picture each time, so the crop being applied
        // differs from it in each iteration.
        doc.settings().setInitialCropDescription(VXTCropDescription::descriptionForImageSize({6000, 4000}));
        doc.settings().setCropDescription(
            std::make_shared<VXTCropDescription>(ns::Rect(200, 0, width, 4000), 0.0, ns::Size{6000, 4000}));
        // Work started by setting the crops finishes while the clock is stopped; otherwise it
        // would be counted as part of Apply.
        doc.settle();
        state.ResumeTiming();
        doc.bar->closeWithApply(true);
        if (!ns::RunLoop::main().runUntil([&] { return doc.shownWidth() == long(width); })) {
            // SkipWithError only marks the run as failed and does not leave a range-based loop,
            // hence the break.
            state.SkipWithError("the cropped background never came");
            break;
        }
    }
}

void BM_TypedWidthUntilCanvasFrameFollows(benchmark::State& state) {
    CropDocument doc;
    auto app = doc.document->appState();
    // Hand mode is forced first, so the move to crop mode starts from a known mode; the run loop
    // is then turned until the current mode reads as crop.
    app->forceTransit(VXModeHand);
    app->transitStartWithRelease(VXModeCrop);
    if (!ns::RunLoop::main().runUntil([&] { return app->currentMode() == VXModeCrop; })) {
        state.SkipWithError("crop mode never began");
        return;
    }
    doc.showBar();
    int width = 3000;
    for (auto _ : state) {
        width = width == 3000 ? 3200 : 3000;
        doc.bar->widthTextField()->setText(QString::number(width));
        // The text alone is not the end of the entry: the command for the Return key is sent to
        // the bar, as when a user confirms a typed width.
        doc.bar->doCommandBySelector(doc.bar->widthTextField(), "insertNewline:");
        // The condition reads the crop description held by the canvas view, not the one in the
        // settings, so the time runs until the new width has reached the view.
        if (!ns::RunLoop::main().runUntil(
                [&] { return std::lround(doc.controller->imageView()->cropDescription()->cropRect().size.width) == width; })) {
            state.SkipWithError("the crop frame never followed");
            break;
        }
    }
}

// The render runs on the processing queues: wall time is what counts.
BENCHMARK(BM_ApplyChangedCropUntilCroppedBackground)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();
// No fixed iteration count here: a pass is short, so the library picks enough of them for a steady
// figure, while the Apply benchmark is held to six.
BENCHMARK(BM_TypedWidthUntilCanvasFrameFollows)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
