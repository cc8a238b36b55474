/*
 * Connects a canvas control to application-wide pointer moves: the monitor filters events,
 * updateStateForEvent checks that interaction is enabled, and the subclass's updateStateForPoint
 * does the hover test. Cursor choice is likewise left to the subclass, and applyCursor puts the
 * result into effect.
 */
#include "Classes/Common/Views/VXCanvasControlView.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include "Classes/Common/Categories/NSCursor+CursorManager.h"
#include "Classes/Common/VXBuildVariant.h"
#include "Classes/Common/Views/VXApplicationEventMonitor.h"
#include "Classes/Common/Views/VXArrowCursorView/VXCustomCursorProtocol.h"

VXCanvasControlView::VXCanvasControlView(QWidget* parent) : VXSMouseEventTrackingView(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

VXCanvasControlView::~VXCanvasControlView() {
    stopObserving();
    setCursorRectsDisabled(false);
}

void VXCanvasControlView::stopObserving() {
    // The monitor's callback captures this, so it must be gone before the object is.
    monitor_.reset();
    observations_.clear();
}

void VXCanvasControlView::startEventsMonitor() {
    monitor_ = std::make_unique<VXApplicationEventMonitor>(this, [this](QEvent* e) {
        // A move with a button held is a drag and must not change the hover state.
        if (e->type() == QEvent::MouseMove && static_cast<QMouseEvent*>(e)->buttons() == Qt::NoButton)
            updateStateForEvent();
    });
}

void VXCanvasControlView::setCursorRectsDisabled(bool disabled) {
    // The window is told only of changes, so repeated calls do not stack up and the destructor's
    // call does nothing unless this control holds the rectangles.
    if (disabled == cursorRectsDisabled_) return;
    cursorRectsDisabled_ = disabled;
    VXSetWindowCursorRectsDisabled(window(), disabled);
}

bool VXCanvasControlView::isWindowKey() const {
    if (keyOverride_) return *keyOverride_;
    return window() && window()->isActiveWindow();
}

void VXCanvasControlView::wheelEvent(QWheelEvent* e) { e->accept(); }

void VXCanvasControlView::applyCursor(VXControlEventKind kind, ns::Point P) {
#if VX_PHOTO_EXTENSION
    // The host's window may be the one in front: the cursor is set at once.
    if (const auto c = cursorForStateAndEvent(kind, P)) setCursor(*c);
#else
    // No cursor from the subclass means the current one is left alone.
    if (const auto c = cursorForStateAndEvent(kind, P)) VXCursorManager::vxSetForView(*c, this);
#endif
}

void VXCanvasControlView::updateStateForEvent() {
    if (!window() || !userInteractionEnabled_) return;
    updateStateForPoint(mouseLocation());
}
