/*
 * Runs the batch dialog as one window that swaps three pages: picking the images, setting the
 * options and watching the run. Each page reports through a callback, and the window answers by
 * handing the page's results to the batch engine and presenting the next page. The engine gets the
 * files when the first page is done and the options just before the run starts. Closing takes one
 * of two routes, depending on whether a run was started. The caller of showInWindow learns of the
 * end through its completion, queued on the main queue by the close event.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessingWindowController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QVBoxLayout>
#include <utility>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchAppearance.h"
#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchOptionsViewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessViewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessingController.h"
#include "Classes/Common/NSObject+ProperClass.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/ImageIO/ImageSource.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace {

// Hooks into a window's close event without subclassing the window. Either function may be empty:
// without shouldClose, every close goes through.
class CloseFilter : public QObject {
public:
    std::function<bool()> shouldClose;
    std::function<void()> didClose;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close) return false;
        // A refusal needs both steps: ignore() keeps the window open, and true stops the event
        // from reaching the window's own handler.
        if (shouldClose && !shouldClose()) {
            event->ignore();
            return true;
        }
        // Queued rather than called, so the hook runs after the close event has been dealt with
        // and not in the middle of its delivery.
        if (didClose) ns::MainQueue::async(didClose);
        (void)watched;
        return false;
    }
};

}  // namespace

VXVelmoraBatchProcessingWindowController::VXVelmoraBatchProcessingWindowController() {
    window()->setObjectName("VXVelmoraBatchProcessingWindowController");
    VXBatchAppearance::applyDarkPalette(window());
    window()->resize(1000, 700);
    title_ = new QLabel(QString::fromStdString(VXSLocalization::localizedStringForKey("Batch Processing")), window());
    title_->setObjectName("windowTitleLabel");
    title_->setAlignment(Qt::AlignCenter);
    // The cast is unchecked, so the window must already have a QVBoxLayout by the time this
    // constructor body runs.
    static_cast<QVBoxLayout*>(window()->layout())->addWidget(title_);
}

VXVelmoraBatchProcessingWindowController::~VXVelmoraBatchProcessingWindowController() {
    *alive_ = false;
    // The engine is held by shared pointer and can outlive this window, so a started batch has to
    // be told to stop.
    if (engine_ && processingStarted_) engine_->cancelProcessing();
}

// Builds the engine and the pages and wires them up. The preset, settings controller, colour space
// flag and cancel block are read here once, so they must be set beforehand.
void VXVelmoraBatchProcessingWindowController::windowDidLoad() {
    std::weak_ptr<bool> alive = alive_;
    // Wraps a member function so that a callback arriving after this object is gone does nothing.
    // The weak pointer expires together with alive_, and is tested before `this` is touched.
    auto guarded = [this, alive](auto f) {
        return [this, alive, f](auto&&... args) {
            if (!alive.expired()) (this->*f)(std::forward<decltype(args)>(args)...);
        };
    };
    engine_ = VXProperClass::newInstanceAs<VXVelmoraBatchProcessingController>("VXVelmoraBatchProcessingController");
    if (engine_) engine_->setCancelProcessBlock(cancelProcessBlock);
    processingController = engine_;

    input_ = VXProperClass::newInstanceAs<VXBatchPreviewController>("VXBatchPreviewController");
    input_->closeBatchHandler = [this, alive] {
        if (!alive.expired()) closeButtonPressed();
    };
    input_->completionHandler = guarded(&VXVelmoraBatchProcessingWindowController::inputDone);
    inputController = input_;

    options_ = std::make_shared<VXVelmoraBatchOptionsViewController>();
    options_->setAppliedPresetId(appliedPresetId_);
    options_->setSettingsController(settingsController);
    options_->setNeedsColorSpace(needsColorSpace);
    options_->setCancelCallback(guarded(&VXVelmoraBatchProcessingWindowController::optionsBack));
    options_->setStartCallback(guarded(&VXVelmoraBatchProcessingWindowController::optionsStart));
    optionsController = options_;

    process_ = std::make_shared<VXVelmoraBatchProcessViewController>();
    // The flag is ignored: a finished and a cancelled batch both end in processingDone.
    process_->setCompletionHandler([this, alive](bool) {
        if (!alive.expired()) processingDone();
    });
    processController = process_;

    presentViewController(input_.get(), nullptr);
    input_->view()->setFocus();
}

void VXVelmoraBatchProcessingWindowController::inputDone(const std::shared_ptr<VXBatchPreviewModel>& model) {
    const auto urls = model->URLs();
    if (engine_) {
        engine_->setImageUrls(urls);
        engine_->setBrackets(model->brackets());
        engine_->setUseBrackets(model->useBrackets());
        engine_->setToneMappingOn(model->isToneMappingOn());
    }
    // The first image stands for the whole batch. The size stays default-constructed when the list
    // is empty or that file gives no image source.
    ns::Size size;
    if (!urls.empty() && VXImageUtils::imageSourceForImageAtPath(urls.front().path()))
        size = VXImageUtils::sizeForImageWithPath(urls.front().path());
    options_->setDefaultImageSize(size);
    options_->setUseBrackets(model->useBrackets());
    // The first file's name without folder and extension: "/photos/IMG_01.tif" gives "IMG_01". An
    // empty list gives an empty string.
    options_->setOriginalFileName(urls.empty() ? std::string() : urls.front().URLByDeletingPathExtension().lastPathComponent());
    presentViewController(options_.get(), input_.get());
    options_->adjustUI();
}

void VXVelmoraBatchProcessingWindowController::optionsBack() {
    presentViewController(input_.get(), options_.get());
    input_->viewWillAppear();
    input_->reloadData();
    input_->adjustUI();  // gives the page the keyboard again, so Escape reaches it
}

void VXVelmoraBatchProcessingWindowController::optionsStart(const VXBatchOptions& options) {
    // The options must be in the engine before startProcessing below, because the run takes its
    // export settings from them.
    if (engine_) engine_->setBatchOptions(options);
    process_->setProcessingController(engine_);
    presentViewController(process_.get(), options_.get());
    process_->startProcessing();
    processingStarted_ = true;
    title_->hide();
}

void VXVelmoraBatchProcessingWindowController::processingDone() {
    presentViewController(input_.get(), process_.get());
    cancelAndCloseWindow();
}

void VXVelmoraBatchProcessingWindowController::closeButtonPressed() {
    // Once a run has started, the process page decides how to end, and its completion handler
    // leads back here through processingDone.
    if (processingStarted_)
        process_->closeButtonPressed();
    else
        cancelAndCloseWindow();
}

void VXVelmoraBatchProcessingWindowController::cancelAndCloseWindow() {
    // Closing can be requested again while it is under way, so only the first call gets through.
    if (closing_) return;
    closing_ = true;
    if (input_) input_->cancelGeneratingThumbs();
    VXBatchProcessingWindowController::closeButtonPressed();
}

// Returns at once instead of waiting for the dialog. A response of 0 means it was shown; without a
// window the response is the abort code and the completion is dropped uncalled.
void VXVelmoraBatchProcessingWindowController::showInWindow(QWidget* parent, int, std::function<void()> completion,
                                                             int* modalResponse) {
    QWidget* w = window();
    if (!w) {
        if (modalResponse) *modalResponse = ns::ModalResponseAbort;
        return;
    }
    shownCompletion_ = std::move(completion);
    QWidget* top = parent ? parent->window() : nullptr;
    if (top) {
        // The flag is passed along because setParent without it would make the dialog a child
        // widget embedded in the parent.
        w->setParent(top, Qt::Dialog);
        w->setWindowModality(Qt::WindowModal);
        // Centres on the parent in screen coordinates: a 1000 by 700 dialog over a 1200 by 900
        // parent at (100, 100) moves to (200, 200).
        w->move(top->geometry().center() - w->rect().center());
    } else {
        w->setWindowFlag(Qt::Dialog);
        w->setWindowModality(Qt::ApplicationModal);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            w->move(screen->availableGeometry().center() - w->rect().center());
    }
    auto* filter = new CloseFilter;
    filter->setParent(w);
    std::weak_ptr<bool> alive = alive_;
    // The close box goes the close button's way; the window's own close inside it does nothing
    // more, and this close then ends the window.
    filter->shouldClose = [this, alive] {
        if (!alive.expired() && !closing_) closeButtonPressed();
        return true;
    };
    filter->didClose = [this, alive] {
        if (alive.expired()) return;
        // Emptying the member first means the completion runs at most once, even if several closes
        // were queued.
        if (auto done = std::exchange(shownCompletion_, {})) done();
    };
    w->installEventFilter(filter);
    closeFilter_ = filter;
    w->show();
    w->raise();
    w->activateWindow();
    if (modalResponse) *modalResponse = 0;
}
