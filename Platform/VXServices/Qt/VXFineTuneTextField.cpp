/*
 * Turns a left-button drag into whole-point steps for the handler. A press records the starting x,
 * each move reports the distance from the previous one, and release or disabling ends the drag.
 * The cursor is recomputed whenever the custom cursor, its switch or the enabled state changes.
 */
#include "Platform/VXServices/Qt/VXFineTuneTextField.h"

#include <QEvent>
#include <QMouseEvent>

VXFineTuneTextField::VXFineTuneTextField(QWidget* parent) : VXLocalizedTextField(parent) {
    // Moves arrive only while a button is down, which is all a drag needs.
    setMouseTracking(false);
}

void VXFineTuneTextField::setCustomCursor(const QCursor& cursor) {
    customCursor_ = cursor;
    applyCursor();
}

void VXFineTuneTextField::setCustomCursorEnabled(bool enabled) {
    if (customCursorEnabled_ == enabled) return;
    customCursorEnabled_ = enabled;
    applyCursor();
}

void VXFineTuneTextField::applyCursor() {
    if (customCursorEnabled_ && customCursor_ && isEnabled()) setCursor(*customCursor_);
    else unsetCursor();
}

void VXFineTuneTextField::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return VXLocalizedTextField::mousePressEvent(event);
    dragging_ = true;
    lastX_ = qRound(event->position().x());
    event->accept();
}

void VXFineTuneTextField::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return VXLocalizedTextField::mouseMoveEvent(event);
    const int x = qRound(event->position().x());
    const int delta = x - lastX_;
    // Moving the reference point makes each delta relative to the last move: a press at 10 and
    // moves to 13 and 11 report +3 and -2, which add up to the net +1.
    lastX_ = x;
    // The handler may disable the label or drop its own owner; it is called last.
    if (delta != 0 && isEnabled() && handler_) {
        // The copy keeps the function alive while it runs, even if it replaces the handler; no
        // member is touched after the call.
        const FineTuneHandler handler = handler_;
        handler(delta);
    }
    event->accept();
}

void VXFineTuneTextField::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_) return VXLocalizedTextField::mouseReleaseEvent(event);
    dragging_ = false;
    event->accept();
}

void VXFineTuneTextField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // A drag cut off by disabling does not resume when the label is enabled again; it takes a
        // new press.
        if (!isEnabled()) dragging_ = false;
        applyCursor();
    }
    VXLocalizedTextField::changeEvent(event);
}
