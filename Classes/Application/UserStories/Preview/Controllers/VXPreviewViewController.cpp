/*
 * Builds the canvas widgets and ties them to the controller's lifetime. loadView creates the main
 * and compare image views under one root widget and attaches two event filters, which report
 * resizing, showing and the Shift key back through weak references. The two image view accessors
 * make sure the view exists first, while the region, size and scale getters read whatever is there
 * and fall back to neutral values. Destruction runs in order: observation of the canvas, then the
 * processors, then delayed calls.
 */
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Platform/Foundation/Digest.h"
#include "Platform/VXServices/Qt/VXProgressInfoIndicator.h"

namespace {
// Tells the controller when its view changes size or is about to appear.
class VXPreviewFrameWatcher : public QObject {
public:
    VXPreviewFrameWatcher(QWidget* view, std::weak_ptr<VXPreviewViewController> controller)
        : QObject(view), controller_(std::move(controller)) {
        // The watched view is also the parent, so the filter lives exactly as long as the widget
        // it watches.
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize)
            if (auto c = controller_.lock()) c->frameDidChangeNotification(ns::Notification{"NSViewFrameDidChangeNotification", nullptr, {}});
        if (watched == parent() && event->type() == QEvent::Show)
            if (auto c = controller_.lock()) c->viewWillAppear();
        // False lets the event go on to the widget, so watching doesn't change how it behaves.
        return false;
    }

private:
    std::weak_ptr<VXPreviewViewController> controller_;
};

// Follows the Shift key for the controller; every event passes on unchanged.
class VXPreviewShiftMonitor : public QObject {
public:
    VXPreviewShiftMonitor(QObject* owner, std::weak_ptr<VXPreviewViewController> controller)
        : QObject(owner), controller_(std::move(controller)) {
        // Installed on the application rather than a widget, so Shift is followed whichever widget
        // has the keyboard focus.
        if (qApp) qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Reads the modifier flags and not the key itself, so any key event brings the stored
        // state up to date.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            if (auto c = controller_.lock())
                c->setShiftPressed(static_cast<QKeyEvent*>(event)->modifiers().testFlag(Qt::ShiftModifier));
        return false;
    }

private:
    std::weak_ptr<VXPreviewViewController> controller_;
};
}  // namespace

VXPreviewViewController::VXPreviewViewController() : VXViewController("VXPreviewViewController") {}

VXPreviewViewController::~VXPreviewViewController() {
    finishKVOOfImageView(observedImageView_);
    // The processors' queued work is for a canvas that is going.
    reset();
    // Nothing delayed may reach a controller that has gone.
    ns::RunLoop::main().cancelPerforms(this);
    // An id of 0 means nothing is scheduled.
    if (delayedUpdatePreview_) ns::RunLoop::main().cancelPerform(delayedUpdatePreview_);
    if (delayedProgressValidation_) ns::RunLoop::main().cancelPerform(delayedProgressValidation_);
}

VXEditorContext VXPreviewViewController::editor() const { return VXEditorContext::of(mainModel()); }

std::shared_ptr<VXAppStateService> VXPreviewViewController::appState() const { return editor().appState(); }

void VXPreviewViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXPreviewViewController");
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    // The main canvas draws its preview through OpenGL wherever a context can be made; the
    // compare canvas never does.
    imageView_ = VXImageView::initWithUseOpenGLFlag(VXImageView::canUseOpenGL(), root);
    // The lock fails when no shared pointer owns the controller, and the canvas then gets no
    // delegate.
    if (auto self = weak_from_this().lock())
        imageView_->setImageViewDelegate(std::static_pointer_cast<VXPreviewViewController>(self));
    layout->addWidget(imageView_);
    startKVOOfImageView(imageView_);
    compareImageView_ = VXImageView::initWithUseOpenGLFlag(false, root);
    compareImageView_->hide();
    // Not stored, because the root widget owns it as its parent; the same goes for the Shift
    // monitor below.
    new VXPreviewFrameWatcher(root, weakSelf());
    // Shift may already be down before the monitor sees its first key event, so the starting state
    // is asked for directly.
    shiftPressed_ = QApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    new VXPreviewShiftMonitor(root, weakSelf());
    setView(root);
}

VXImageView* VXPreviewViewController::imageView() {
    // Called for its effect: the canvas exists only once the view has been loaded.
    view();
    return imageView_;
}

VXImageView* VXPreviewViewController::compareImageView() {
    view();
    return compareImageView_;
}

ns::Rect VXPreviewViewController::croppedImageRegion() {
    // Doesn't load the view, unlike imageView(): before loading, the region is empty.
    return imageView_ ? imageView_->croppedImageRegion() : ns::Rect{};
}

ns::Size VXPreviewViewController::croppedImageSize() {
    return imageView_ ? imageView_->croppedImageSize() : ns::Size{};
}

double VXPreviewViewController::croppedImageLayerSizeScale() {
    return imageView_ ? imageView_->croppedImageLayerSizeScale() : 1.0;
}

std::weak_ptr<VXPreviewViewController> VXPreviewViewController::weakSelf() {
    // If no shared pointer owns the controller, the result is an empty weak pointer, and callbacks
    // that lock it do nothing.
    return std::static_pointer_cast<VXPreviewViewController>(weak_from_this().lock());
}

VXProgressInfoIndicator& VXPreviewViewController::progressInfoIndicator() {
    if (!progressInfoIndicator_) progressInfoIndicator_ = std::make_unique<VXProgressInfoIndicator>();
    return *progressInfoIndicator_;
}

std::string VXPreviewViewController::newRequestID() { return ns::uuidString(); }
VX_REGISTER_CLASS(VXPreviewViewController)
