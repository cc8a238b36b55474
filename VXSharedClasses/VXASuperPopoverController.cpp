/*
 * In the extension build this shows a controller's content in a platform popover; in other builds
 * showing and closing go to the base class. The constructor builds the window round the content
 * view, and presenting colours it, places it beside an anchor and installs two application event
 * filters that close it on outside input. While shown, window and controller hold each other by
 * shared pointers, so closing has to clear the window's parent to break the cycle. The content
 * view is taken out before the window goes, because Qt deletes a widget's children with it.
 */
#include "VXSharedClasses/VXASuperPopoverController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include "Classes/Common/VXBuildVariant.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "VXSharedClasses/VXAExtensionPopover.h"
#include "VXSharedClasses/VXAExtensionPopoverBackgroundView.h"

namespace {

// The deletion is left to the event loop because the filter may be running right now: a handler
// can close the popover from inside its own call. The pointer is taken by reference and ends null,
// so a second call does nothing.
void removeMonitor(QPointer<QObject>& monitor) {
    if (monitor) {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(monitor);
        monitor->deleteLater();
    }
    monitor = nullptr;
}

bool isSystemPopoverWindow(const QWidget* window) { return dynamic_cast<const VXAExtensionPopover*>(window) != nullptr; }

#if VX_PHOTO_EXTENSION
// An application event filter that hands each event to a block.
class EventMonitor : public QObject {
public:
    explicit EventMonitor(std::function<bool(QObject*, QEvent*)> handler) : handler_(std::move(handler)) {
        if (qApp) qApp->installEventFilter(this);
    }

protected:
    // True from the handler keeps the event from its target; an empty handler lets everything
    // pass.
    bool eventFilter(QObject* watched, QEvent* event) override { return handler_ && handler_(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> handler_;
};

// The events of the local monitor's mask: left down, up and dragged, right down, keys.
bool inLocalMask(const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto b = static_cast<const QMouseEvent*>(event)->button();
            return b == Qt::LeftButton || b == Qt::RightButton;
        }
        case QEvent::MouseButtonRelease: return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
        // A move has no button() of its own, so a drag can be told only from the buttons() held
        // down.
        case QEvent::MouseMove: return static_cast<const QMouseEvent*>(event)->buttons() & Qt::LeftButton;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: return true;
        default: return false;
    }
}
#endif

}  // namespace

VXASuperPopoverController::Edge VXASuperPopoverController::preferredEdgeForArrowDirection(unsigned direction) {
    switch (direction) {
        case 2: return Edge::MaxX;
        case 4: return Edge::MinX;
        case 16: return Edge::MaxY;
        default: return Edge::MinY;
    }
}

VXASuperPopoverController::VXASuperPopoverController(ns::ViewController* contentViewController, QWidget* ownerWindow)
    : VXSuperPopoverController(contentViewController, ownerWindow) {
#if VX_PHOTO_EXTENSION
    // Nothing else in this class makes a window, and closing lets this one go, so a controller
    // that has closed does not present again.
    makeSystemPopover();
#endif
}

VXASuperPopoverController::~VXASuperPopoverController() {
    // The monitors go first, since their handlers carry a raw pointer to this controller.
    removeMonitor(eventHandler);
    removeMonitor(globalEventMonitor);
    if (systemPopover) systemPopover->setParent(nullptr);
    releaseContentView();
}

void VXASuperPopoverController::releaseContentView() {
    // The content view stays its controller's when the popover's window goes.
    ns::ViewController* content = contentViewController();
    // isViewLoaded() is asked before view(), so an unloaded controller is left alone. The parent
    // test leaves a content view that has since been moved elsewhere where it is.
    if (content && content->isViewLoaded() && systemPopoverBackground &&
        content->view()->parentWidget() == systemPopoverBackground) {
        content->view()->hide();
        content->view()->setParent(nullptr);
    }
}

void VXASuperPopoverController::makeSystemPopover() {
    ns::ViewController* content = contentViewController();
    if (!content) return;
    QWidget* view = content->view();
    // The adjusted size becomes the size of both the background and the window, so it has to be
    // settled first.
    view->adjustSize();
    auto popover = VXAExtensionPopover::make();
    auto* background = new VXAExtensionPopoverBackgroundView(popover.get());
    background->setGeometry(QRect(QPoint(0, 0), view->size()));
    view->setParent(background);
    view->move(0, 0);
    // Changing a widget's parent hides it, so it needs its own show() to appear with the window.
    view->show();
    popover->resize(view->size());
    systemPopover = popover;
    systemPopoverBackground = background;
}

// In the extension the rectangle is ignored: the window hangs from the whole of the view, or from
// a small widget at the click. A call without a window or a view, or while the popover is visible,
// does nothing.
void VXASuperPopoverController::presentPopoverFromRect(const QRectF& rect, QWidget* view, QEvent* event,
                                                       unsigned preferredArrowDirection, bool anchorsToPositionView) {
#if !VX_PHOTO_EXTENSION
    VXSuperPopoverController::presentPopoverFromRect(rect, view, event, preferredArrowDirection, anchorsToPositionView);
#else
    (void)rect;
    (void)anchorsToPositionView;
    if (!systemPopover || !view || systemPopover->isVisible()) return;
    // This reference keeps the controller alive while its window shows; a controller not owned by
    // a shared pointer has none to give.
    if (auto self = weak_from_this().lock()) systemPopover->setParent(self);
    Edge edge = preferredEdgeForArrowDirection(preferredArrowDirection);
    QWidget* anchor = view;
    const auto* mouse = event ? dynamic_cast<const QMouseEvent*>(event) : nullptr;
    if (mouse) {
        // At the click, on its right, whatever the arrow asked.
        const QPoint at = view->mapFromGlobal(mouse->globalPosition().toPoint());
        auto* from = new QWidget(view);
        from->setObjectName("systemPopoverFromView");
        // Later clicks on this spot go through to the view beneath.
        from->setAttribute(Qt::WA_TransparentForMouseEvents);
        from->setGeometry(at.x(), at.y(), kClickAnchorSide, kClickAnchorSide);
        from->show();
        systemPopoverFromView = from;
        anchor = from;
        edge = Edge::MaxX;
    }
    shownEdge = edge;
    // Must come before show(): the background view reads both values when it enters its window,
    // and later changes would not reach the view it lays there.
    if (systemPopoverBackground) {
        systemPopoverBackground->setBlurred(backgroundBlur);
        systemPopoverBackground->setBackgroundColor(backgroundColor);
    }
    systemPopoverAppearance = backgroundBlur ? "NSAppearanceNameVibrantDark" : "NSAppearanceNameVibrantLight";
    anchorWindow_ = view->window();

    if (closesWhenPopoverResignsKey) {
        // A weak pointer, so that a filter does not own its controller; the copy locked during a
        // call keeps the controller alive through a close started by that call.
        std::weak_ptr<VXASuperPopoverController> weak = weak_from_this();
        VXASuperPopoverController* raw = this;
        eventHandler = new EventMonitor([weak, raw](QObject* watched, QEvent* e) {
            if (!inLocalMask(e)) return false;
            // A controller made on the stack has no weak self: the monitor goes with it.
            auto self = weak.lock();
            return (self ? self.get() : raw)->handleLocalEvent(watched, e);
        });
        // Our other windows: observed only; a mouse down there closes the popover.
        globalEventMonitor = new EventMonitor([weak, raw](QObject* watched, QEvent* e) {
            // Qt runs the filter installed last first, so this one sees a press before the local
            // monitor does. It leaves presses in the anchor's window to that monitor and always
            // returns false.
            if (e->type() != QEvent::MouseButtonPress) return false;
            const auto b = static_cast<QMouseEvent*>(e)->button();
            auto* widget = qobject_cast<QWidget*>(watched);
            if ((b != Qt::LeftButton && b != Qt::RightButton) || !widget) return false;
            auto self = weak.lock();
            VXASuperPopoverController* controller = self ? self.get() : raw;
            QWidget* window = widget->window();
            if (window == controller->anchorWindow_ || isSystemPopoverWindow(window)) return false;
            controller->closePopover(nullptr);
            return false;
        });
    }

    // QRect's right() and bottom() are the last pixels inside, hence the + 1 for a window that
    // just touches the anchor. For a 10 by 10 anchor at (500, 300) and a 200 by 100 popover on
    // MaxX, x is 509 + 1 = 510 and y is 304 - 50 = 254.
    const QRect a(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QSize s = systemPopover->size();
    QPoint at;
    switch (edge) {
        case Edge::MaxX: at = QPoint(a.right() + 1, a.center().y() - s.height() / 2); break;
        case Edge::MinX: at = QPoint(a.left() - s.width(), a.center().y() - s.height() / 2); break;
        // The edges are named for a y axis that points up, while Qt's points down, so MaxY puts
        // the window above the anchor.
        case Edge::MaxY: at = QPoint(a.center().x() - s.width() / 2, a.top() - s.height()); break;
        case Edge::MinY: at = QPoint(a.center().x() - s.width() / 2, a.bottom() + 1); break;
    }
    systemPopover->move(at);
    systemPopover->show();
    ns::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidShow, nullptr);
#endif
}

bool VXASuperPopoverController::handleLocalEvent(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;  // the window system's half of the event; the widget's comes next
    QWidget* window = widget->window();
    // In this mode the local monitor closes nothing and swallows just the events of the popover's
    // own window.
    if (skipMouseAndKeyEventsHandling) return systemPopover && window == systemPopover.get();
    // Any platform popover counts here, not just this controller's, so input in one does not close
    // another.
    if (isSystemPopoverWindow(window) || !systemPopover) return false;
    if (window != anchorWindow_) return false;  // the other monitor's
    const bool leftDown = event->type() == QEvent::MouseButtonPress &&
                          static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    const bool rightDown = event->type() == QEvent::MouseButtonPress &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    // A left press or a key is used up by the closing, so it does not also act on the control
    // beneath; a right press closes the popover but still reaches its target.
    if (leftDown || event->type() == QEvent::KeyPress) {
        closePopover(nullptr);
        return true;
    }
    if (rightDown) closePopover(nullptr);
    return false;
}

void VXASuperPopoverController::closePopover(const void* sender) {
#if !VX_PHOTO_EXTENSION
    VXSuperPopoverController::closePopover(sender);
#else
    (void)sender;
    if (!systemPopover) return;
    // Its own close must not run the callback a second time.
    systemPopover->setParent(nullptr);
    systemPopover->hide();
    // The callback may drop the last reference to this controller; it finishes its close first.
    const auto keep = weak_from_this().lock();
    // Called through a copy, so the callback may replace or clear closeCallback while it runs.
    if (const auto callback = closeCallback) callback();
    closeSystemPopover();
#endif
}

// Unlike closePopover(), this does not run closeCallback. In the extension the closing
// notification is posted even when there was no window left to hide.
void VXASuperPopoverController::forceClosePopover(const void* sender) {
#if !VX_PHOTO_EXTENSION
    VXSuperPopoverController::forceClosePopover(sender);
#else
    (void)sender;
    if (auto popover = std::move(systemPopover)) {
        popover->setParent(nullptr);
        popover->hide();
        releaseContentView();
    }
    ns::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidClose, nullptr);
#endif
}

void VXASuperPopoverController::closeSystemPopover() {
    ns::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidClose, nullptr);
    // The popover holds this controller: break the cycle. Its window goes later, through its
    // deleter, since it may be the one closing right now.
    if (auto popover = std::move(systemPopover)) {
        popover->setParent(nullptr);
        // The local pointer still holds the window here, so the background is there for the
        // content view to be taken out of.
        releaseContentView();
    }
    if (systemPopoverFromView) {
        // Leaving its parent takes the click anchor off the view at once, while the deletion waits
        // for the event loop.
        systemPopoverFromView->setParent(nullptr);
        systemPopoverFromView->deleteLater();
    }
    systemPopoverFromView = nullptr;
    removeMonitor(eventHandler);
    removeMonitor(globalEventMonitor);
}

// Serves a window that went away by itself and so still had its parent; closePopover() clears the
// parent first and runs the callback on its own. The kept reference holds the controller until the
// cleanup below is done.
void VXASuperPopoverController::popoverDidClose(VXAExtensionPopover*) {
    const auto keep = weak_from_this().lock();
    if (const auto callback = closeCallback) callback();
    closeSystemPopover();
}
