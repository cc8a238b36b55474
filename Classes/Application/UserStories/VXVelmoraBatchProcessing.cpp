/*
 * Opens the batch window through a replaceable hook and tracks the one that is open in a shared
 * instance. A request goes from the static entry to the hook, whose default comes back to the
 * shared instance; that builds a controller, hands it the stored settings, loads it and shows it
 * over a main window. The shown flag and the controller pointer are set before showing and cleared
 * together, either when the window closes or at quit.
 */
#include "Classes/Application/UserStories/VXVelmoraBatchProcessing.h"

#include <QApplication>
#include <mutex>
#include <utility>

#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessingController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessingWindowController.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"

VXVelmoraBatchProcessing& VXVelmoraBatchProcessing::sharedBatchProcessing() {
    static VXVelmoraBatchProcessing shared;
    return shared;
}

VXVelmoraBatchProcessing::VXVelmoraBatchProcessing() : window_(defaultWindow()) {}

VXVelmoraBatchProcessing::Window VXVelmoraBatchProcessing::defaultWindow() {
    // The shared instance is looked up only when the hook is called. The constructor runs this
    // function while that instance is still being built, so a lookup outside the lambda would
    // re-enter its initialisation.
    return [](const Completion& closed) { sharedBatchProcessing().showBatchWindowControllerWithCompletionHandler(closed); };
}

void VXVelmoraBatchProcessing::showBatchProcessingIfNeededWithCompletionHandler(const Completion& completion) {
    // Works on a copy, so replacing the hook during the call does not destroy the function being
    // run. With an empty hook the completion is not called.
    if (const Window window = sharedBatchProcessing().window_) window(completion);
}

void VXVelmoraBatchProcessing::showBatchWindowControllerWithCompletionHandler(const Completion& completion) {
    // A refused request does not call its completion.
    if (batchProcessingShown_) return;
    // A window still open at quit would go with this static, after the QApplication its widgets
    // need: its batch ends first, then the window goes, and nothing follows its closing.
    static std::once_flag once;
    // The quit handler is added once per process, however often the window is opened.
    std::call_once(once, [] {
        ns::Application::sharedApplication().addQuitHandler([] {
            VXVelmoraBatchProcessingController::finishBatchesAtQuit(std::chrono::milliseconds(ns::Application::quitWaitLimitMs));
            auto& entry = sharedBatchProcessing();
            entry.batchProcessingShown_ = false;
            entry.windowController_.reset();
        });
    });
    auto controller = std::make_shared<VXVelmoraBatchProcessingWindowController>();
    controller->setAppliedPresetId(appliedPresetId_);
    controller->setCancelProcessBlock(batchProcessCancelHandler_);
    controller->setSettingsController(batchSettingsController);
    controller->setNeedsColorSpace(needsColorSpace_);
    controller->setBatchProcessCloseHandler(batchProcessCloseHandler_);
    controller->windowDidLoad();
    batchProcessingShown_ = true;
    windowController_ = controller;
    auto done = [completion] {
        auto& entry = sharedBatchProcessing();
        // The completion runs while the flag is still set, so a request to open the batch window
        // from inside it is ignored.
        if (completion) completion();
        entry.batchProcessingShown_ = false;
        entry.windowController_.reset();
    };
    // Over the application's main window: the active one, else the first one shown (the
    // desktop may not have activated any yet).
    QWidget* mainWindow = QApplication::activeWindow();
    if (!mainWindow || mainWindow->window() == controller->window())
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isWindow() && top != controller->window() && !(top->windowFlags() & Qt::Popup) &&
                (!mainWindow || top->width() * top->height() > mainWindow->width() * mainWindow->height()))
                mainWindow = top;
    int response = 0;
    controller->showInWindow(mainWindow, 1, done, &response);
    // An abort response ends the session here, which clears the flag so that the window can be
    // opened again.
    if (response == ns::ModalResponseAbort) done();
}

VXVelmoraBatchProcessing::Window VXVelmoraBatchProcessing::setWindow(Window window) {
    // Returns the old hook so that the caller can put it back later.
    return std::exchange(sharedBatchProcessing().window_, std::move(window));
}
