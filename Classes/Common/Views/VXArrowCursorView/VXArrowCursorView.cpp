/*
 * Decides on each mouse move in the application, and on changes of the panel's own geometry,
 * visibility or parent, whether the panel shows its arrow. The outcome goes through
 * setCursorRectsDisabled(), which tells the window only about changes.
 */
#include "Classes/Common/Views/VXArrowCursorView/VXArrowCursorView.h"
#include "Classes/Common/Views/VXApplicationEventMonitor.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>

namespace {
constexpr const char* kCursorRectsDisabled = "vxCursorRectsDisabled";
}

bool VXWindowCursorRectsDisabled(const QWidget* widget) {
    const QWidget* w = widget ? widget->window() : nullptr;
    return w && w->property(kCursorRectsDisabled).toBool();
}

void VXSetWindowCursorRectsDisabled(QWidget* window, bool disabled) {
    if (!window) return;
    // The document window offers its counting pair to the meta-object system.
    const char* method = disabled ? "disableCursorRects" : "enableCursorRects";
    // indexOfMethod() wants the full signature, such as "disableCursorRects()", while
    // invokeMethod() takes the bare name.
    const QByteArray signature = QByteArray(method) + "()";
    if (window->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(window, method, Qt::DirectConnection);
    else
        window->setProperty(kCursorRectsDisabled, disabled);
}

VXArrowCursorView::VXArrowCursorView(QWidget* parent)
    : VXBackgroundView(parent), eventsMonitor_(std::make_unique<VXApplicationEventMonitor>(this, [this](QEvent* e) {
          if (e->type() == QEvent::MouseMove) adjustCursor();
      })) {}

VXArrowCursorView::~VXArrowCursorView() {
    // The monitor goes first, so no mouse move can disable the rectangles again during
    // destruction.
    eventsMonitor_.reset();
    setCursorRectsDisabled(false);
}

void VXArrowCursorView::setCursorRectsDisabled(bool disabled) {
    // Keeps the calls balanced for a window that counts them: true, true, false sends one disable
    // and one enable.
    if (disabled == cursorRectsDisabled_) return;
    cursorRectsDisabled_ = disabled;
    // The window last recorded comes first, so that the enable reaches the window that got the
    // disable.
    VXSetWindowCursorRectsDisabled(lastWindow_ ? lastWindow_ : window(), disabled);
}

void VXArrowCursorView::adjustCursor() {
    QWidget* w = window();
    if (!w || w == this || !w->isActiveWindow()) return;
    adjustCursorAtPoint(mapFromGlobal(QCursor::pos()));
}

void VXArrowCursorView::adjustCursorAtPoint(QPoint p) {
    lastWindow_ = window();
    if (!isVisible()) {
        setCursorRectsDisabled(false);
        return;
    }
    QWidget* hit = childAt(p);
    // The panel itself implements VXCustomCursorProtocol, so its bare background fails the test
    // below and forces no arrow.
    if (!hit) hit = this;
    if (!dynamic_cast<VXCustomCursorProtocol*>(hit) && rect().contains(p)) {
        setCursorRectsDisabled(true);
        hit->setCursor(customCursor());
    } else {
        setCursorRectsDisabled(false);
    }
}

bool VXArrowCursorView::event(QEvent* e) {
    switch (e->type()) {
        // Sent before the parent changes, while the old window can still be told.
        case QEvent::ParentAboutToChange:
            // Leaving a window: give it its cursor rectangles back.
            setCursorRectsDisabled(false);
            break;
        default:
            break;
    }
    // The base class handles the event before the pointer is looked at again.
    const bool handled = VXBackgroundView::event(e);
    switch (e->type()) {
        case QEvent::ParentChange:
            lastWindow_ = window();
            adjustCursor();
            break;
        case QEvent::Hide:
            // Hidden, it forces nothing, even in a window that is not the active one.
            setCursorRectsDisabled(false);
            break;
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::Move:
            adjustCursor();
            break;
        default:
            break;
    }
    return handled;
}
