/*
 * Builds the main window, decides whether the start view or a document's view fills it, and passes
 * the current document on to the top bar, the content controller and the window. loadWindow makes
 * the widgets and ends in awakeFromNib, which adds the event tap, the first content controller,
 * the frame syncer and the popover observers. A new document arrives through setDocument and
 * setMainModel; a document's own view controller arrives through
 * updateContentControllerImmediately, at once or after a delay. Both routes finish in showContent,
 * which picks the visible view from the content controller's model, so that model has to be set
 * first.
 */
#include "Classes/Application/Window/VXWindowController.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainMenuBar.h"
#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Classes/Application/UserStories/VXOpenImageController.h"
#include "Classes/Application/UserStories/VXStartView.h"
#include "Classes/Application/Window/VXWindow.h"
#include "Classes/Application/Window/VXWindowParamsSyncer.h"
#include "Classes/Common/VXSPluginModeManager+Additions.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"

namespace {

// Hands the window's activation and closing to its controller.
class WindowEventTap final : public QObject {
public:
    // The tap is a child of the window and dies with it, but it holds the controller as a plain
    // pointer. The controller's destructor therefore deletes a tap that is still alive.
    WindowEventTap(QWidget* window, VXWindowController* controller) : QObject(window), controller_(controller) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::WindowActivate: controller_->windowDidBecomeMain(); break;
            case QEvent::Close: controller_->windowWillClose(); break;
            case QEvent::WindowStateChange:
                // The state has already changed when this event arrives, so isMinimized() tells
                // the new state. Maximising and restoring send the same event and are passed over
                // here.
                if (auto* w = qobject_cast<QWidget*>(parent()); w && w->isMinimized()) controller_->windowWillMiniaturize();
                break;
            default: break;
        }
        // The events are only observed: false lets the window go on to handle them itself.
        return false;
    }

private:
    VXWindowController* controller_;
};

}  // namespace

VXWindowController::VXWindowController() = default;

VXWindowController::~VXWindowController() {
    // The observers and the delayed content update all capture this, so they are withdrawn before
    // any member goes.
    popoverDidShow_.remove();
    popoverDidClose_.remove();
    ns::RunLoop::main().cancelPerforms(this);
    if (eventTap_) delete eventTap_.data();
    // The content's view belongs to its controller, not to the window that goes with this one.
    if (contentViewController_)
        if (QWidget* view = contentViewController_->contentView(); view && contentContainer_) view->setParent(nullptr);
    contentViewController_.reset();
}

VXWindow* VXWindowController::vxWindow() { return qobject_cast<VXWindow*>(window()); }

void VXWindowController::loadWindow() {
    auto* window = new VXWindow;
    window->setWindowTitle("CorvaneHDR");
    window->setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    topbarContainer_ = new VXContainer(window);
    topbarContainer_->setObjectName("topbarContainer");
    topbarContainer_->setFixedHeight(kTopbarHeight);
    topbarContainer_->hide();  // until a top bar is in it
    layout->addWidget(topbarContainer_);
    contentContainer_ = new VXContainer(window);
    contentContainer_->setObjectName("contentContainer");
    // Stretch 1 gives the content all the height the top bar leaves, and the full height while the
    // bar is hidden.
    layout->addWidget(contentContainer_, 1);
    // The start screen's controller from the injector, when there is one, shows the start view.
    startScreen_ = VXInjectorService::makeInstanceByProtocol(VXOpenImageControllerProtocol::protocolName);
    if (auto screen = std::dynamic_pointer_cast<VXOpenImageController>(startScreen_)) startView_ = screen->startView();
    if (!startView_) startView_ = new VXStartView;
    contentContainer_->addContentWithFitToSize(startView_);
    window->setToolBar(topbarContainer_);
    // The window has to be set before awakeFromNib runs, because that method fetches it through
    // vxWindow() and returns at once without it.
    setWindow(window);
    // The application's one menu bar sits at the top of its one window.
    if (VXMainMenuBar* bar = VXMainMenuBar::shared()) bar->installInWindow(window);
    awakeFromNib();
}

void VXWindowController::awakeFromNib() {
    VXWindow* window = vxWindow();
    if (!window) return;
    eventTap_ = new WindowEventTap(window, this);
    setContentViewController(std::dynamic_pointer_cast<VXContainerProtocol>(
        VXInjectorService::makeInstanceByProtocol("VXMainProtocol")));
    // The news screen needs the network; nothing is shown in its place.
    if (VXSPluginModeManagerAdditions::isPluginRunning()) window->setMinimumWidth(window->minimumWidth() + kPluginModeExtraWidth);
    // Comes after the minimum width is final, since its constructor already places the window: a
    // first launch opens 960 wide (1.2 times 800), or 1080 in plug-in mode (1.2 times 900).
    new VXWindowParamsSyncer(window);  // a child of the window
    auto& center = ns::NotificationCenter::defaultCenter();
    popoverDidShow_ = center.addObserver(kVXSuperPopoverDidShow, nullptr,
                                         [this](const ns::Notification& n) { popoverDidShow(n); });
    popoverDidClose_ = center.addObserver(kVXSuperPopoverDidClose, nullptr,
                                          [this](const ns::Notification& n) { popoverDidClose(n); });
}

// The old view is detached only while it still sits in this container; one that has been moved
// elsewhere keeps its new parent. Without a parent it is no longer deleted along with the
// container.
void VXWindowController::setContentViewController(const std::shared_ptr<VXContainerProtocol>& controller) {
    if (controller == contentViewController_) return;
    if (contentViewController_)
        if (QWidget* old = contentViewController_->contentView(); old && old->parentWidget() == contentContainer_) {
            old->hide();
            old->setParent(nullptr);
        }
    contentViewController_ = controller;
    showContent();
}

// The start view while no document is shown; the content's view once one is.
void VXWindowController::showContent() {
    if (!contentContainer_) return;
    // The question goes to the content controller's model, not to mainModel_: a controller that
    // has not been given its document yet still leaves the start view up.
    const bool showsDocument = contentViewController_ && contentViewController_->mainModel();
    QWidget* view = showsDocument ? contentViewController_->contentView() : nullptr;
    // Added only when it is not in the container yet, so repeated calls do not insert it again.
    if (view && view->parentWidget() != contentContainer_) contentContainer_->addContentWithFitToSize(view);
    if (view) view->show();
    if (startView_) startView_->setVisible(!view);
    if (view) view->raise();
}

void VXWindowController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    // The same document again changes no controller, but the view is still brought up to date.
    if (model == mainModel_.lock()) {
        showContent();
        return;
    }
    mainModel_ = model;
    // The first top bar gets its document from the injector; later documents, null included, reach
    // it through setMainModel. Null before there is a bar creates nothing, and if the injector
    // yields none, the next change of document tries again.
    if (!topbarController_) {
        if (model) {
            topbarController_ = std::dynamic_pointer_cast<VXContainerProtocol>(
                VXInjectorService::makeInstanceByProtocol("VXTopbarProtocol", model));
            if (topbarController_ && topbarContainer_) {
                topbarContainer_->addContentWithFitToSize(topbarController_->contentView());
                topbarContainer_->show();
            }
        }
    } else {
        topbarController_->setMainModel(model);
    }
    if (contentViewController_) contentViewController_->setMainModel(model);
    if (VXWindow* window = isWindowLoaded() ? vxWindow() : nullptr) window->setMainModel(model);
    showContent();
}

void VXWindowController::setDocument(const std::shared_ptr<ns::Document>& document) {
    ns::WindowController::setDocument(document);
    if (!document) {
        setMainModel(nullptr);
        return;
    }
    // A document that is not a main model leaves the current one in place.
    if (auto model = std::dynamic_pointer_cast<VXMainModelProtocol>(document)) setMainModel(model);
}

void VXWindowController::updateContentControllerImmediately(bool immediately) {
    // Drops a waiting update in both cases. With requests at 0 s and 0.1 s, a single update runs,
    // at 0.3 s; an immediate request leaves none behind to run later.
    ns::RunLoop::main().cancelPerforms(this);
    if (immediately) {
        doUpdateContentController();
        return;
    }
    // The last argument is the key under which cancelPerforms(this) finds this request again.
    ns::RunLoop::main().perform([this] { doUpdateContentController(); }, kContentUpdateDelay,
                                {ns::DefaultRunLoopMode}, this);
}

void VXWindowController::doUpdateContentController() {
    auto model = mainModel();
    const auto editor = VXEditorContext::of(model);
    if (!editor) return;
    auto controller = std::dynamic_pointer_cast<VXContainerProtocol>(editor.mainViewController());
    if (!controller) return;
    // A controller without a model is being shown for the first time. Only then is it given the
    // document and reloaded; on a later switch back it is put in as it stands.
    const bool fresh = !controller->mainModel();
    // For a fresh controller the showContent inside this call still finds no model and keeps the
    // start view, which is why showContent runs again at the end.
    setContentViewController(controller);
    if (fresh) {
        controller->setMainModel(model);
        controller->reload();
    }
    if (VXWindow* window = vxWindow()) window->setMainModel(model);
    showContent();
}

void VXWindowController::windowDidBecomeMain() {
    if (auto controller = std::dynamic_pointer_cast<VXDocumentController>(ns::Application::sharedApplication().delegate()))
        controller->modeDidChange();
}

// Popovers are recognised among the top-level widgets by a property rather than by their class;
// those already hidden are skipped.
void VXWindowController::windowWillMiniaturize() {
    // Hiding a popover's window closes the popover, with its callbacks and notice.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->property(kVXPopoverWindowProperty).toBool() && w->isVisible()) w->hide();
}

void VXWindowController::windowWillClose() {
    if (delegate_) delegate_->windowWillClose(this);
}

void VXWindowController::popoverDidShow(const ns::Notification&) {
    if (VXWindow* window = isWindowLoaded() ? vxWindow() : nullptr) window->setInterceptPressureEvents(true);
}

void VXWindowController::popoverDidClose(const ns::Notification&) {
    if (VXWindow* window = isWindowLoaded() ? vxWindow() : nullptr) window->setInterceptPressureEvents(false);
}

VX_REGISTER_CLASS(VXWindowController)
