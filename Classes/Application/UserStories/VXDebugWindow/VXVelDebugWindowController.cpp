/*
 * Owns the debug window and its panel, and points the panel at one document's tuning model. The
 * window and the panel are made on first request, while the document may be set before either
 * exists: giveViewModel runs both when the document changes and when the panel is made.
 */
#include "Classes/Application/UserStories/VXDebugWindow/VXVelDebugWindowController.h"

#include <QVBoxLayout>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

VXVelDebugWindowController& VXVelDebugWindowController::sharedInstance() {
    // The shared instance is never deleted, so static destruction does not touch its widgets after
    // the Qt application has ended.
    static VXVelDebugWindowController* instance = new VXVelDebugWindowController;
    return *instance;
}

void VXVelDebugWindowController::showDebugWindowWithMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    auto& controller = sharedInstance();
    controller.setMainModel(model);
    QWidget* w = controller.window();
    w->show();
    w->raise();
    w->activateWindow();
}

VXVelDebugWindowController::VXVelDebugWindowController() = default;

// The body runs before the members are destroyed, so the panel's widgets go while the controller
// their lambdas point to still exists.
VXVelDebugWindowController::~VXVelDebugWindowController() { delete window_.data(); }

void VXVelDebugWindowController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    // The same document keeps its view model. A document that has died reads as null here, so
    // passing null after it changes nothing.
    if (model == mainModel()) return;
    mainModel_ = model;
    giveViewModel();
}

void VXVelDebugWindowController::giveViewModel() {
    // No panel yet: debugViewController() calls this again once it has made one.
    if (!debugViewController_) return;
    const auto editor = VXEditorContext::of(mainModel());
    auto state = editor.appState();
    auto viewModel = state ? VXVelDebugViewModel::initWithDebugModel(state->debugModel()) : nullptr;
    if (viewModel) viewModel->setLcpModel(VXLcpModel::initWithProcessor(editor.imageProcessor()));
    debugViewController_->setDebugViewModel(viewModel);
}

VXVelDebugViewController& VXVelDebugWindowController::debugViewController() {
    if (!debugViewController_) {
        // Assigned before giveViewModel, which returns at once while this pointer is null.
        debugViewController_ = std::make_unique<VXVelDebugViewController>();
        giveViewModel();
    }
    return *debugViewController_;
}

QWidget* VXVelDebugWindowController::window() {
    // window_ is set before windowDidLoad, which puts its layout into it.
    if (!window_) {
        window_ = new QWidget(nullptr, Qt::Tool);
        window_->setObjectName("VXVelDebugWindowController");
        window_->setWindowTitle("Debug");
        windowDidLoad();
    }
    return window_;
}

void VXVelDebugWindowController::windowDidLoad() {
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(debugViewController().view());
}
